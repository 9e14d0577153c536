// Clicks on the routing screen while Ravex's planned routes are linked to new manifests ("&Processar
// Retorno" with the Ravex layout), under a real X server: the manifest's insert is slowed on the server,
// and "&Localizar" and "&Processar Retorno" are clicked through the window system while the route's
// transaction waits. Neither starts inside it: the route is linked once and the run completes.

#include "monitoring_screen_support.h"
#include "route_return/widgets/route_return_actions.h"
#include "support/window_input.h"

#include <QDate>
#include <QToolButton>
#include <QtTest>

using namespace routing;
using namespace routing::test;
using Json = nlohmann::ordered_json;

class TestRouteLinkingInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clicksDuringARouteLinkingChangeNothing()
    {
        const Json routes = Json::array({{{"id", "R-1"},
                                          {"distanciaAjustadaemMetros", 5000},
                                          {"veiculo", {{"Placa", "ABC1D23"}}},
                                          {"itens", {{{"pedido", {{"numero", 7001}, {"ordemCarregamento", 1}}}}}}}});
        MonitoringScreenFixture f(Json::object(), Json{{"routes", routes}});
        f.testDb.exec(QStringLiteral("CREATE FUNCTION public.slow_manifest() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN PERFORM pg_sleep(2); RETURN NULL; END$$;"
                                     "CREATE TRIGGER slow_manifest BEFORE INSERT ON valto_ven.romaneio "
                                     "FOR EACH STATEMENT EXECUTE FUNCTION public.slow_manifest();"));
        RouteReturnActions returns(
            [&f](TF_IntegracaoPedidosRoteirizacao& screen) { f.actions.processaRetorno(screen); });
        f.screen->setActions(&returns);
        const QDate today = QDate::currentDate();
        f.screen->setPeriod(today.addDays(-1), today.addDays(1));
        QVERIFY(QTest::qWaitForWindowExposed(f.screen.get()));
        auto* localizar = f.screen->findChild<QToolButton*>(QStringLiteral("B_Localizar"));
        auto* processar = f.screen->findChild<QToolButton*>(QStringLiteral("B_ProcessarRetorno"));
        f.ui.confirmAnswers << true << true;

        QCOMPARE(clickDuringTheWork(processar, {processar, localizar}), 1);
        QCOMPARE(f.ui.confirmAnswers.size(), 1); // one run asked its question
        QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_IntegracaoMonitoramentoViagens")});
        QVERIFY2(f.shownText.endsWith(QStringLiteral("Roteirização id: R-1 concluída...")), qPrintable(f.shownText));
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.romaneio WHERE id_integracao_ravex = 'R-1'"))
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(TestRouteLinkingInput)
#include "tst_route_linking_input.moc"
