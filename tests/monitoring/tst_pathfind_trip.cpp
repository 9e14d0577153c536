// The trip mode with PathFind against routing-sim: every allowed and refused step of the trip's status
// (0 not sent, 1 loading confirmed, 2 release requested, 3 released) as a table, the bodies and addresses
// sent, the log rows, a release PathFind refuses; the screen's trip mode and the CLI's trip command.

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring/core/trip_operations.h"
#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"
#include "monitoring_support.h"
#include "net/http_transport.h"
#include "shell/core/database.h"
#include "support/cli_runner.h"
#include "support/scripted_ui.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using namespace routing::test;
using Json = nlohmann::ordered_json;

namespace {

// Scripts PathFind for one test. The releases map a route to the status answers it gets in turn,
// as in RT-9 with PENDING and then DONE; the failures map a word of the address to the status and
// body to answer with. Left empty, both give the simulator's normal answers.
struct Fixture : SessionFixture {
    explicit Fixture(const Json& releases = Json::object(), const Json& failures = Json::object())
        : SessionFixture(Json{{"pathfind",
                               {{"operationCode", "OP-77"},
                                {"userCode", "pf.user"},
                                {"uuid", "uuid-secret-9"},
                                {"token", "PF-TOKEN-5"},
                                {"releases", releases},
                                {"failures", failures}}}},
                         {QStringLiteral("trips.sql")})
    {
        // The :idRoute in these paths is inside quotes, so it is stored as text and not bound like
        // :base; the trip's route takes its place when the address is used, giving
        // rotas/RT-9/liberacao. Two names differ by one letter: consultarliberacaoViagem has the
        // address of the release request, consultaliberacaoViagem that of its status.
        db.run(QStringLiteral("INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, "
                              "stored_procedure) SELECT 2, r.nome, :base || r.caminho FROM (VALUES "
                              "('Authenticate', 'auth'), ('confirmarCarregamento', 'rotas/carregamento'), "
                              "('consultarliberacaoViagem', 'rotas/:idRoute/liberacao'), "
                              "('liberarViagem', 'rotas/:idRoute/liberacao'), "
                              "('consultaliberacaoViagem', 'rotas/:idRoute/liberacao/status'), "
                              "('reverterliberacaoViagem', 'rotas/:idRoute/liberacao/reverter')) r(nome, caminho)"),
               {{QStringLiteral("base"), QString(sim.baseUrl() + QStringLiteral("/pathfind/api/"))}});
        // Comes last so that the session starts with the resources already in the database.
        startSession();
    }
    // Writes the status directly, past the operations, so a test can start at any step without
    // going through the earlier ones.
    void setStatus(int status)
    {
        db.run(
            QStringLiteral("UPDATE valto_ven.romaneio SET status_monitoramento = :s WHERE sequencial_romaneio = 950"),
            {{QStringLiteral("s"), status}});
    }
    // A NULL status counts as 0, not sent. There is no WHERE, so this relies on 950 being the only
    // trip in the data.
    int status()
    {
        return db.value(QStringLiteral("SELECT COALESCE(status_monitoramento, 0) FROM valto_ven.romaneio")).toInt();
    }
    // Token calls are left out, so the expected rows hold just the steps of the trip. The
    // simulator's base address becomes SIM, which lets the tests compare against fixed text.
    QStringList logRows()
    {
        Rows query = db.run(QStringLiteral(
            "SELECT concat_ws('|', r.nome_recurso, l.identificador, l.chave, l.json_envio, l.resolve_integracao) "
            "FROM valto_mat.integracao_log l JOIN valto_mat.integracao_recurso r USING (id_integracao_recurso) "
            "WHERE r.nome_recurso <> 'Authenticate' ORDER BY l.id_integracao_log"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString().replace(sim.baseUrl(), QStringLiteral("SIM"));
        return rows;
    }
};

} // namespace

class TestPathFindTrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statusMachine_data();
    void statusMachine();
    void sendsWhatPathFindReads();
    void refusedRelease();
    void cancelResolvesOnlyWhenReverted_data();
    void cancelResolvesOnlyWhenReverted();
    void tripModeOnTheScreen();
    void tripOnTheCommandLine();
};

// Every refused row has the same status before and after: a refusal must not move the trip. The
// last line tells apart the steps that end at the same status.
void TestPathFindTrip::statusMachine_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("from");
    QTest::addColumn<QStringList>("releases"); // PathFind's answers to the consultation, in turn
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("lastLine");

    const QString released = QStringLiteral("success: Processo de Liberação de Viagem Concluído");
    const QString requested = QStringLiteral("note: Liberação de Viagem enviada, utilize o botão Resolve para "
                                             "verificar se a Viagem foi Liberada pelo sistema de monitoramento");
    QTest::newRow("Envia at 0: confirmed and requested") << "Envia" << 0 << QStringList() << 2 << requested;
    // Status 1 is where a refused release leaves the trip, so Envia has to work from there as a
    // second try.
    QTest::newRow("Envia at 1: confirmed again and requested") << "Envia" << 1 << QStringList() << 2 << requested;
    QTest::newRow("Envia at 2: refused") << "Envia" << 2 << QStringList() << 2
                                         << "failure: Viagem em Liberação, utilize a opção Resolve";
    QTest::newRow("Envia at 3: refused") << "Envia" << 3 << QStringList() << 3 << "failure: Viagem Liberada";
    QTest::newRow("Resolve at 0: refused")
        << "Resolve" << 0 << QStringList() << 0 << "failure: Atenção, viagem não enviada, utilize o botão Envia";
    // At 1 nothing has been requested yet, so Resolve sends the request and ends at 2; it takes
    // another Resolve to reach 3.
    QTest::newRow("Resolve at 1: requested") << "Resolve" << 1 << QStringList() << 2 << requested;
    QTest::newRow("Resolve at 2: released") << "Resolve" << 2 << QStringList{"DONE"} << 3 << released;
    // A pending answer leaves the trip at 2, where Resolve may be repeated.
    QTest::newRow("Resolve at 2: still pending")
        << "Resolve" << 2 << QStringList{"PENDING"} << 2 << "note: Processo de Liberação Viagem pendente no Pathfind";
    QTest::newRow("Resolve at 3: refused") << "Resolve" << 3 << QStringList() << 3 << "failure: Viagem Liberada";
    // addRow formats the status into the name, so each of the three rows can be told apart and run
    // by itself.
    for (int from : {0, 1, 2})
        QTest::addRow("Cancela at %d: refused", from)
            << "Cancela" << from << QStringList() << from << "failure: Atenção viagem não liberada!";
    // A reverted trip goes back to 0 and not to 2, so it can be sent again from the start.
    QTest::newRow("Cancela at 3: reverted")
        << "Cancela" << 3 << QStringList() << 0 << "success: Liberação de Viagem Cancelada";
}

void TestPathFindTrip::statusMachine()
{
    QFETCH(QString, action);
    QFETCH(int, from);
    QFETCH(QStringList, releases);
    QFETCH(int, to);
    QFETCH(QString, lastLine);
    Json statuses = Json::array();
    for (const QString& status : releases)
        statuses.push_back(status.toStdString());
    // RT-9 is the route of trip 950. With DONE in the row this builds an object that maps RT-9 to
    // a list holding DONE; rows without answers pass an empty object.
    Fixture f(releases.isEmpty() ? Json::object() : Json{{"RT-9", statuses}});
    f.setStatus(from);
    // The returned value is not looked at here; the last line and the stored status decide, and
    // both are checked for refused steps too.
    runOperation(*f.session, action, 950);
    QCOMPARE(f.pane.lines.last(), lastLine);
    QCOMPARE(f.status(), to);
}

// "Envia": the loading of the route's points of interest, then the release of the route; each logged with
// the trip as key, the release with its address as the request; then "Resolve" until PathFind says "DONE".
void TestPathFindTrip::sendsWhatPathFindReads()
{
    // The answers are used up in order, so the first Resolve below gets PENDING and the second
    // DONE.
    Fixture f(Json{{"RT-9", Json::array({"PENDING", "DONE"})}});
    QVERIFY(runOperation(*f.session, enviaAction, 950));
    // Just the first four lines are compared; the closing note about the request is covered by the
    // table of statusMachine.
    QCOMPARE(f.pane.lines.mid(0, 4),
             (QStringList{QStringLiteral("progress: Integração Monitoramento de Viagens.."),
                          QStringLiteral("progress: Enviando Carregamento dos Pedidos"),
                          QStringLiteral("success: Carregamento de Pedidos confirmado"),
                          QStringLiteral("progress: Enviando Liberação de Viagem")}));
    // Both points travel in one body under their route, so two orders make one loading row. The 0
    // at the end of each row marks it as not waiting to be resolved.
    QCOMPARE(f.logRows(),
             (QStringList{QStringLiteral("confirmarCarregamento|Confirmação de Careregamento Concluído "
                                         "INCLUSÃO|950|[{\"idRoute\":\"RT-9\",\"pois\":[\"POI-1\",\"POI-2\"]}]|0"),
                          QStringLiteral("consultarliberacaoViagem|Liberação de Viagem Concluído "
                                         "INCLUSÃO|950|SIM/pathfind/api/rotas/RT-9/liberacao|0")}));
    // A pending answer also returns true, as the consultation itself worked. Only the status tells
    // it from a finished release: 2 here, 3 after the next call.
    QVERIFY(runOperation(*f.session, resolveAction, 950)); // pending
    QCOMPARE(f.status(), 2);
    QVERIFY(runOperation(*f.session, resolveAction, 950)); // done
    QCOMPARE(f.status(), 3);
    // The uuid and the token never reach a log row or the simulator's log.
    const QString everything = f.logRows().join('\n') + f.pane.lines.join('\n') + QString::fromUtf8(f.sim.logText());
    QVERIFY(!everything.contains(QStringLiteral("uuid-secret-9")) &&
            !everything.contains(QStringLiteral("PF-TOKEN-5")));
}

// PathFind refuses the release: the red line, the trip left at 1, and the handler's row with the address.
void TestPathFindTrip::refusedRelease()
{
    // The word liberacao is in the address of the release but not in that of the loading, so the
    // loading is confirmed first and only the second step fails. That is why the trip ends at 1
    // and not at 0.
    Fixture f(Json::object(), Json{{"liberacao", {{"status", 500}, {"body", "indisponível"}}}});
    QVERIFY(!runOperation(*f.session, enviaAction, 950));
    // The body of PathFind's answer ends the failure line, and the line that the operation was
    // aborted comes after it.
    QCOMPARE(f.pane.lines.mid(f.pane.lines.size() - 2),
             (QStringList{QStringLiteral("failure: Atenção! Falha na Liberação da Viagem - indisponível"),
                          QStringLiteral("progress: Operação abortada.")}));
    QCOMPARE(f.status(), 1);
    // The row ends in 1, waiting to be resolved, where a successful release has 0. The request had
    // no body, so the address is logged behind a fixed prefix.
    QCOMPARE(f.logRows().last(),
             QStringLiteral("consultarliberacaoViagem|Liberação de Viagem Pendente INCLUSÃO|950|Apenas url: "
                            "SIM/pathfind/api/rotas/RT-9/liberacao|1"));
}

void TestPathFindTrip::cancelResolvesOnlyWhenReverted_data()
{
    QTest::addColumn<Json>("failures");
    QTest::addColumn<bool>("reverted");

    QTest::newRow("reverted") << Json::object() << true;
    // The HTTP status is 200, so this shows that the answer's content decides: without REVERTED
    // the cancellation counts as failed.
    QTest::newRow("answered without REVERTED")
        << Json{{"reverter", {{"status", 200}, {"body", R"({"status":"PENDING"})"}}}} << false;
}

// An earlier "Cancela" that failed stays pending until one reverts the release.
void TestPathFindTrip::cancelResolvesOnlyWhenReverted()
{
    QFETCH(Json, failures);
    QFETCH(bool, reverted);
    Fixture f(Json::object(), failures);
    // Cancela is refused below 3, so the trip has to start there for the request to be sent at
    // all.
    f.setStatus(3);
    // The origin names the same action and trip as the run below, so the seeded row stands for an
    // earlier attempt at the same cancellation.
    const LogOrigin origin{1, cancelaAction, 950};
    // Seeds the log with a failed attempt, status 503 and the trip as key, for API 2, the one the
    // resources belong to. The fields are named in the order LogEntry declares them, as C++
    // requires of designated initializers.
    gravarLogIntegracao(
        f.db,
        QStringLiteral("reverterliberacaoViagem"),
        LogEntry{.tipo = 0,
                 .identificador = QStringLiteral("Processo de Cancelamento da Liberação de Viagem Pendente"),
                 .retorno = QStringLiteral("fora do ar"),
                 .envio = QString(),
                 .chave = QStringLiteral("950"),
                 .status = 503},
        2,
        QDateTime::currentDateTime(),
        &origin);
    QCOMPARE(runOperation(*f.session, cancelaAction, 950), reverted);
    QCOMPARE(f.status(), reverted ? 0 : 3);
    // Counts the pending rows of the whole log. A reverted release leaves 0, so the seeded row was
    // resolved as well; a second failure leaves 1 and not 2, so failed attempts do not pile up.
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_log WHERE resolve_integracao = 1"))
                 .toInt(),
             reverted ? 0 : 1);
}

// The screen shown for the trip: its header, then "Envia" and "Resolve" pressed, the header read again.
void TestPathFindTrip::tripModeOnTheScreen()
{
    // DONE is the first answer, so a single press of Resolve is enough to release the trip.
    Fixture f(Json{{"RT-9", Json::array({"DONE"})}});
    ScriptedUi ui;
    TF_IntegracaoMonitoramentoViagens screen(f.db, ui);
    // Company and trip are set before show, because the header is filled for them when the screen
    // appears.
    screen.session().vCodigoEmpresa = 1;
    screen.session().vSequencialRomaneio = 950;
    screen.show();
    QVERIFY(screen.pnlRomaneio()->isVisible() && screen.pnlOperacoes()->isVisible());
    // Finds a label by its object name and uses it without a null check, so the names here must
    // match those the screen gives its labels.
    const auto label = [&screen](const char* name) { return screen.findChild<QLabel*>(QLatin1String(name))->text(); };
    QCOMPARE(label("lblRomaneio"), QStringLiteral("950"));
    QCOMPARE(label("lblTransportador"), QStringLiteral("31 Carlos Motorista"));
    QCOMPARE(label("lblPlaca"), QStringLiteral("ABC1D23"));
    // The status is read right after the click, which works because the click returns only when
    // the operation has finished.
    screen.findChild<QPushButton*>(QStringLiteral("btnEnvia"))->click();
    QCOMPARE(f.status(), 2);
    screen.findChild<QPushButton*>(QStringLiteral("btnResolve"))->click();
    QCOMPARE(f.status(), 3);
    // The screen shows the message without the success prefix that the recorded pane puts in front
    // of it.
    QVERIFY2(screen.progressText().endsWith(QStringLiteral("Processo de Liberação de Viagem Concluído")),
             qPrintable(screen.progressText()));
    // The outcome belongs in the progress text; an empty list means that no dialog was opened on
    // the way.
    QVERIFY(ui.shown.isEmpty());
}

// Each command is a process of its own that finds the test database by name, so nothing but the
// database carries over from one to the next.
void TestPathFindTrip::tripOnTheCommandLine()
{
    Fixture f;
    const CliRun send = finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "trip", "send", "950"}));
    QCOMPARE(send.exitCode, 0);
    QVERIFY2(send.output.contains(QStringLiteral("progress: note: Liberação de Viagem enviada")),
             qPrintable(send.output));
    // The same command is now refused with exit code 1, because the first run stored status 2 for
    // the trip.
    const CliRun again = finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "trip", "send", "950"}));
    QCOMPARE(again.exitCode, 1);
    QVERIFY2(again.output.contains(QStringLiteral("progress: failure: Viagem em Liberação, utilize a opção Resolve")),
             qPrintable(again.output));
    const CliRun unknown = finishCli(startRoutingCli(f.testDb.name(), {"--company", "1", "trip", "cancel", "951"}));
    QCOMPARE(unknown.exitCode, 1);
    // The full output is compared: for a trip that does not exist there is one error line and no
    // progress line, so the command stops before the operation begins.
    QCOMPARE(unknown.output, QStringLiteral("error: O romaneio 951 não existe na empresa 1.\n"));
}

// The screen test creates widgets, so this program needs the full QApplication that QTEST_MAIN
// sets up.
QTEST_MAIN(TestPathFindTrip)
#include "tst_pathfind_trip.moc"
