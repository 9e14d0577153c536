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

    // Answers taken in any order; far more requests than may be out ahead of the caller all come, in
    // slices, as they are taken.
    void everyAnswerComesToItsRequest_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("inFlight");
        QTest::addColumn<bool>("backwards");
        QTest::addColumn<int>("step");
        QTest::newRow("taken backwards") << 12 << 3 << true << 1;
        QTest::newRow("3000 in slices") << 3000 << 4 << false << 7;
    }
    void everyAnswerComesToItsRequest()
    {
        QFETCH(int, count);
        QFETCH(int, inFlight);
        QFETCH(bool, backwards);
        QFETCH(int, step);
        QList<HttpRequest> requests;
        for (int i = 0; i < count; ++i)
            requests << request(QStringLiteral("/sim/echo/%1").arg(i));
        HttpTransport caller;
        BackgroundRequests background(requests, inFlight, caller);
        for (int n = 0; n < count; n += step) {
            const int i = backwards ? count - 1 - n : n;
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
