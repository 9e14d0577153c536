// Ravex's invoiced trip against routing-sim: the send (trip, deliveries, invoices with and without CTe, items),
// a second send that only notes what is integrated, the cancellation that clears every id, the trip that is
// not invoiced, and the walk stopped part-way and taken up again without registering anything twice.

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring_support.h"

#include <QSqlQuery>
#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using namespace routing::test;
using Json = nlohmann::ordered_json;

namespace {

// Each test builds its own Fixture, so database changes and request history don't carry over: the
// expected trip id starts at VF-1 in test after test. Within one Fixture the numbering goes on,
// which is why a trip registered after a cancellation is VF-2.
struct Fixture : RavexFixture {
    // The failures are keyed by simulator step, optionally narrowed to one record, as in
    // "entrega:PR-101". Each gives a status and, where needed, a body; "times": 1 limits it to one
    // answer, so that a later send can succeed.
    explicit Fixture(const Json& failures = Json::object())
        : RavexFixture(failures, Json::object(), {QStringLiteral("ravex_trip.sql")})
    {
        // This must come before the next line, which already dereferences session.
        startSession();
        session->vSequencialRomaneio = 970;
    }
    // Runs one operation on trip 970 and makes its pane lines and requests the ones the assertions
    // look at. The pane is emptied, but the simulator's request log is not: only the starting mark
    // moves, so lastBody() can still reach earlier runs.
    bool run(const QString& action)
    {
        pane.lines.clear();
        // The mark is taken before the operation starts. If two runs logged 14 and 5 requests, the
        // second would start at index 14 and tripRequests() would look at the last 5 only.
        m_seen = sim.requests().size();
        return runOperation(*session, action, 970);
    }
    // The requests of the last run to the invoiced trip's paths, as "METHOD path".
    QStringList tripRequests()
    {
        QStringList found;
        const QList<Json> all = sim.requests();
        for (qsizetype i = m_seen; i < all.size(); ++i) {
            const std::string path = all[i]["path"];
            // Searching backwards from position 0 can match only at the start of the path, so this
            // is a prefix test. Requests to other Ravex paths are left out of the result.
            if (path.rfind("/ravex/api/viagemfaturada", 0) == 0)
                found << QString::fromStdString(all[i]["method"].get<std::string>() + " " + path);
        }
        return found;
    }
    // Finds the latest request whose path ends in pathEnd, over all runs of this Fixture, and
    // parses its body. Without a match it returns a null Json, on which contains() is false and
    // reading a key through a const object throws.
    Json lastBody(const std::string& pathEnd)
    {
        const QList<Json> all = sim.requests();
        for (auto request = all.crbegin(); request != all.crend(); ++request) {
            const std::string path = (*request)["path"];
            // The length test comes first because the sizes are unsigned: for a path shorter than
            // pathEnd the subtraction would wrap round and compare() would throw.
            // "/viagemfaturada" matches the trip's own path but not
            // ".../viagemfaturada/VF-1/entrega".
            if (path.size() >= pathEnd.size() &&
                path.compare(path.size() - pathEnd.size(), pathEnd.size(), pathEnd) == 0)
                return Json::parse((*request)["body"].get<std::string>());
        }
        return {};
    }
    // Every Ravex id of the trip: trip; deliveries; invoices; items.
    QString ids()
    {
        // concat_ws skips NULL arguments, so a trip without an id leaves no empty first field: the
        // text then starts at "7001=-". Missing ids of the other rows show as "-". Only the orders
        // are filtered by trip; the other subqueries read whole tables, so the test data must hold
        // this one trip. The query goes through testDb, which still answers after the session
        // behind db has been ended.
        return testDb
            .value(QStringLiteral(
                "SELECT concat_ws(';', (SELECT id_viagem_monitoramento FROM valto_ven.romaneio),\n"
                "  (SELECT string_agg(sequencial_pedido || '=' || coalesce(id_entrega_monitoramento, '-'), ',' "
                "ORDER BY sequencial_pedido) FROM valto_ven.pedido WHERE sequencial_romaneio = 970),\n"
                "  (SELECT string_agg(numero || '=' || coalesce(id_integracao_monitoramento, '-'), ',' ORDER BY "
                "numero) FROM valto_nfe.nota_fiscal),\n"
                "  (SELECT string_agg(id_item_nota || '=' || coalesce(id_integracao_monitoramento, '-'), ',' ORDER "
                "BY id_item_nota) FROM valto_nfe.item_nota))"))
            .toString();
    }

private:
    // Index in the simulator's log of the first request of the last run; 0 before any run, which
    // covers the whole log.
    qsizetype m_seen = 0;
};

// The ids after one complete send, in the layout of ids(). The numbers follow the order of
// registration: items 921 and 922 belong to invoice 2501 and get IN-1 and IN-2, and 923 of invoice
// 2502 gets IN-3.
const QString sentIds = QStringLiteral("VF-1;7001=EN-1,7030=EN-2;2501=NF-1,2502=NF-2;921=IN-1,922=IN-2,923=IN-3");

} // namespace

// Qt Test runs each private slot as a test, and a slot named with the suffix _data supplies the
// rows for the slot without it. Q_OBJECT in a .cpp file needs the .moc include at the end. There
// is no shared init or cleanup, since all state lives in each test's Fixture.
class TestRavexInvoicedTrip : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void send();
    void secondSend_data();
    void secondSend();
    void cancel();
    void aCancelledTripIsNotTakenBack();
    void twoOrdersOfOneCustomerGetADeliveryEach();
    void cancelFails_data();
    void cancelFails();
    void nothingRegistered_data();
    void nothingRegistered();
    void stoppedAndTakenUp_data();
    void stoppedAndTakenUp();
    void registeredRowGone();
    void connectionLostWhileRegistering();
    void aDeliveryIsTakenBackOnlyWhenItCanBeNoOtherOrders_data();
    void aDeliveryIsTakenBackOnlyWhenItCanBeNoOtherOrders();
    void aCancelledTripInAnyFormIsNotTakenBack_data();
    void aCancelledTripInAnyFormIsNotTakenBack();
    void theTripsEstimatesFollowTheServerClock();
};

// Everything registered once, in the order Ravex needs it, each id on its own row; each invoice under the
// delivery of its own order.
void TestRavexInvoicedTrip::send()
{
    Fixture f;
    QVERIFY(f.run(enviaAction));
    // The full list fixes the order as well as the wording. Parents come first because their ids
    // are part of the children's paths: both deliveries precede the invoices, and each invoice
    // precedes its items. The "não encontrada" notes show that trip and deliveries are looked up
    // before they are registered.
    QCOMPARE(f.pane.lines,
             (QStringList{"progress: Localizando Viagem Faturada",
                          "note: Viagem Faturada não encontrada",
                          "progress: Enviando Viagem Faturada",
                          "success: Viagem Faturada enviada com sucesso",
                          "progress: Localizando Entrega: 7001",
                          "note: Entrega não encontrada",
                          "progress: Enviando Entrega",
                          "progress: Entrega do pedido: 7001",
                          "success: Entrega enviada com sucesso",
                          "progress: Localizando Entrega: 7030",
                          "note: Entrega não encontrada",
                          "progress: Enviando Entrega",
                          "progress: Entrega do pedido: 7030",
                          "success: Entrega enviada com sucesso",
                          "progress: Enviando Notas Fiscais",
                          "progress: Nota Fiscal Documento: 2501 Série: 1",
                          "success: Nota Fiscal enviada com sucesso",
                          "progress: Enviando Itens da Nota Fiscal",
                          "progress: Item Nota Fiscal: 921",
                          "success: Itens da Nota Fiscal enviado com sucesso...",
                          "progress: Item Nota Fiscal: 922",
                          "success: Itens da Nota Fiscal enviado com sucesso...",
                          "progress: Nota Fiscal Documento: 2502 Série: 1",
                          "success: Nota Fiscal enviada com sucesso",
                          "progress: Enviando Itens da Nota Fiscal",
                          "progress: Item Nota Fiscal: 923",
                          "success: Itens da Nota Fiscal enviado com sucesso...",
                          "success: Notas Fiscal Concluída"}));
    QCOMPARE(f.ids(), sentIds);
    // The filter also keeps the item requests, as their paths contain "/notafiscal/". The exact
    // list therefore proves five requests and no more, each under the right delivery and invoice.
    QCOMPARE(f.tripRequests().filter(QStringLiteral("/notafiscal")),
             (QStringList{"POST /ravex/api/viagemfaturada/VF-1/entrega/EN-1/notafiscal",
                          "POST /ravex/api/viagemfaturada/VF-1/entrega/EN-1/notafiscal/NF-1/item",
                          "POST /ravex/api/viagemfaturada/VF-1/entrega/EN-1/notafiscal/NF-1/item",
                          "POST /ravex/api/viagemfaturada/VF-1/entrega/EN-2/notafiscal",
                          "POST /ravex/api/viagemfaturada/VF-1/entrega/EN-2/notafiscal/NF-2/item"}));

    const Json trip = f.lastBody("/viagemfaturada");
    QCOMPARE(trip["identificador"], Json("970"));
    // Weights, values and distances travel as JSON strings. The comparison is type-strict, so a
    // numeric 10 would fail here, just as the string "0" would fail for cubagem and gerenteId
    // below.
    QCOMPARE(trip["pesoBrutoTotal"], Json("10"));
    QCOMPARE(trip["valor"], Json("52.5"));
    QCOMPARE(trip["kmEstimado"], Json("123.45"));
    QCOMPARE(trip["quantidadeCaixas"], Json("7"));
    QCOMPARE(trip["embarcadorId"], Json("EMB-1"));
    QCOMPARE(trip["unidadeId"], Json("UN-1"));
    QCOMPARE(trip["transportadoraId"], Json("TR-9"));
    QCOMPARE(trip["veiculoId"], Json("VE-60"));
    QCOMPARE(trip["possuiOrdemEspecial"], Json(false));
    QCOMPARE(trip["computarIndicador"], Json(true));
    // The value depends on the clock, so only its shape is checked here: UTC with exactly three
    // digits of milliseconds. theTripsEstimatesFollowTheServerClock() checks the time itself.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                .match(QString::fromStdString(trip["estimativaInicio"]))
                .hasMatch());
    // The invoice without CTe carries none of its keys.
    const Json withoutCte = f.lastBody("/EN-2/notafiscal");
    // These checks would also hold for an empty result; the comparison that follows shows that the
    // request was really found.
    QVERIFY(!withoutCte.contains("numeroCte") && !withoutCte.contains("dataEmissaoCte") &&
            !withoutCte.contains("valorCte"));
    // The field carries the Ravex id of the delivery, not the order number 7030.
    QCOMPARE(withoutCte["numeroPedido"], Json("EN-2"));
    const Json withCte = f.lastBody("/EN-1/notafiscal");
    QCOMPARE(withCte["numeroCte"], Json("4001"));
    QCOMPARE(withCte["dataEmissaoCte"], Json("2026-12-14T10:00:00.000Z"));
    QCOMPARE(withCte["valorCte"], Json("55.5"));
    QCOMPARE(withCte["cubagem"], Json(0));
    QCOMPARE(withCte["gerenteId"], Json(0));
    // NF-2 has a single item, 923, so the latest matching request is the one meant. For NF-1 the
    // same search would give 922, the second of its two items.
    const Json item = f.lastBody("/NF-2/item");
    QCOMPARE(item["pesoBruto"], Json("2.5"));
    QCOMPARE(item["produtoId"], Json("PD-11"));
    // A missing validity date is expected as an explicit null, unlike the CTe keys, which are left
    // out.
    QCOMPARE(item["validoAte"], Json(nullptr));
    // Both deliveries were posted to this path; the latest is that of order 7030, at reference
    // point PR-101.
    const Json delivery = f.lastBody("/VF-1/entrega");
    QCOMPARE(delivery["cidade"], Json("Niterói/RJ"));
    QCOMPARE(delivery["pontoReferenciaId"], Json("PR-101"));
}

void TestRavexInvoicedTrip::secondSend_data()
{
    QTest::addColumn<QString>("lost"); // ids this database lost after Ravex registered them
    QTest::newRow("complete send") << QString();
    // Order 7030 is the only one at its customer's point, so its delivery can be recognised
    // without doubt and EN-2 is taken back.
    QTest::newRow("trip and delivery ids lost")
        << "UPDATE valto_ven.romaneio SET id_viagem_monitoramento = NULL; "
           "UPDATE valto_ven.pedido SET id_entrega_monitoramento = NULL WHERE sequencial_pedido = 7030";
}

// A second "Envia" registers nothing: what is integrated is noted (ids Ravex still has are taken back).
void TestRavexInvoicedTrip::secondSend()
{
    QFETCH(QString, lost);
    Fixture f;
    QVERIFY(f.run(enviaAction));
    // Skipping empty parts makes the first row, with its empty text, run no statement at all.
    for (const QString& statement : lost.split(';', Qt::SkipEmptyParts))
        f.db.run(statement);
    QVERIFY(f.run(enviaAction));
    // run() has moved the mark, so the POSTs of the first send don't count here.
    QVERIFY2(f.tripRequests().filter(QStringLiteral("POST")).isEmpty(), qPrintable(f.tripRequests().join('\n')));
    // One note for the trip, two for deliveries, two for invoices and three for items, the same in
    // both data rows. A "não encontrada" note would also pass the filter and break the comparison,
    // so the list proves that no lookup came back empty.
    QCOMPARE(f.pane.lines.filter(QStringLiteral("note:")),
             (QStringList{"note: Viagem já está integrado com Ravex",
                          "note: Entrega do pedido: 7001 já está integrado com Ravex",
                          "note: Entrega do pedido: 7030 já está integrado com Ravex",
                          "note: Nota Fiscal Documento: 2501 Série: 1 já está integrado com Ravex",
                          "note: Item Nota Fiscal: 921 já está integrado com Ravex",
                          "note: Item Nota Fiscal: 922 já está integrado com Ravex",
                          "note: Nota Fiscal Documento: 2502 Série: 1 já está integrado com Ravex",
                          "note: Item Nota Fiscal: 923 já está integrado com Ravex"}));
    QCOMPARE(f.pane.lines.last(), QStringLiteral("success: Notas Fiscal Concluída"));
    QCOMPARE(f.ids(), sentIds);
}

// Ravex still finds a trip it cancelled: the next "Envia" registers a new one instead of taking that back.
void TestRavexInvoicedTrip::aCancelledTripIsNotTakenBack()
{
    Fixture f;
    QVERIFY(f.run(enviaAction));
    QVERIFY(f.run(cancelaAction));
    QVERIFY(f.run(enviaAction));
    // Only the third run is looked at, so this POST cannot be the one from the first send.
    QVERIFY2(f.tripRequests().contains(QStringLiteral("POST /ravex/api/viagemfaturada")),
             qPrintable(f.tripRequests().join('\n')));
    QVERIFY2(f.ids().startsWith(QStringLiteral("VF-2;")), qPrintable(f.ids()));
}

// The delivery lookup goes by the customer: the second order of one customer gets a delivery of its own,
// and each invoice goes under its own order's delivery.
void TestRavexInvoicedTrip::twoOrdersOfOneCustomerGetADeliveryEach()
{
    Fixture f;
    // Order and outgoing note change customer together, so that the two still agree when the
    // invoices are matched to the orders.
    f.db.run(QStringLiteral("UPDATE valto_ven.pedido SET codigo_cliente = 100 WHERE sequencial_pedido = 7030"));
    f.db.run(QStringLiteral("UPDATE valto_mat.nota_saida SET codigo_cliente = 100 WHERE sequencial_nota_saida = 812"));
    QVERIFY(f.run(enviaAction));
    // The ids equal those of an ordinary send. If the delivery found for customer 100 were simply
    // reused, order 7030 would show EN-1 instead of EN-2.
    QCOMPARE(f.ids(), sentIds);
    QVERIFY2(f.tripRequests().contains(QStringLiteral("POST /ravex/api/viagemfaturada/VF-1/entrega/EN-2/notafiscal")),
             qPrintable(f.tripRequests().join('\n')));
}

// The cancellation clears every id at once, so the next "Envia" registers everything again.
void TestRavexInvoicedTrip::cancel()
{
    Fixture f;
    QVERIFY(f.run(enviaAction));
    QVERIFY(f.run(cancelaAction));
    // One request cancels the whole trip; deliveries, invoices and items get none of their own,
    // although their ids are cleared here too.
    QCOMPARE(f.tripRequests(), QStringList{"PUT /ravex/api/viagemfaturada/VF-1/cancelar"});
    QCOMPARE(f.lastBody("/cancelar"), Json({{"motivoId", 20020}}));
    QCOMPARE(f.pane.lines.last(), QStringLiteral("success: Viagem Faturada cancelada com sucesso"));
    QCOMPARE(f.ids(), QStringLiteral("7001=-,7030=-;2501=-,2502=-;921=-,922=-,923=-"));
    // With the trip id gone, the operation reports failure and sends nothing to Ravex.
    QVERIFY(!f.run(cancelaAction)); // nothing left to cancel
    QVERIFY(f.tripRequests().isEmpty());
    QVERIFY(f.run(resolveAction)); // Ravex's trips have nothing to resolve
    QVERIFY(f.tripRequests().isEmpty() && f.pane.lines.isEmpty());
    QVERIFY(f.run(enviaAction));
    // The filter keeps the notes about records already integrated. None may appear, as every
    // record has to be registered anew.
    QCOMPARE(f.pane.lines.filter(QStringLiteral("note:")).filter(QStringLiteral("integrado")), QStringList());
    QVERIFY(f.ids().startsWith(QStringLiteral("VF-2;")));
}

void TestRavexInvoicedTrip::cancelFails_data()
{
    QTest::addColumn<Json>("failure");
    QTest::addColumn<QString>("line");
    // The pane shows Ravex's body unchanged after "failure: ", so the expected line repeats it.
    QTest::newRow("refused") << Json{{"status", 400}, {"body", R"({"success":false,"message":"Viagem em rota"})"}}
                             << R"(failure: {"success":false,"message":"Viagem em rota"})";
    // Status 0 makes the simulator give no answer. The run then ends with a progress line rather
    // than a failure line.
    QTest::newRow("no answer") << Json{{"status", 0}} << "progress: Operação abortada.";
}

// A cancellation Ravex refuses or never answers keeps every id: the trip is still registered there.
void TestRavexInvoicedTrip::cancelFails()
{
    QFETCH(Json, failure);
    QFETCH(QString, line);
    // The failure is tied to the cancellation step alone, so the send before it still succeeds and
    // there are ids to keep.
    Fixture f(Json{{"cancelar-viagem", failure}});
    QVERIFY(f.run(enviaAction));
    QVERIFY(!f.run(cancelaAction));
    QCOMPARE(f.pane.lines.last(), line);
    QCOMPARE(f.ids(), sentIds);
}

void TestRavexInvoicedTrip::nothingRegistered_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<Json>("failures");
    QTest::addColumn<QString>("line");

    const QString notInvoiced =
        QStringLiteral("failure: Atenção, o romaneio 970 não é uma viagem faturada a enviar "
                       "(cancelado, de transbordo ou com nota de devolução): nada foi enviado.");
    // Note 812 belongs to order 7030 only, yet its return keeps the whole trip from being sent,
    // order 7001 included.
    QTest::newRow("return note") << "INSERT INTO valto_mat.nota_devolucao (sequencial_nota_devolucao, "
                                    "sequencial_nota_saida) VALUES (1, 812)"
                                 << Json::object() << notInvoiced;
    QTest::newRow("transshipment") << "UPDATE valto_ven.romaneio SET possui_romaneio_transbordo = 1" << Json::object()
                                   << notInvoiced;
    QTest::newRow("cancelled trip") << "UPDATE valto_ven.romaneio SET situacao = 'C'" << Json::object() << notInvoiced;
    // A lookup that fails must not be read as "not found": that would register a second trip if
    // Ravex already had this one.
    QTest::newRow("trip lookup fails")
        << "" << Json{{"localizar-viagem", {{"status", 503}, {"body", "fora"}}}}
        << "failure: Atenção! Falha no Localiza Viagem Faturada - fora, verifique no console de integração";
    QTest::newRow("trip registration not in the console")
        << "DELETE FROM valto_mat.integracao_recurso WHERE nome_recurso = 'enviarViagemFaturada'" << Json::object()
        << "failure: Atenção, recurso enviarViagemFaturada não parametrizado na API 1, verifique no console de "
           "Integração.";
}

// A trip that is no invoiced trip to send, or whose first steps fail, registers nothing at Ravex.
void TestRavexInvoicedTrip::nothingRegistered()
{
    QFETCH(QString, change);
    QFETCH(Json, failures);
    QFETCH(QString, line);
    Fixture f(failures);
    // The change is made after the session has started and before the send, so the send has to
    // read the trip's current state.
    if (!change.isEmpty())
        f.db.run(change);
    QVERIFY(!f.run(enviaAction));
    QCOMPARE(f.pane.lines.last(), line);
    // Only POSTs are ruled out, since a lookup may well have been made before the send stopped.
    QVERIFY(f.tripRequests().filter(QStringLiteral("POST")).isEmpty());
    QCOMPARE(f.ids(), QStringLiteral("7001=-,7030=-;2501=-,2502=-;921=-,922=-,923=-"));
}

void TestRavexInvoicedTrip::stoppedAndTakenUp_data()
{
    QTest::addColumn<Json>("failures");
    QTest::addColumn<QString>("line"); // the line that ends the first send
    QTest::addColumn<QString>("idsAfter");
    QTest::addColumn<int>("invoicesLeft"); // posted by the next send

    // PR-101 is the point of order 7030, so 7001 already has EN-1 when the send stops. Invoices
    // come after all deliveries, so none was posted and the next send owes both.
    QTest::newRow("delivery refused")
        << Json{{"entrega:PR-101",
                 {{"status", 400}, {"body", R"({"success":false,"message":"Ponto inválido"})"}, {"times", 1}}}}
        << "failure: Atenção, a entrega do pedido 7030 não foi integrada com Ravex; "
           "envio interrompido."
        << "VF-1;7001=EN-1,7030=-;2501=-,2502=-;921=-,922=-,923=-" << 2;
    // HTTP 200 is not enough: "success": false in the body counts as a refusal. Invoice 2501 was
    // registered before its first item failed and keeps NF-1, so only 2502 is left to post.
    QTest::newRow("item refused")
        << Json{{"nota-fiscal-item",
                 {{"status", 200}, {"body", R"({"success":false,"message":"Produto inválido"})"}, {"times", 1}}}}
        << R"(failure: {"success":false,"message":"Produto inválido"})"
        << "VF-1;7001=EN-1,7030=EN-2;2501=NF-1,2502=-;921=-,922=-,923=-" << 1;
    // A success without an id also stops the send, because there is nothing to store on the
    // order's row and no path for its invoices.
    QTest::newRow("delivery answered without id")
        << Json{{"entrega:PR-101", {{"status", 200}, {"body", R"({"success":true})"}, {"times", 1}}}}
        << R"(failure: Atenção! Falha no Envio de Entrega - {"success":true} A Ravex não informou o id do registro )"
           R"(7030., verique no console de integração)"
        << "VF-1;7001=EN-1,7030=-;2501=-,2502=-;921=-,922=-,923=-" << 2;
    // By the time 2502 fails, 2501 and its items 921 and 922 are complete, so one invoice remains.
    QTest::newRow("invoice call fails") << Json{{"nota-fiscal:2502", {{"status", 503}, {"body", "fora"}, {"times", 1}}}}
                                        << "progress: Operação abortada."
                                        << "VF-1;7001=EN-1,7030=EN-2;2501=NF-1,2502=-;921=IN-1,922=IN-2,923=-" << 1;
}

// A send stopped part-way keeps what was registered; the next one registers only what is missing, each
// invoice once.
void TestRavexInvoicedTrip::stoppedAndTakenUp()
{
    QFETCH(Json, failures);
    QFETCH(QString, line);
    QFETCH(QString, idsAfter);
    QFETCH(int, invoicesLeft);
    Fixture f(failures);
    QVERIFY(!f.run(enviaAction));
    QCOMPARE(f.pane.lines.last(), line);
    QVERIFY(f.pane.lines.filter(QStringLiteral("já está integrado")).isEmpty());
    QCOMPARE(f.ids(), idsAfter);
    QVERIFY(f.run(enviaAction));
    // The pattern is anchored at the end so that item requests, whose paths end in "/item", are
    // not counted as invoices.
    QCOMPARE(f.tripRequests()
                 .filter(QStringLiteral("POST"))
                 .filter(QRegularExpression(QStringLiteral("/notafiscal$")))
                 .size(),
             invoicesLeft);
    // section(';', 1) drops the trip's field and compares deliveries, invoices and items with
    // those of an uninterrupted send.
    QCOMPARE(f.ids().section(';', 1), sentIds.section(';', 1));
    // The first send's failure stays logged as pending until this send resolved it.
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_log WHERE resolve_integracao = 1"))
                 .toInt(),
             0);
}

// An invoice deleted while Ravex registered it: the id has no row to go to, so the call is a failure (logged
// as pending), not a registration that silently goes nowhere.
void TestRavexInvoicedTrip::registeredRowGone()
{
    Fixture f;
    // The pane calls onLine while the send is running. This line appears just before the invoice
    // is posted, so the row is gone when the answer arrives with NF-2.
    f.pane.onLine = [&f](const QString& line) {
        if (line == QStringLiteral("progress: Nota Fiscal Documento: 2502 Série: 1")) {
            // The items go first because they refer to the invoice. 912 is the key of the row that
            // carries invoice number 2502.
            f.db.run(QStringLiteral("DELETE FROM valto_nfe.item_nota WHERE id_nota_fiscal = 912"));
            f.db.run(QStringLiteral("DELETE FROM valto_nfe.nota_fiscal WHERE id_nota_fiscal = 912"));
        }
    };
    QVERIFY2(!f.run(enviaAction), qPrintable(f.pane.lines.join('\n')));
    QVERIFY2(f.pane.lines.filter(QStringLiteral("O registro 912 não existe mais; o id NF-2 da Ravex não foi gravado"))
                     .size() == 1,
             qPrintable(f.pane.lines.join('\n')));
    QCOMPARE(f.pane.lines.last(), QStringLiteral("progress: Operação abortada."));
    // The highest id_integracao_log is the latest entry, here the one of the failed invoice.
    QCOMPARE(f.db.value(QStringLiteral("SELECT identificador || '|' || situacao FROM valto_mat.integracao_log "
                                       "ORDER BY id_integracao_log DESC LIMIT 1"))
                 .toString(),
             QStringLiteral("Envio de Nota Fiscal Pendente INCLUSÃO|Integração Pendente (Cliente)"));
}

// The database session ends while Ravex registers a delivery, so its id cannot be written. The next send, from
// a new session, takes the id back from Ravex instead of registering the delivery twice.
void TestRavexInvoicedTrip::connectionLostWhileRegistering()
{
    Fixture f;
    // The process id has to be read through f.db itself, since it identifies the session that is
    // to be ended.
    const int pid = f.db.value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    // The ending is done from a second session, as the first is busy with the send at that moment.
    const QSqlDatabase other = f.testDb.openSession(QStringLiteral("terminator"));
    f.pane.onLine = [&](const QString& line) {
        // The line is written before the delivery is posted, so Ravex still registers EN-2 while
        // the write to the order's row finds no session.
        if (line == QStringLiteral("progress: Entrega do pedido: 7030"))
            QSqlQuery(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid), other);
    };
    bool done = true;
    // Both outcomes count as not done: the send may return false, or throw when even the log entry
    // cannot be written.
    try {
        done = f.run(enviaAction);
    } catch (const std::exception&) {
        done = false; // the failure could not be logged either: the session is gone
    }
    QVERIFY(!done);
    QCOMPARE(f.ids(), QStringLiteral("VF-1;7001=EN-1,7030=-;2501=-,2502=-;921=-,922=-,923=-"));

    // The new session uses the same pane, so the handler is removed to keep it from acting on the
    // second send.
    f.pane.onLine = nullptr;
    Database again;
    again.attach(f.testDb.openSession(QStringLiteral("again")));
    // Fixture::run() is bound to the session whose connection has ended, so a new one is built by
    // hand over the same transport and pane. It is declared after the database it uses and is
    // therefore destroyed before it.
    MonitoringSession session(again, f.transport, f.pane);
    session.vCodigoEmpresa = 1;
    session.FormShow();
    session.vSequencialRomaneio = 970;
    QVERIFY(runOperation(session, enviaAction, 970));
    QCOMPARE(f.ids(), sentIds);
    int deliveriesPosted = 0;
    // This counts over both sends: one POST for EN-1 and one for EN-2. A third would mean that the
    // second send registered order 7030 again.
    for (const Json& request : f.sim.requests())
        deliveriesPosted += request["method"] == "POST" && request["path"] == "/ravex/api/viagemfaturada/VF-1/entrega";
    QCOMPARE(deliveriesPosted, 2);
}

// Ravex finds a delivery by the customer's reference point alone: a found delivery becomes an order's only
// when the trip holds no other order there and no other order holds its id; otherwise the order's own
// delivery is registered.
void TestRavexInvoicedTrip::aDeliveryIsTakenBackOnlyWhenItCanBeNoOtherOrders_data()
{
    QTest::addColumn<QString>("beforeTheSecondSend");
    QTest::addColumn<QString>("idsAfter");
    // Run after the first send, this moves order 7030 to the point of order 7001, while EN-2 stays
    // registered at 7030's former point, PR-101.
    const QString sameCustomer =
        QStringLiteral("UPDATE valto_ven.pedido SET codigo_cliente = 100 WHERE sequencial_pedido = 7030;"
                       "UPDATE valto_mat.nota_saida SET codigo_cliente = 100 WHERE sequencial_nota_saida = 812;");
    const QString lost7030 =
        QStringLiteral("UPDATE valto_ven.pedido SET id_entrega_monitoramento = NULL WHERE sequencial_pedido = 7030;");
    // Swapping the loading order changes which order is handled first. A lookup at the shared
    // point may find EN-1, which 7001 holds, so 7030 gets a new delivery, EN-3.
    QTest::newRow("reordered: the other order's delivery at the new place is not taken")
        << sameCustomer + lost7030 +
               "UPDATE valto_ven.pedido SET ordem_carregamento = CASE sequencial_pedido WHEN 7030 THEN 2 ELSE 1 END "
               "WHERE sequencial_pedido IN (7001, 7030)"
        << "VF-1;7001=EN-1,7030=EN-3";
    QTest::newRow("two orders of one customer, one id lost: registered again")
        << sameCustomer + lost7030 << "VF-1;7001=EN-1,7030=EN-3";
    // Without the change of customer, 7030 is alone at PR-101 and no other order holds EN-2, so
    // both conditions for taking it back are met.
    QTest::newRow("the only order at its point, its id lost: taken back") << lost7030 << "VF-1;7001=EN-1,7030=EN-2";
}

void TestRavexInvoicedTrip::aDeliveryIsTakenBackOnlyWhenItCanBeNoOtherOrders()
{
    QFETCH(QString, beforeTheSecondSend);
    QFETCH(QString, idsAfter);
    Fixture f;
    QVERIFY(f.run(enviaAction));
    QCOMPARE(f.ids(), sentIds);
    f.db.run(beforeTheSecondSend);
    QVERIFY2(f.run(enviaAction), qPrintable(f.pane.lines.join('\n')));
    // The added ';' closes the field, so that EN-3 could not match a longer id such as EN-30.
    QVERIFY2(f.ids().startsWith(idsAfter + ';'), qPrintable(f.ids()));
}

// However Ravex writes a trip's cancelled state, a cancelled trip is never taken as this one's.
void TestRavexInvoicedTrip::aCancelledTripInAnyFormIsNotTakenBack_data()
{
    QTest::addColumn<QString>("state");
    // The forms differ in case, in gender and in length, down to the single letter, so a
    // comparison with one fixed word would not pass all rows.
    for (const char* state : {"Cancelada", "CANCELADA", "cancelado", "C", "c"})
        QTest::newRow(state) << QString::fromLatin1(state);
}

void TestRavexInvoicedTrip::aCancelledTripInAnyFormIsNotTakenBack()
{
    QFETCH(QString, state);
    // For "C" this gives {"success":true,"data":{"id":"VF-9","situacao":"C"}}. VF-9 is not an id
    // the simulator would hand out here, so it would show up in ids() if the cancelled trip were
    // taken.
    const std::string found = R"({"success":true,"data":{"id":"VF-9","situacao":")" + state.toStdString() + R"("}})";
    Fixture f(Json{{"localizar-viagem", {{"status", 200}, {"body", found}}}});
    QVERIFY2(f.run(enviaAction), qPrintable(f.pane.lines.join('\n')));
    QVERIFY(f.tripRequests().contains(QStringLiteral("POST /ravex/api/viagemfaturada")));
    QVERIFY2(f.ids().startsWith(QStringLiteral("VF-1;")), qPrintable(f.ids()));
}

// The trip's estimates are the server clock's, not the database's own.
void TestRavexInvoicedTrip::theTripsEstimatesFollowTheServerClock()
{
    Fixture f;
    // Two days back is 172800 seconds, far beyond the 60 allowed below, so an estimate taken from
    // the database's own clock would fail clearly.
    f.testDb.setServerClockOffset(-2 * 86400);
    // The time is read before the send, so the estimate may lie a little later; the tolerance
    // covers the duration of the run.
    const QDateTime server = f.db.DataHoraServidor();
    QVERIFY(f.run(enviaAction));
    const Json trip = f.lastBody("/viagemfaturada");
    // The trailing Z makes this a UTC time, and secsTo() allows for time zones, so the server time
    // may be a local one.
    const QDateTime start =
        QDateTime::fromString(QString::fromStdString(trip["estimativaInicio"].get<std::string>()), Qt::ISODateWithMs);
    QVERIFY2(qAbs(start.secsTo(server)) < 60,
             qPrintable(start.toString(Qt::ISODate) + " " + server.toString(Qt::ISODate)));
}

// The guiless main creates a QCoreApplication, so the test has an event loop but needs no display.
QTEST_GUILESS_MAIN(TestRavexInvoicedTrip)
#include "tst_ravex_invoiced_trip.moc"
