// The scheduled runs of two machines against one database: the same company's route return started on both at
// once runs once; the second is refused while the first works, sends nothing and exits with 1, and a later run
// stores nothing twice.

#include "demo_site.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace routing::test;

namespace {

// Ravex's token answer leaves a byte every 150 ms: the first run holds the service for about nine seconds, long
// after the second one has been refused, however loaded the machine.
nlohmann::ordered_json slowToken()
{
    return {{"ravex",
             {{"failures",
               {{"token",
                 {{"body", R"({"access_token":"demo-ravex-2f9c41","token_type":"bearer"})"},
                  {"dripMs", 150},
                  {"times", 1}}}}}}}};
}

int requestsTo(const SimRunner& sim, const std::string& path)
{
    int count = 0;
    for (const auto& request : sim.requests())
        count += request.value("path", "") == path ? 1 : 0;
    return count;
}

} // namespace

class TestUnattendedRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneCompanysRouteReturnNeverRunsTwiceAtOnce()
    {
        DemoSite site(slowToken());
        const QStringList routeReturn{QStringLiteral("--company"),
                                      QStringLiteral("4"),
                                      QStringLiteral("monitor"),
                                      QStringLiteral("route-return")};
        const std::unique_ptr<QProcess> first = startRouting(site.db.name(), routeReturn);
        QElapsedTimer waited;
        waited.start();
        while (requestsTo(site.sim, "/ravex/api/token") == 0 && waited.elapsed() < 20000)
            QTest::qWait(20);
        QCOMPARE(requestsTo(site.sim, "/ravex/api/token"), 1);

        const ProgramRun second = runRouting(site.db.name(), routeReturn);
        QCOMPARE(second.status, 1);
        QVERIFY2(second.out.contains(QStringLiteral("progress: failure: Atenção, outra sessão está executando uma "
                                                    "operação desta integração neste momento.")),
                 qPrintable(second.out + second.err));
        QCOMPARE(first->state(), QProcess::Running); // refused while the first one worked

        const ProgramRun firstRun = finishRouting(*first);
        QVERIFY2(firstRun.status == 0, qPrintable(firstRun.out + firstRun.err));
        QCOMPARE(requestsTo(site.sim, "/ravex/api/token"), 1);
        QCOMPARE(requestsTo(site.sim, "/ravex/api/rota"), 1);
        const QString stored =
            QStringLiteral("SELECT count(*) FROM valto_ven.romaneio WHERE id_integracao_ravex IS NOT NULL");
        const qint64 routes = site.db.value(stored).toLongLong();
        QVERIFY(routes > 0);

        // The next run of the timer finds the routes stored and stores them no second time.
        const ProgramRun later = runRouting(site.db.name(), routeReturn);
        QVERIFY2(later.status == 0, qPrintable(later.out + later.err));
        QCOMPARE(site.db.value(stored).toLongLong(), routes);
    }
};

QTEST_GUILESS_MAIN(TestUnattendedRuns)
#include "tst_unattended_runs.moc"
