// The monitoring screen driven by the routing screen with the Ravex layout, offscreen, against routing-sim:
// "Enviar" of the order under the cursor and the vehicles' "Enviar", each shown modally with its lines;
// and the CLI's monitor commands doing the same.

#include "monitoring/widgets/monitoring_actions.h"
#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"
#include "monitoring_support.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "support/cli_runner.h"
#include "support/scripted_ui.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace routing;
using namespace routing::test;
using Json = nlohmann::ordered_json;
using Screen = TF_IntegracaoPedidosRoteirizacao;

namespace {

struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    MonitoringActions actions;
    SimRunner sim{Json{{"ravex",
                        {{"username", "ravex.api"},
                         {"password", "pw#1"},
                         {"token", "TK-SECRET-1"},
                         {"carriers", {{"44555666000177", "TR-9"}}}}}}};
    RavexLoginSettings login{QStringLiteral("ravex.api"), QStringLiteral("pw#1")};
    std::unique_ptr<Screen> screen;
    QString shownText;

    Fixture()
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/monitoring/fixture.sql"));
        db.run(
            QStringLiteral(
                "INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, stored_procedure) "
                "SELECT 1, r.nome, :base || r.caminho FROM (VALUES ('Authenticate', 'token'), "
                "('enviarGrupoReferencia', 'grupo-referencia'), ('enviarPontoReferencia', 'ponto-referencia'), "
                "('enviarProdutos', 'produto'), ('enviarPedido', 'pedido'), "
                "('enviarItensPedido', 'pedido/:id_pedido/item'), ('enviarTipoVeiculo', 'tipo-veiculo'), "
                "('localizarTransportadora', 'transportadora/cnpj/'), ('enviarVeiculo', 'veiculo')) r(nome, caminho)"),
            {{QStringLiteral("base"), QString(sim.baseUrl() + QStringLiteral("/ravex/api/"))}});
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(1)"));
        screen = std::make_unique<Screen>(db, ui);
        screen->setActions(&actions);
        screen->show();
        screen->setPeriod(QDate(2026, 12, 1), QDate(2026, 12, 31));
        screen->B_LocalizarClick();
        ui.onModal = [this](QWidget* window) {
            shownText = qobject_cast<TF_IntegracaoMonitoramentoViagens*>(window)->progressText();
            return 0;
        };
    }
};

} // namespace

class TestMonitoringScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enviarSendsTheOrderUnderTheCursor();
    void vehiclesEnviar();
    void cliSendsAsTheScreen();
};

void TestMonitoringScreen::enviarSendsTheOrderUnderTheCursor()
{
    Fixture f;
    QVERIFY2(f.sim.isRunning(), qPrintable(f.sim.errorString()));
    QCOMPARE(f.screen->Q_Pedidos().rowCount(), 1);
    auto* enviar = f.screen->findChild<QToolButton*>(QStringLiteral("B_Gerar"));
    QCOMPARE(enviar->text(), QStringLiteral("Enviar"));
    enviar->click();
    QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_IntegracaoMonitoramentoViagens")});
    QVERIFY2(f.shownText.endsWith(QStringLiteral("Pedido integrado com sucesso...")), qPrintable(f.shownText));
    QVERIFY(f.shownText.startsWith(QStringLiteral("Enviando Tipo de Cliente...")));
    // The search that follows no longer lists the order as pending: the ledger holds it.
    QCOMPARE(f.screen->Q_Pedidos().rowCount(), 0);
    QVERIFY(!f.screen->findChild<TF_IntegracaoMonitoramentoViagens*>());
}

void TestMonitoringScreen::vehiclesEnviar()
{
    Fixture f;
    f.screen->pgPrincipal()->setCurrentIndex(1);    // "Carga Inicial"
    f.screen->pgCargaInicial()->setCurrentIndex(1); // "Veículos"
    SelectableListModel& vehicles = f.screen->qryVeiculos();
    QVERIFY(vehicles.rowCount() >= 2);
    // Nothing marked: refused.
    f.ui.confirmAnswers << true;
    f.screen->findChild<QToolButton*>(QStringLiteral("btnCargaVeiculos"))->click();
    QCOMPARE(f.ui.texts(MessageKind::Error),
             QStringList{QStringLiteral(
                 "OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um veículo. Por favor verifique.")});
    for (int row = 0; row < vehicles.rowCount(); ++row)
        vehicles.setMark(row, true);
    f.ui.confirmAnswers << true;
    f.screen->findChild<QToolButton*>(QStringLiteral("btnCargaVeiculos"))->click();
    QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_IntegracaoMonitoramentoViagens")});
    const QStringList lines = f.shownText.split(QLatin1Char('\n'));
    QCOMPARE(lines.count(QStringLiteral("Veículo enviado com sucesso...")), 2);
    QCOMPARE(lines.count(QStringLiteral("Tipo Veículo enviado com sucesso...")), 1);
    // The list is read again, its marks cleared.
    QCOMPARE(vehicles.markedCount(), 0);
}

void TestMonitoringScreen::cliSendsAsTheScreen()
{
    Fixture f;
    const CliRun order =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "send-order", "7001"}));
    QVERIFY2(order.output.endsWith(QStringLiteral("progress: success: Pedido integrado com sucesso...\n")),
             qPrintable(order.output));
    QCOMPARE(order.exitCode, 0);
    const CliRun again =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "send-order", "7001"}));
    QCOMPARE(again.output, QStringLiteral("progress: success: Pedido integrado com sucesso...\n"));
    const CliRun missing =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "send-order", "9"}));
    QCOMPARE(missing.exitCode, 1);
    QVERIFY2(missing.output.contains(QStringLiteral("progress: progress: O pedido 9 não existe na empresa 1.")),
             qPrintable(missing.output));
    const CliRun vehicles =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "send-vehicles", "60,61"}));
    QCOMPARE(vehicles.exitCode, 0);
    QCOMPARE(vehicles.output.count(QStringLiteral("progress: success: Veículo enviado com sucesso...")), 2);
    const QString everything = order.output + again.output + vehicles.output + QString::fromUtf8(f.sim.logText());
    QVERIFY(!everything.contains(QStringLiteral("TK-SECRET-1")) && !everything.contains(QStringLiteral("pw#1")));
}

QTEST_MAIN(TestMonitoringScreen)
#include "tst_monitoring_screen.moc"
