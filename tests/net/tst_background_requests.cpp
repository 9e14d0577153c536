// Requests sent on a thread of their own against routing-sim: answers taken in any order, the caller's
// wait hook while one is awaited, and the caller's cancel stopping what is still out.

#include "net/background_requests.h"
#include "support/sim_runner.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <nlohmann/json.hpp>

using namespace routing;
using routing::test::SimRunner;

class TestBackgroundRequests : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<SimRunner>(nlohmann::ordered_json::object());
        QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->errorString()));
    }

    void answersAreTakenInAnyOrder()
    {
        QList<HttpRequest> requests;
        for (int i = 0; i < 12; ++i)
            requests << request(QStringLiteral("/sim/echo/%1").arg(i));
        HttpTransport caller;
        BackgroundRequests background(requests, 3, caller);
        for (int i = int(requests.size()) - 1; i >= 0; --i) {
            const HttpResponse answer = background.take(i);
            QVERIFY2(answer.ok(), qPrintable(answer.error));
            QCOMPARE(nlohmann::json::parse(answer.body.toStdString()).at("path").get<std::string>(),
                     QStringLiteral("/sim/echo/%1").arg(i).toStdString());
        }
    }

    void waitingUsesTheCallersHook()
    {
        HttpTransport caller;
        QList<bool> told;
        caller.setWaitHook([&told](bool waiting) { told << waiting; });
        BackgroundRequests background({request(QStringLiteral("/sim/slow?ms=300"))}, 1, caller);
        QVERIFY(background.take(0).ok());
        QCOMPARE(told, (QList<bool>{true, false}));
    }

    // Far more requests than may be out ahead of the caller: they all come, in slices, as they are taken.
    void manyRequestsGoAsTheyAreTaken()
    {
        QList<HttpRequest> requests;
        for (int i = 0; i < 3000; ++i)
            requests << request(QStringLiteral("/sim/echo/%1").arg(i));
        HttpTransport caller;
        BackgroundRequests background(requests, 4, caller);
        for (int i = 0; i < requests.size(); i += 7) {
            const HttpResponse answer = background.take(i);
            QVERIFY2(answer.ok(), qPrintable(answer.error));
            QVERIFY(answer.body.contains(QStringLiteral("/sim/echo/%1\"").arg(i).toLatin1()));
        }
    }

    // The user's "Cancelar" (or Ctrl+C) reaches the caller's transport: nothing still out is waited for.
    void theCallersCancelStopsWhatIsStillOut()
    {
        HttpTransport caller;
        QList<HttpRequest> requests;
        for (int i = 0; i < 6; ++i)
            requests << request(QStringLiteral("/sim/slow?ms=5000"));
        BackgroundRequests background(requests, 2, caller);
        QTimer::singleShot(300, [&caller] { caller.cancel(); });
        QElapsedTimer timer;
        timer.start();
        const HttpResponse first = background.take(0);
        QVERIFY(first.cancelled);
        QVERIFY(!first.ok());
        const HttpResponse last = background.take(5); // never sent
        QVERIFY(last.cancelled);
        QVERIFY(last.error.startsWith(QStringLiteral("Requisição cancelada pelo usuário")));
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }

private:
    HttpRequest request(const QString& path) const
    {
        HttpRequest request;
        request.url = m_sim->url(path);
        request.timeoutMs = 10000;
        return request;
    }

    std::unique_ptr<SimRunner> m_sim;
};

QTEST_GUILESS_MAIN(TestBackgroundRequests)
#include "tst_background_requests.moc"
