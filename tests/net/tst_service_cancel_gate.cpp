// "Cancelar" while a service answers slowly, offscreen against routing-sim: the small window shows once
// the wait lasts, a click elsewhere is held back, and its button ends the call as cancelled.

#include "net/http_transport.h"
#include "shell/widgets/service_cancel_gate.h"
#include "support/sim_runner.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace routing;
using routing::test::SimRunner;

class TestServiceCancelGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cancelEndsTheWaitAndNothingElseIsClicked()
    {
        SimRunner sim(nlohmann::ordered_json::object());
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        QWidget screen;
        auto* other = new QPushButton(QStringLiteral("Outro"), &screen);
        int otherClicks = 0;
        connect(other, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });
        screen.show();
        HttpTransport transport;
        const ServiceCancelGate gate(transport, &screen);

        bool shownWhileWaiting = false;
        QTimer::singleShot(800, [&] {
            shownWhileWaiting = gate.window()->isVisible();
            QTest::mouseClick(other, Qt::LeftButton);
            QTest::mouseClick(gate.cancelButton(), Qt::LeftButton);
        });
        HttpRequest request;
        request.url = sim.url(QStringLiteral("/sim/slow?ms=8000"));
        QElapsedTimer clock;
        clock.start();
        const HttpResponse response = transport.send(request);

        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(response.cancelled);
        QVERIFY(shownWhileWaiting);
        QVERIFY(!gate.window()->isVisible());
        QCOMPARE(otherClicks, 0);
        QTest::mouseClick(other, Qt::LeftButton); // after the wait, input flows again
        QCOMPARE(otherClicks, 1);
    }
};

QTEST_MAIN(TestServiceCancelGate)
#include "tst_service_cancel_gate.moc"
