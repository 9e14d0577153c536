// The monitoring screen driven by the routing screen with the Ravex layout, offscreen, against routing-sim:
// "Enviar" of the order under the cursor and the vehicles' "Enviar", each shown modally with its lines;
// and the CLI's monitor commands doing the same.

#include "monitoring/widgets/monitoring_actions.h"
#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"
#include "monitoring/widgets/tf_log_monitoramento.h"
#include "monitoring_screen_support.h"
#include "monitoring_support.h"
#include "route_return/widgets/route_return_actions.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "support/cli_runner.h"
#include "support/scripted_ui.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>
#include <QtTest>

using namespace routing;
using namespace routing::test;
using Json = nlohmann::ordered_json;
using Screen = TF_IntegracaoPedidosRoteirizacao;
using Fixture = MonitoringScreenFixture;

// Buttons are found by object name and clicked, and the command-line program is started on the
// same test database, so both ways in are judged by the progress lines they produce. Each test
// builds its own fixture, which brings the screen, the simulated service and a scripted UI; the UI
// records which windows were shown modally, and shownText holds the progress text taken from the
// monitoring window. A click returns only after the modal window has been dealt with, which is why
// results are read on the next line.
class TestMonitoringScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enviarSendsTheOrderUnderTheCursor();
    void vehiclesEnviar();
    void cliSendsAsTheScreen();
    void cliInitialLoadOfVehicles();
    void processarRetornoBringsTheRoutes();
    void logWindowResendsAFailedCall();
    void cliListsAndResendsAFailedCall();
    void hiddenButtonsRunTheirOperations_data();
    void hiddenButtonsRunTheirOperations();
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
    // The order is the last thing sent: its customer type goes first and the order's success line
    // closes the text.
    QVERIFY(f.shownText.startsWith(QStringLiteral("Enviando Tipo de Cliente...")));
    // The search that follows no longer lists the order as pending: the ledger holds it.
    QCOMPARE(f.screen->Q_Pedidos().rowCount(), 0);
    // The monitoring window must be gone once it has been shown, or every send would leave another
    // child on the routing screen.
    QVERIFY(!f.screen->findChild<TF_IntegracaoMonitoramentoViagens*>());
}

void TestMonitoringScreen::vehiclesEnviar()
{
    Fixture f;
    f.screen->pgPrincipal()->setCurrentIndex(1);    // "Carga Inicial"
    f.screen->pgCargaInicial()->setCurrentIndex(1); // "Veículos"
    SelectableListModel& vehicles = f.screen->qryVeiculos();
    // Two vehicles are needed for the counts below. All listed rows get marked, so one more
    // vehicle in the list would change those counts.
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
    // Still a single entry after two clicks: the refused one opened no window.
    QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_IntegracaoMonitoramentoViagens")});
    const QStringList lines = f.shownText.split(QLatin1Char('\n'));
    QCOMPARE(lines.count(QStringLiteral("Veículo enviado com sucesso...")), 2);
    // Two vehicles but one type line: the type is sent once in the run, not once for each vehicle.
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
    // Compared whole, not by its ending: a second send of the same order succeeds with the closing
    // line alone and reports no customer or product again.
    QCOMPARE(again.output, QStringLiteral("progress: success: Pedido integrado com sucesso...\n"));
    const CliRun missing =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "send-order", "9"}));
    QCOMPARE(missing.exitCode, 1);
    // The first "progress: " is the prefix the command puts on each line, the second is the kind
    // of this line. Successful lines read "progress: success: " for the same reason.
    QVERIFY2(missing.output.contains(QStringLiteral("progress: progress: O pedido 9 não existe na empresa 1.")),
             qPrintable(missing.output));
    const CliRun vehicles =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "send-vehicles", "60,61"}));
    QCOMPARE(vehicles.exitCode, 0);
    QCOMPARE(vehicles.output.count(QStringLiteral("progress: success: Veículo enviado com sucesso...")), 2);
    // The simulator's log is joined to the command output so that one check covers both what the
    // user sees and what the service side records.
    const QString everything = order.output + again.output + vehicles.output + QString::fromUtf8(f.sim.logText());
    QVERIFY(!everything.contains(QStringLiteral("TK-SECRET-1")) && !everything.contains(QStringLiteral("pw#1")));
}

// "&Processar Retorno" with Ravex 2.0: asked, then the monitoring screen driven with "Processa Retorno" and
// shown with its lines; the routed loads list then holds the new return. The CLI does the same.
void TestMonitoringScreen::processarRetornoBringsTheRoutes()
{
    // One route, R-1, with a vehicle given by its plate and a single item that points to order
    // 7001, the order the other tests send.
    const Json routes = Json::array({{{"id", "R-1"},
                                      {"distanciaAjustadaemMetros", 5000},
                                      {"veiculo", {{"Placa", "ABC1D23"}}},
                                      {"itens", {{{"pedido", {{"numero", 7001}, {"ordemCarregamento", 1}}}}}}}});
    Fixture f(Json::object(), Json{{"routes", routes}});
    // The lambda hands the button's work to the fixture's monitoring actions, so the return goes
    // through the monitoring window. The object must be set on the screen before the click.
    RouteReturnActions returns([&f](Screen& screen) { f.actions.processaRetorno(screen); });
    f.screen->setActions(&returns);
    const QDate today = QDate::currentDate();
    // One day either side of today keeps the new return inside the list's period even if the test
    // runs across midnight.
    f.screen->setPeriod(today.addDays(-1), today.addDays(1));
    f.ui.confirmAnswers << true;
    f.screen->findChild<QToolButton*>(QStringLiteral("B_ProcessarRetorno"))->click();
    QCOMPARE(f.ui.texts(MessageKind::Confirmation), QStringList{RouteReturnActions::question});
    QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_IntegracaoMonitoramentoViagens")});
    QVERIFY2(f.shownText.endsWith(QStringLiteral("Roteirização id: R-1 concluída...")), qPrintable(f.shownText));
    QCOMPARE(f.screen->qryRetorno().rowCount(), 1);
    const CliRun again = finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "route-return"}));
    // The simulator offers R-1 again. A route already imported is noted with its load and skipped,
    // and the command still counts as successful.
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.output.contains(QStringLiteral("progress: note: Roteirização id: R-1 já importada no romaneio ")),
             qPrintable(again.output));
}

// With Ravex 2.0 the vehicles of the initial load go to the service; no file is written.
void TestMonitoringScreen::cliInitialLoadOfVehicles()
{
    Fixture f;
    const CliRun run = finishCli(startRoutingCli(
        f.testDb.name(), {"--company", "1", "--yes", "initial-load", "vehicles", "--vehicles", "60,61"}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.output.count(QStringLiteral("progress: success: Veículo enviado com sucesso...")), 2);
    QVERIFY(!run.output.contains(QStringLiteral("file: ")));
}

// "Enviar" of an order whose product the service refuses once: from the monitoring screen, "Log de
// Integração" lists the failed call and "Reenviar" completes the order.
void TestMonitoringScreen::logWindowResendsAFailedCall()
{
    // The refusal happens once: the first send fails at the product, and the resend meets a
    // service that answers normally.
    Fixture f(Json{{"produto", {{"status", 503}, {"body", "fora do ar"}, {"times", 1}}}});
    QString resendLines;
    // The starting values are the opposite of what is expected, or impossible as in -1, so the
    // checks fail if the log window never opens.
    int listedBefore = -1;
    int listedAfter = -1;
    bool resendEnabled = false;
    bool resendEnabledAfter = true;
    // This handler is entered twice, one call inside the other: the click on "btnLogIntegracao"
    // opens the log window while the monitoring window's own call is still running. It stores
    // shownText itself because the checks after the click need it.
    f.ui.onModal = [&](QWidget* window) {
        if (auto* monitoring = qobject_cast<TF_IntegracaoMonitoramentoViagens*>(window)) {
            f.shownText = monitoring->progressText();
            monitoring->findChild<QPushButton*>(QStringLiteral("btnLogIntegracao"))->click();
        } else if (auto* log = qobject_cast<TF_LogMonitoramento*>(window)) {
            listedBefore = log->list().rowCount();
            auto* resend = log->findChild<QPushButton*>(QStringLiteral("btnReenviar"));
            resendEnabled = resend->isEnabled();
            // The resend has finished when click() returns, so the lines, the row count and the
            // button state read next are the final ones.
            resend->click();
            resendLines = log->findChild<QTextEdit*>(QStringLiteral("mmoProgresso"))->toPlainText();
            listedAfter = log->list().rowCount();
            resendEnabledAfter = resend->isEnabled();
        }
        return 0;
    };
    // This one click runs the whole chain: the failed send, the log window and the resend. The
    // lines after it only compare what the handler collected.
    f.screen->findChild<QToolButton*>(QStringLiteral("B_Gerar"))->click();
    QCOMPARE(f.ui.modalWindows,
             (QStringList{QStringLiteral("TF_IntegracaoMonitoramentoViagens"), QStringLiteral("TF_LogMonitoramento")}));
    QVERIFY2(f.shownText.contains(QStringLiteral("Atenção! Falha no Envio do Produto - fora do ar")),
             qPrintable(f.shownText));
    QCOMPARE(listedBefore, 1);
    QVERIFY(resendEnabled && !resendEnabledAfter); // nothing is left to send again
    QVERIFY2(resendLines.endsWith(QStringLiteral("Pedido integrado com sucesso...")), qPrintable(resendLines));
    QCOMPARE(listedAfter, 0);
    QCOMPARE(f.ui.texts(MessageKind::Information).size(), 1);
}

void TestMonitoringScreen::cliListsAndResendsAFailedCall()
{
    Fixture f(Json{{"produto", {{"status", 503}, {"body", "fora do ar"}, {"times", 1}}}});
    const QStringList send{"--company", "1", "monitor", "send-order", "7001"};
    QCOMPARE(finishCli(startRoutingCli(f.testDb.name(), send)).exitCode, 1);
    const CliRun pending =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "log", "--pending"}));
    QCOMPARE(pending.exitCode, 0);
    // Rows end in CRLF, so splitting leaves an empty piece after the last one, which is dropped.
    // The two lines left are the header and the failed call.
    const QStringList lines = pending.output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0],
             QStringLiteral("Log;Data;Recurso;Operação;Registro;Identificador;Chave;Situação;Pendente;Retorno"));
    // The first column is the log id, the argument that "monitor resend" takes.
    const QString idLog = lines[1].section(QLatin1Char(';'), 0, 0);
    // The match starts at the resource column because the id and the date before it differ from
    // run to run.
    QVERIFY2(lines[1].contains(QStringLiteral(";enviarProdutos;Envia Pedido;7001;Envio de Produto Pendente INCLUSÃO;0;"
                                              "Integração Pendente (Servidor);Sim;fora do ar")),
             qPrintable(lines[1]));
    const CliRun resend = finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "resend", idLog}));
    QCOMPARE(resend.exitCode, 0);
    QVERIFY2(resend.output.endsWith(
                 QStringLiteral("information: Reenvio concluído: o registro de log %1 está resolvido.\n").arg(idLog)),
             qPrintable(resend.output));
    const CliRun after = finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "log", "--pending"}));
    QCOMPARE(after.output.count(QStringLiteral("\r\n")), 1); // the header alone
    const CliRun again = finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "resend", idLog}));
    // The row is already resolved, so asking for it again is refused with exit code 1 instead of
    // sending the order a second time.
    QCOMPARE(again.exitCode, 1);
}

void TestMonitoringScreen::hiddenButtonsRunTheirOperations_data()
{
    QTest::addColumn<QString>("button");
    // Written as "kind: text". The test body removes the kind, since the window's text holds only
    // the part after it.
    QTest::addColumn<QString>("line"); // a line the operation writes

    QTest::newRow("Envia Pedidos") << "btnEnviaPedidos"
                                   << "success: Pedido integrado com sucesso...";
    QTest::newRow("Envia Carga") << "btnEnviaCarga"
                                 << "success: Veículo enviado com sucesso...";
    // This fixture offers no routes, so the operation ends with the note that none is available.
    QTest::newRow("Processa Retorno") << "btnProcessaRetorno"
                                      << "note: Nenhuma Roteirização Disponível...";
    QTest::newRow("Cancelar Rotas") << "btnCancelarRotas"
                                    << "progress: Cancelando Rota...";
}

// The operations panel's hidden buttons, pressed by program, each run its operation for the record in hand.
void TestMonitoringScreen::hiddenButtonsRunTheirOperations()
{
    QFETCH(QString, button);
    QFETCH(QString, line);
    Fixture f;
    // The window is built directly, without the routing screen, so the test must fill in the
    // session values that the operations read.
    TF_IntegracaoMonitoramentoViagens window(f.db, f.ui);
    window.session().vCodigoEmpresa = 1;
    window.show();
    // All three records are set for every row, so one body serves the four buttons: an order, a
    // vehicle and a returned route.
    window.session().vSequencialPedido = 7001;
    window.session().vCodigoEquipamento = 60;
    window.session().vidRetornoRoteirizador = 55;
    auto* pressed = window.findChild<QPushButton*>(button);
    // isHidden() is true only for a widget that is itself hidden, so this holds although the
    // window is shown. click() works on a hidden button as long as it is enabled.
    QVERIFY(pressed && pressed->isHidden());
    pressed->click();
    // Splitting first demands a whole line, not a fragment. section() from field 1 keeps
    // everything after the first ": ", so "success: Veículo enviado com sucesso..." is looked up
    // as "Veículo enviado com sucesso...".
    QVERIFY2(window.progressText().split(QLatin1Char('\n')).contains(line.section(QStringLiteral(": "), 1)),
             qPrintable(window.progressText()));
}

// Widgets need a full application object, so this uses QTEST_MAIN and not the guiless form.
QTEST_MAIN(TestMonitoringScreen)
#include "tst_monitoring_screen.moc"
