// "Enviar" of an order with the Ravex layout, against routing-sim: every registration once (its id
// written back), the ledger step, a second send that only repeats the ledger, a member that stops the
// dispatch and one that aborts it (logged by the button handler), the numbers and dates as Ravex reads them.

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring_support.h"
#include "net/http_transport.h"
#include "shell/core/database.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using routing::test::SimRunner;
using routing::test::TestDatabase;
using Json = nlohmann::ordered_json;

namespace {

// A test builds its own fixture, so records, log rows and simulator requests from one function do
// not reach the next. The simulator, the database, the pane and the session come from
// RavexFixture.
struct Fixture : routing::test::RavexFixture {
    // The first argument maps a resource name to the answer the simulator gives instead of its
    // usual one (status, body, and times for how often); the second holds other simulator
    // settings, such as tokenTtlSeconds.
    explicit Fixture(const Json& failures = Json::object(), const Json& extra = Json::object())
        : RavexFixture(failures, extra)
    {
        // The session has to be started first: the next line already writes through the session
        // pointer.
        startSession();
        // The same number that enviar() passes as the record key, so the session field and the key
        // name one order.
        session->vSequencialPedido = 7001;
    }

    // The result is true only for a dispatch that neither stopped nor aborted. Tests that compare
    // the whole pane leave it unread.
    bool enviar() { return runOperation(*session, enviaPedidoAction, 7001); }
    // Collects the written-back ids in one text: customer type, customer, products, order, items
    // and last the ledger row's status joined to its file name.
    QString ids()
    {
        // A missing product or item id shows as '-', but concat_ws skips a NULL part, so a missing
        // order id or ledger row shortens the text and leaves no gap. The subqueries without an
        // aggregate accept one row at most: a second customer type, customer, order or ledger row
        // in the test data would make the statement fail.
        return db
            .value(QStringLiteral("SELECT concat_ws(' ', (SELECT id_integracao_ravex FROM valto_fin.tipo_cliente), "
                                  "(SELECT id_integracao_ravex FROM valto_fin.cliente), "
                                  "(SELECT string_agg(coalesce(id_integracao_ravex, '-'), ',' ORDER BY "
                                  "sequencial_produto) FROM valto_ven.produto), "
                                  "(SELECT id_integracao_ravex FROM valto_ven.pedido), "
                                  "(SELECT string_agg(coalesce(id_integracao_ravex, '-'), ',' ORDER BY "
                                  "sequencial_item_pedido) FROM valto_ven.item_pedido), "
                                  "(SELECT situacao_integracao || nome_arquivo FROM valto_ven.pedido_integracao))"))
            .toString();
    }
    // Returns the log oldest first as identifier|key|status|sent JSON; tests rely on this order
    // when they take last() as the newest row.
    QStringList logRows()
    {
        // concat_ws leaves a NULL column out together with its separator, so a row can have fewer
        // than four parts.
        Rows query = db.run(QStringLiteral("SELECT concat_ws('|', identificador, chave, situacao, json_envio) "
                                           "FROM valto_mat.integracao_log ORDER BY id_integracao_log"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }
};

} // namespace

class TestRavexOrders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot ending in _data before the slot of the same name and then runs that one
    // once for each row.
    void numbersAndDates_data();
    void numbersAndDates();
    void fullSendThenOnlyTheLedger();
    void aSendTimeNotRecordedKeepsTheLedgerRow();
    void memberThatStops();
    void memberThatAborts();
    void vehiclesOfOneNewType();
    void memberFailures_data();
    void memberFailures();
    void aMissingConsoleRowLogsUnderNoOtherResource();
    void aTokenTheServiceNoLongerAcceptsIsAFailure();
    void aFailedTokenRequestLeavesTheStoredTokenExpired();
};

void TestRavexOrders::numbersAndDates_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");
    // The comma is read as the decimal sign and comes out as a point.
    QTest::newRow("regional text") << QVariant(QStringLiteral("12,5")) << "12.5";
    // Database numerics arrive with their full scale; the zeros at the end are dropped, so 12.5000
    // becomes 12.5.
    QTest::newRow("numeric text") << QVariant(QStringLiteral("12.5000")) << "12.5";
    QTest::newRow("double") << QVariant(2.5) << "2.5";
    // With no decimals left the point goes too: 4.0000 gives 4, neither "4." nor "4.0".
    QTest::newRow("whole") << QVariant(QStringLiteral("4.0000")) << "4";
    // A null value becomes empty text, which keeps "no value" apart from zero.
    QTest::newRow("null") << QVariant() << "";
}

void TestRavexOrders::numbersAndDates()
{
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    QCOMPARE(ravexNumber(value), text);
    // The clock reading is kept as it is and only gets a Z: 08:30:05 local time stays 08:30:05
    // whatever the machine's time zone, and 7 milliseconds are padded to 007. Converting to UTC
    // first would break this on a machine in another zone.
    QCOMPARE(ravexDate(QDateTime(QDate(2026, 12, 14), QTime(8, 30, 5, 7))), QStringLiteral("2026-12-14T08:30:05.007Z"));
}

// Both sends run on one fixture, because the second depends on the ids and the token the first one
// stored.
void TestRavexOrders::fullSendThenOnlyTheLedger()
{
    Fixture f;
    QVERIFY2(f.sim.isRunning(), qPrintable(f.sim.errorString()));
    f.enviar();
    // The whole list is compared, so an extra, missing or reordered line fails. The item lines lie
    // between the start of the order and its closing success line.
    QCOMPARE(f.pane.lines,
             (QStringList{QStringLiteral("progress: Enviando Tipo de Cliente..."),
                          QStringLiteral("success: Tipo de Cliente enviado com sucesso..."),
                          QStringLiteral("progress: Enviando Ponto de Referencia..."),
                          QStringLiteral("success: Ponto de Referência enviado com sucesso..."),
                          QStringLiteral("progress: Enviando Produto: 10"),
                          QStringLiteral("success: Produto: 10 enviado com sucesso!"),
                          QStringLiteral("progress: Enviando Produto: 11"),
                          QStringLiteral("success: Produto: 11 enviado com sucesso!"),
                          QStringLiteral("progress: Enviando Pedido"),
                          QStringLiteral("progress: Enviando Item: 1"),
                          QStringLiteral("success: Itens do Pedido: 1 enviado com sucesso..."),
                          QStringLiteral("progress: Enviando Item: 2"),
                          QStringLiteral("success: Itens do Pedido: 2 enviado com sucesso..."),
                          QStringLiteral("success: Pedido integrado com sucesso...")}));
    // Kept so that the second send can be shown to leave the ids unchanged.
    const QString ids = f.ids();
    // Anchored at both ends: a '-' for a product or item without an id, or a part dropped for
    // being NULL, does not match. The digits are left open because the simulator chooses them.
    QVERIFY2(QRegularExpression(QStringLiteral("^GR-\\d+ PR-\\d+ PD-\\d+,PD-\\d+ PE-\\d+ IT-\\d+,IT-\\d+ EAPI$"))
                 .match(ids)
                 .hasMatch(),
             qPrintable(ids));
    // When it went out, for "Enviados".
    QVERIFY(f.db.value(QStringLiteral("SELECT enviado_em > valto.sysdate() - interval '1 minute' FROM "
                                      "valto_mat.integracao_pedido_envio "
                                      "WHERE sequencial_pedido = 7001"))
                .toBool());
    const QStringList rows = f.logRows();
    // Eight rows fit one token request and seven registrations: customer type, reference point,
    // two products, the order and two items.
    QCOMPARE(rows.size(), 8);
    // The order as Ravex reads it: ISO dates with milliseconds and Z, numbers with a point, the gross weight
    // of every weight row (4 × 1.2 + 2.5).
    const QString order = rows.filter(QStringLiteral("Confirmação de Envio do Pedido")).value(0);
    // Compared as raw text, so the order of the keys and the quotes around the numbers count. The
    // weights keep two decimals (7.30) while the order value drops its zeros (12.5).
    QVERIFY2(order.contains(QStringLiteral("\"numero\":\"7001\",\"estimativaEntrega\":\"2026-12-16T00:00:00.000Z\","
                                           "\"dataPedido\":\"2026-12-14T08:30:00.000Z\",\"pesoBruto\":\"7.30\","
                                           "\"pesoLiquido\":\"7.30\",\"valorPedido\":\"12.5\",\"observacoes\":"
                                           "\"Entregar cedo\",\"unidadeId\":\"UN-1\"")),
             qPrintable(order));
    // One item alone has this unit price, so a second match would mean an item logged twice.
    QVERIFY(rows.filter(QStringLiteral("\"valorUnitario\":\"1.25\"")).size() == 1);
    // An empty complement is sent as empty text and a blank district as a single space; the postal
    // code goes out as digits only.
    QVERIFY(rows.filter(QStringLiteral(
                            "\"endereco\":\"Rua A, 10\",\"complemento\":\"\",\"bairro\":\" \",\"cep\":\"01310100\""))
                .size() == 1);
    // Taken before the second send, so that any further request, including one for a token,
    // changes the count.
    const qsizetype requests = f.sim.requests().size();

    // A second "Enviar" only repeats the ledger step: the token is stored, every record has its id.
    f.pane.lines.clear();
    f.enviar();
    // No "Enviando" line may appear: a record that already has its id is passed over without a
    // word in the pane.
    QCOMPARE(f.pane.lines, QStringList{QStringLiteral("success: Pedido integrado com sucesso...")});
    QCOMPARE(f.sim.requests().size(), requests);
    QCOMPARE(f.ids(), ids);
    // The token must be absent from the simulator's log and from the log table; the password is
    // looked for in the simulator's log only.
    QVERIFY(!f.sim.logText().contains("TK-SECRET-1") && !f.sim.logText().contains("pw#1"));
    QVERIFY(!f.logRows().join(QLatin1Char('\n')).contains(QStringLiteral("TK-SECRET-1")));
}

// The order is registered at Ravex: its ledger row stays, whatever becomes of the send time.
void TestRavexOrders::aSendTimeNotRecordedKeepsTheLedgerRow()
{
    Fixture f;
    // A trigger that raises on insert makes the send time impossible to record while the other
    // tables work as usual. The function is created in the temporary schema of this connection, so
    // it lasts no longer than the connection.
    f.db.run(QStringLiteral(
        "CREATE FUNCTION pg_temp.recusa() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'sem espaço'; "
        "END $$; CREATE TRIGGER recusa BEFORE INSERT ON valto_mat.integracao_pedido_envio "
        "FOR EACH ROW EXECUTE FUNCTION pg_temp.recusa()"));
    // The send still counts as done. In PostgreSQL an error spoils the transaction it happens in,
    // so the ledger row can survive only if the send time is written outside its transaction or
    // behind a savepoint.
    QVERIFY(f.enviar());
    QVERIFY2(f.ids().endsWith(QStringLiteral(" EAPI")), qPrintable(f.ids()));
    // Proves that the trigger did refuse the insert; otherwise the checks above would pass without
    // testing anything.
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_pedido_envio")).toInt(), 0);
}

// A stop ends the dispatch with its red line alone; the "Operação abortada." line belongs to an
// abort and must not follow.
void TestRavexOrders::memberThatStops()
{
    // Only the order is refused, so the customer type, the reference point and the products before
    // it go through.
    Fixture f(Json{{"pedido", {{"status", 500}, {"body", R"({"success":false,"message":"falha"})"}}}});
    f.enviar();
    // Skips eight lines: a progress and a success line for each of the four registrations before
    // the order.
    QCOMPARE(f.pane.lines.mid(8),
             (QStringList{QStringLiteral("progress: Enviando Pedido"),
                          QStringLiteral("failure: Atenção! Falha no Envio do Pedido - {\"success\":false,\"message\":"
                                         "\"falha\"}, verique no console de integração")}));
    // What was registered before keeps its id; no ledger row.
    QVERIFY2(f.ids().startsWith(QStringLiteral("GR-")) && !f.ids().contains(QStringLiteral("EAPI")),
             qPrintable(f.ids()));
    // The send time is recorded only for an order that went out, so a stopped one leaves no row
    // here.
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_pedido_envio")).toInt(), 0);
    // The failure record stays in the session after the operation returns, and its log row is
    // written from it.
    QCOMPARE(f.session->vIdentificador, QStringLiteral("Envio de Pedido Pendente"));
    QCOMPARE(f.session->vStatusCode, 500);
}

void TestRavexOrders::memberThatAborts()
{
    Fixture f(Json{{"ponto-referencia", {{"status", 503}, {"body", "indisponível"}}}});
    f.enviar();
    // Skips the two lines of the customer type, which was registered before the failure.
    QCOMPARE(f.pane.lines.mid(2),
             (QStringList{QStringLiteral("progress: Enviando Ponto de Referencia..."),
                          QStringLiteral("failure: Atenção! Falha no Envio do Ponto de Referência - indisponível, "
                                         "verifique no console de integração"),
                          QStringLiteral("progress: Operação abortada.")}));
    const QStringList rows = f.logRows();
    // The token request, the customer type and the refused reference point; nothing after the
    // abort adds a row.
    QCOMPARE(rows.size(), 3);
    // The failed row has key 0, as no id came back, and still carries the JSON that was sent. 503
    // is classed as the server's side.
    QVERIFY2(rows.last().startsWith(QStringLiteral("Envio de Ponto de Referência Pendente INCLUSÃO|0|Integração "
                                                   "Pendente (Servidor)|{\"codigo\":\"100\"")),
             qPrintable(rows.last()));
}

// Two vehicles of one new type: the type is registered once; the carrier of the first is found, the second's
// is not; both vehicles are registered with what was found.
void TestRavexOrders::vehiclesOfOneNewType()
{
    Fixture f;
    // Both vehicles go through the same session, so the second run finds the type id the first one
    // stored.
    for (qint64 vehicle : {60, 61}) {
        runOperation(*f.session, enviaCargaAction, vehicle);
    }
    // Six lines for vehicle 60 and four for 61: the second has no type lines, and its unknown
    // carrier is a note that does not keep the vehicle from being sent.
    QCOMPARE(f.pane.lines,
             (QStringList{QStringLiteral("progress: Enviando Tipo Veículo..."),
                          QStringLiteral("success: Tipo Veículo enviado com sucesso..."),
                          QStringLiteral("progress: Localizando Transportadora..."),
                          QStringLiteral("success: Atualização Transportadora enviado com sucesso..."),
                          QStringLiteral("progress: Enviando Veículo"),
                          QStringLiteral("success: Veículo enviado com sucesso..."),
                          QStringLiteral("progress: Localizando Transportadora..."),
                          QStringLiteral("note: Transportadora não localizada"),
                          QStringLiteral("progress: Enviando Veículo"),
                          QStringLiteral("success: Veículo enviado com sucesso...")}));
    // The carrier's id is written to the owner record, and both vehicles got an id of their own.
    QCOMPARE(f.db.value(QStringLiteral("SELECT concat_ws(' ', (SELECT id_integracao_ravex FROM valto_fro.proprietario "
                                       "WHERE codigo_proprietario = 20), (SELECT count(*) FROM valto_fro.equipamento "
                                       "WHERE id_integracao_ravex LIKE 'VE-%'))"))
                 .toString(),
             QStringLiteral("TR-9 2"));
    // The carrier found is logged like every member (kind 0); the one not found is not logged.
    QCOMPARE(f.logRows().filter(QStringLiteral("TR-9 ")),
             QStringList{QStringLiteral("TR-9 INCLUSÃO|20|Integração Concluida|")});
    const QStringList rows = f.logRows().filter(QStringLiteral("\"placa\""));
    // Also guards the indexing below: a failed QCOMPARE leaves the function before rows[0] and
    // rows[1] are read.
    QCOMPARE(rows.size(), 2);
    // The log is in order of writing, so rows[0] belongs to vehicle 60 and rows[1] to vehicle 61.
    QVERIFY2(rows[0].contains(QStringLiteral("{\"transportadoraId\":\"TR-9\",\"tipoVeiculoId\":\"TV-")),
             qPrintable(rows[0]));
    // Numbers travel as quoted text without needless zeros, while the two flags are real JSON
    // booleans.
    QVERIFY2(rows[0].contains(QStringLiteral("\"frota\":\"F-60\",\"placa\":\"ABC1D23\",\"peso\":\"6000\","
                                             "\"cubagem\":\"32.5\",\"tara\":\"5120.5\",\"eixos\":\"3\",\"spot\":false,"
                                             "\"estrangeiro\":false}")),
             qPrintable(rows[0]));
    // A carrier that was not found is sent as empty text; the key itself is not left out.
    QVERIFY2(rows[1].contains(QStringLiteral("{\"transportadoraId\":\"\",")) &&
                 rows[1].contains(QStringLiteral("\"eixos\":\"2\"")),
             qPrintable(rows[1]));
    // One match over both runs shows that the shared type was logged, and so sent, once.
    QCOMPARE(f.logRows().filter(QStringLiteral("\"ehCavalo\":false")).size(), 1);
}

// Each registration answering with an error: its red line, whether the dispatch stops or aborts, and the
// log row of the failure record the button handler writes either way, with the status class of the row.
void TestRavexOrders::memberFailures_data()
{
    // The name under which the simulator keeps the faked answer; memberFailures() uses it as the
    // key of its failures object.
    QTest::addColumn<QString>("resource");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("vehicle");
    QTest::addColumn<QString>("redLine");
    // True when "Operação abortada." must be the last line, false when the dispatch merely stops
    // at the red line.
    QTest::addColumn<bool>("aborts");
    QTest::addColumn<QString>("pendingRow");

    QTest::newRow("group, 404") << "grupo-referencia" << 404 << false
                                << "Atenção! Falha no Envio do Grupo de Referência - X, verifique no console de "
                                   "integração"
                                << true
                                << "Envio de Grupo de Referência Pendente INCLUSÃO|0|Integração Pendente (Cliente)";
    QTest::newRow("product, 503: stops") << "produto" << 503 << false
                                         << "Atenção! Falha no Envio do Produto - X, verifique no console de integração"
                                         << false
                                         << "Envio de Produto Pendente INCLUSÃO|0|Integração Pendente (Servidor)";
    // 415 is a 4xx status like 404, yet its row must read ERRO DESCONHECIDO: the class does not
    // follow from the first digit alone.
    QTest::newRow("item, 415: stops") << "item" << 415 << false
                                      << "Atenção! Falha no Envio de Itens do Pedido - X, verifique no console de "
                                         "integração"
                                      << false << "Envio de Itens do Pedido Pendente INCLUSÃO|0|ERRO DESCONHECIDO";
    QTest::newRow("vehicle type, 500")
        << "tipo-veiculo" << 500 << true
        << "Atenção! Falha no Envio do Tipo Veículo - X, verifique no console de integração" << true
        << "Envio de Tipo Veículo Pendente INCLUSÃO|0|Integração Pendente (Servidor)";
    // Status 0 stands for no answer at all. The expected line ends after the dash because the text
    // behind it is the transport's own, and the test compares only the beginning.
    QTest::newRow("carrier lookup without an answer")
        << "transportadora" << 0 << true << "Atenção! Falha na Consulta da Transportadora - " << true
        << "Consulta de Transportadora Pendente INCLUSÃO|0|ERRO DESCONHECIDO";
    // An empty red line marks the row that must succeed. The same 404 that aborts the customer
    // type only means "not found" in this lookup.
    QTest::newRow("carrier not known: no failure") << "transportadora" << 404 << true << "" << false << "";
    QTest::newRow("vehicle, 415") << "veiculo" << 415 << true
                                  << "Atenção! Falha no Envio do Veículo - X, verifique no console de integração"
                                  << true << "Envio de Veículo Pendente INCLUSÃO|0|ERRO DESCONHECIDO";
}

// A member whose console row is missing logs its failure under no other resource (the one read before it,
// whose pointer the log would move).
void TestRavexOrders::aMissingConsoleRowLogsUnderNoOtherResource()
{
    Fixture f;
    // Renaming the row hides it from a search by name while the other resources stay configured.
    f.db.run(QStringLiteral("UPDATE valto_mat.integracao_recurso SET nome_recurso = 'localizarTransportadoraAntigo' "
                            "WHERE nome_recurso = 'localizarTransportadora'"));
    QVERIFY(!runOperation(*f.session, enviaCargaAction, 60));
    QVERIFY2(f.pane.lines.contains(
                 QStringLiteral("failure: Atenção, recurso login não parametrizado no Console de Integração")),
             qPrintable(f.pane.lines.join('\n')));
    // Counts over the whole log without regard to the resource, so a row filed under a
    // neighbouring one would be noticed.
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_log "
                                       "WHERE identificador LIKE 'Autenticação Pendente%'"))
                 .toInt(),
             0);
}

void TestRavexOrders::memberFailures()
{
    QFETCH(QString, resource);
    QFETCH(int, status);
    QFETCH(bool, vehicle);
    QFETCH(QString, redLine);
    QFETCH(bool, aborts);
    QFETCH(QString, pendingRow);
    Fixture f(Json{{resource.toStdString(), {{"status", status}, {"body", "X"}}}});
    // Vehicle resources are reached only by the load dispatch, the others only by sending the
    // order.
    const bool done = vehicle ? runOperation(*f.session, enviaCargaAction, 60) : f.enviar();
    const QStringList failures = f.pane.lines.filter(QStringLiteral("failure: "));
    // The lookup that found nobody: the dispatch must finish, and the checks for failures further
    // down do not apply.
    if (redLine.isEmpty()) {
        QVERIFY(done);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QVERIFY(f.pane.lines.contains(QStringLiteral("note: Transportadora não localizada")));
        QVERIFY(f.pane.lines.contains(QStringLiteral("success: Veículo enviado com sucesso...")));
        // A carrier Ravex does not know is no call to log.
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_log l JOIN "
                                           "valto_mat.integracao_recurso r USING (id_integracao_recurso) "
                                           "WHERE r.nome_recurso = 'localizarTransportadora'"))
                     .toInt(),
                 0);
        return;
    }
    QVERIFY(!done);
    QCOMPARE(failures.size(), 1);
    // Only the start is compared, which lets the row without an answer end in any transport
    // message.
    QVERIFY2(failures.first().startsWith(QStringLiteral("failure: ") + redLine), qPrintable(failures.first()));
    QCOMPARE(f.session->vStatusCode, status);
    // Compares two truths, so the row fails both when an abort is missing and when a mere stop
    // ends like an abort.
    QCOMPARE(f.pane.lines.last() == QStringLiteral("progress: Operação abortada."), aborts);
    const QStringList rows = f.logRows();
    // A row counts once even when the word is in both its identifier and its status, so one match
    // means one failure record.
    QCOMPARE(rows.filter(QStringLiteral("Pendente")).size(), 1);
    QVERIFY2(rows.last().startsWith(pendingRow), qPrintable(rows.last()));
    // Nothing after the failure was sent: no ledger row.
    QVERIFY(!f.ids().contains(QStringLiteral("EAPI")));
}

// A stored token still inside its 120 minutes that Ravex has expired: the first registration is refused
// (401) and the dispatch aborts with the answer, logged as the client's side.
void TestRavexOrders::aTokenTheServiceNoLongerAcceptsIsAFailure()
{
    // No answer is faked here: the 401 comes from the simulator itself, which refuses the token
    // stored below.
    Fixture f(Json::object(), Json{{"tokenTtlSeconds", 3600}});
    f.db.run(QStringLiteral("UPDATE valto_mat.integracao_api SET token = 'TK-SECRET-1'"));
    // Five minutes ago on the workstation's clock, which the module compares the validity with.
    f.db.run(QStringLiteral("UPDATE valto_mat.integracao_recurso SET ponteiro_integracao = :ponteiro "
                            "WHERE nome_recurso = 'Authenticate'"),
             {{QStringLiteral("ponteiro"),
               QDateTime::currentDateTime().addSecs(-300).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))}});
    f.enviar();
    // The service's answer is quoted whole inside the red line, and the filter proves it is the
    // only one.
    QCOMPARE(f.pane.lines.filter(QStringLiteral("failure: ")),
             QStringList{QStringLiteral("failure: Atenção! Falha no Envio do Grupo de Referência - {\"message\":"
                                        "\"Authorization has been denied for this request.\"}, verifique no console de "
                                        "integração")});
    QCOMPARE(f.session->vStatusCode, 401);
    // 401 is classed as the client's side, the same as 404.
    QVERIFY2(f.logRows().last().startsWith(QStringLiteral("Envio de Grupo de Referência Pendente INCLUSÃO|0|"
                                                          "Integração Pendente (Cliente)")),
             qPrintable(f.logRows().last()));
}

// A refused token request is logged, but it does not date the old token anew: the next send asks again.
void TestRavexOrders::aFailedTokenRequestLeavesTheStoredTokenExpired()
{
    // With times set to 1 only the first token request is refused; the second gets the simulator's
    // normal answer.
    Fixture f(Json{{"token", {{"status", 400}, {"body", R"({"error":"invalid_grant"})"}, {"times", 1}}}});
    f.db.run(QStringLiteral("UPDATE valto_mat.integracao_api SET token = 'EXPIRADO'"));
    // Three hours are 180 minutes, past the 120 a token is held valid, so the next send has to ask
    // for a new one.
    const QString threeHoursAgo =
        QDateTime::currentDateTime().addSecs(-3 * 3600).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    f.db.run(QStringLiteral("UPDATE valto_mat.integracao_recurso SET ponteiro_integracao = :ponteiro "
                            "WHERE nome_recurso = 'Authenticate'"),
             {{QStringLiteral("ponteiro"), threeHoursAgo}});
    QVERIFY(!f.enviar());
    QVERIFY2(f.logRows().last().startsWith(QStringLiteral("Validação Token Pendente INCLUSÃO|0|")),
             qPrintable(f.logRows().last()));
    // Compared as exact text: had the refused request moved the pointer, the old token would pass
    // for fresh and the second send would use it.
    QCOMPARE(f.db.value(QStringLiteral("SELECT ponteiro_integracao FROM valto_mat.integracao_recurso "
                                       "WHERE nome_recurso = 'Authenticate'"))
                 .toString(),
             threeHoursAgo);

    // On the same fixture, so success here depends on a new token being requested.
    QVERIFY(f.enviar());
    int tokenRequests = 0;
    // Each comparison adds 0 or 1, so the sum counts the requests to the token path: the refused
    // one and the granted one.
    for (const Json& request : f.sim.requests())
        tokenRequests += request.at("path") == "/ravex/api/token";
    QCOMPARE(tokenRequests, 2);
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include has to stay
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestRavexOrders)
#include "tst_ravex_orders.moc"
