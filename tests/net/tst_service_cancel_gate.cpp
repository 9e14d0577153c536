// "Cancelar" as a person presses it, under a real X server: during a slow statement and a dripping
// service, the small window shows once the wait lasts; a click on another button of the screen is
// dropped; a click on "Cancelar" (through the window system, and by xdotool as a mouse does it) or Esc
// (in the small window or in the screen under it) ends the wait as cancelled within a second.

#include "net/http_transport.h"
#include "shell/widgets/input_hold.h"
#include "shell/widgets/service_cancel_gate.h"
#include "support/sim_runner.h"
#include "support/test_database.h"
#include "support/window_input.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace routing;
using namespace routing::test;

namespace {

// The two kinds of wait the gate can interrupt; each is crossed with the four presses below, eight
// rows in all.
enum class Source { Database, Service };
enum class Press { MouseThroughTheWindow, MouseByXdotool, EscapeInTheGate, EscapeInTheScreen };

} // namespace

// Qt Test keeps column values as QVariant, so both enums must be known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(Source)
Q_DECLARE_METATYPE(Press)

class TestServiceCancelGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aPersonCancelsTheWait_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<Press>("press");
        for (const auto& [name, source] :
             {std::pair{"statement", Source::Database}, std::pair{"service", Source::Service}}) {
            QTest::addRow("%s, mouse through the window", name) << source << Press::MouseThroughTheWindow;
            QTest::addRow("%s, mouse by xdotool", name) << source << Press::MouseByXdotool;
            QTest::addRow("%s, Esc in the small window", name) << source << Press::EscapeInTheGate;
            QTest::addRow("%s, Esc in the screen", name) << source << Press::EscapeInTheScreen;
        }
    }
    void aPersonCancelsTheWait()
    {
        QFETCH(Source, source);
        QFETCH(Press, press);
        QWidget screen;
        screen.setGeometry(100, 100, 400, 300);
        auto* other = new QPushButton(QStringLiteral("Localizar"), &screen);
        other->setGeometry(20, 20, 120, 30);
        int otherClicks = 0;
        // The counter moves only when the operation behind the click has run, so a click that is
        // dropped on the way leaves it at 0.
        connect(other, &QPushButton::clicked, [&otherClicks] { runOperation([&otherClicks] { ++otherClicks; }); });
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));

        // Declared before the gate, which holds a reference to the wait, so they are destroyed
        // after it; db likewise goes before the testDb whose connection it uses.
        std::unique_ptr<TestDatabase> testDb;
        std::unique_ptr<Database> db;
        std::unique_ptr<SimRunner> sim;
        std::unique_ptr<HttpTransport> transport;
        // Borrowed from db or transport, whichever the row creates.
        CancellableWait* waited = nullptr;
        if (source == Source::Database) {
            testDb = std::make_unique<TestDatabase>();
            db = std::make_unique<Database>();
            db->attach(testDb->connection());
            waited = db.get();
        } else {
            sim = std::make_unique<SimRunner>(nlohmann::ordered_json::object());
            QVERIFY2(sim->isRunning(), qPrintable(sim->errorString()));
            transport = std::make_unique<HttpTransport>();
            waited = transport.get();
        }
        const ServiceCancelGate gate(*waited,
                                     &screen,
                                     source == Source::Database ? ServiceCancelGate::Waiting::Database
                                                                : ServiceCancelGate::Waiting::Service);

        bool shownWhileWaiting = false;
        QElapsedTimer sincePress;
        // Set before the work starts, because runOperation does not return until the wait is over:
        // the timer fires inside that wait. At 900 ms the small window must already be up.
        QTimer::singleShot(900, [&] {
            shownWhileWaiting = gate.window()->isVisible() && QTest::qWaitForWindowExposed(gate.window());
            // Pressed first, while the wait still holds the screen; after the cancel the click
            // would be let through.
            clickThroughTheWindow(other);
            // Started here so that the time spent waiting for the window to be exposed is not
            // counted.
            sincePress.start();
            switch (press) {
            case Press::MouseThroughTheWindow:
                clickThroughTheWindow(gate.cancelButton());
                break;
            case Press::MouseByXdotool:
                clickByXdotool(gate.cancelButton());
                break;
            case Press::EscapeInTheGate:
                keyThroughTheWindow(gate.window(), Qt::Key_Escape);
                break;
            case Press::EscapeInTheScreen:
                keyThroughTheWindow(&screen, Qt::Key_Escape);
                break;
            }
        });

        bool cancelled = false;
        runOperation([&] {
            // The statement would sleep for 20 seconds, far more than 900 ms plus the second
            // allowed, so an early return can only come from the press. A cancelled statement
            // throws, a cancelled request returns with its flag set.
            if (db) {
                try {
                    db->run(QStringLiteral("SELECT pg_sleep(20)"));
                } catch (const StatementCancelled&) {
                    cancelled = true;
                }
            } else {
                HttpRequest request;
                request.url = sim->url(QStringLiteral("/sim/drip?ms=500&bytes=60"));
                cancelled = transport->send(request).cancelled;
            }
        });

        QVERIFY(cancelled);
        // Proves that the timer fired; without it the elapsed time below would mean nothing.
        QVERIFY(sincePress.isValid());
        QVERIFY2(sincePress.elapsed() < 1000, qPrintable(QString::number(sincePress.elapsed())));
        QVERIFY(shownWhileWaiting);
        QVERIFY(!gate.window()->isVisible());
        // Checked before the next click, so the 1 that follows is that click alone and not the
        // dropped one arriving late.
        QCOMPARE(otherClicks, 0);
        clickThroughTheWindow(other); // after the work, input flows again
        QCOMPARE(otherClicks, 1);
    }
};

QTEST_MAIN(TestServiceCancelGate)
#include "tst_service_cancel_gate.moc"
