// "&Processar Retorno" with Ravex 2.0 against routing-sim: the period from the last complete run, routes
// stored one transaction each, refused orders, an unknown plate, a lost connection between two routes, a
// route already stored; and the route cancellation.

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring/core/ravex_routes.h"
#include "monitoring_support.h"
#include "net/http_transport.h"
#include "shell/core/database.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QSqlQuery>
#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using namespace routing::test;
using Json = nlohmann::ordered_json;

namespace {

// Handed to the session as its clock, so the end of a period and the pointer after a run are fixed
// texts that do not depend on the day the tests run.
const QDateTime now(QDate(2026, 12, 15), QTime(10, 0));

// Builds a route the way the service answers it: the distance in metres, the plate inside the
// vehicle, and each order wrapped in an item.
Json route(const char* id, const char* plate, int metres, std::initializer_list<Json> orders)
{
    // Started as an array so that a route without orders would carry an empty list and not null.
    Json items = Json::array();
    for (const auto& order : orders)
        items.push_back({{"pedido", order}});
    return {{"id", id}, {"distanciaAjustadaemMetros", metres}, {"veiculo", {{"Placa", plate}}}, {"itens", items}};
}

// The loading order is taken as Json so that a test can pass nullptr for a null in the answer.
Json order(qint64 number, const Json& loadingOrder)
{
    return {{"numero", number}, {"ordemCarregamento", loadingOrder}};
}

struct Fixture : RavexFixture {
    // The routes become a simulator setting and the failures its faked answers; routes.sql adds
    // the records these tests need.
    explicit Fixture(const Json& routes, const Json& failures = Json::object())
        : RavexFixture(failures, Json{{"routes", routes}}, {QStringLiteral("routes.sql")})
    {
        // Gives a run a known start. A test may still change it afterwards, because the pointer is
        // read when the operation runs and not when the session starts.
        setPointer(QStringLiteral("14/12/2026 08:00:00"));
        startSession([] { return now; });
    }
    // The pointer is kept as text in the form dd/MM/yyyy hh:mm:ss; the tests read it back in the
    // same form.
    void setPointer(const QString& pointer)
    {
        db.run(QStringLiteral("UPDATE valto_mat.integracao_recurso SET ponteiro_integracao = :p "
                              "WHERE nome_recurso = 'obterRotas'"),
               {{QStringLiteral("p"), pointer}});
    }
    QString pointer()
    {
        return db
            .value(QStringLiteral(
                "SELECT ponteiro_integracao FROM valto_mat.integracao_recurso WHERE nome_recurso = 'obterRotas'"))
            .toString();
    }
    // The key is 0 because the search covers a period and no single record.
    bool processaRetorno() { return runOperation(*session, processaRetornoAction, 0); }
    // Returns the first column only, so queries with several values join them into one text.
    QStringList rows(const QString& sql)
    {
        Rows query = db.run(sql);
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }
    // Manifest: Ravex id, return, vehicle, km, freight mode; then its orders with plate and loading order.
    QStringList manifests()
    {
        // An order that is not linked back to its manifest vanishes from the list: the CASE
        // without ELSE gives NULL, the concatenation turns NULL with it, and string_agg skips it.
        // The same happens with a NULL plate or loading order. The inner join leaves out manifests
        // that did not come from a return.
        return rows(QStringLiteral(
            "SELECT concat_ws('|', r.id_integracao_ravex, t.nome_arquivo, r.codigo_veiculo, r.km_final, "
            "r.codigo_modalidade_frete, r.frete, (SELECT string_agg(rp.sequencial_pedido || ':' || rp.placa || ':' || "
            "rp.ordem_carregamento || ':' || CASE WHEN p.sequencial_romaneio = r.sequencial_romaneio THEN 'linked' "
            "END, "
            "',' ORDER BY "
            "rp.sequencial_pedido) FROM valto_ven.retorno_roteirizador_pedido rp JOIN valto_ven.pedido p USING "
            "(sequencial_pedido) WHERE rp.id_retorno_roteirizador = r.id_retorno_roteirizador)) "
            "FROM valto_ven.romaneio r JOIN valto_ven.retorno_roteirizador t USING (id_retorno_roteirizador) "
            "ORDER BY r.sequencial_romaneio"));
    }
    QStringList logRows()
    {
        // Rows of the token request are left out, as they depend on the login and not on the
        // routes. The last part is resolve_integracao, which the tests expect to be 1 after a
        // failed call.
        return rows(QStringLiteral("SELECT concat_ws('|', r.nome_recurso, l.identificador, l.resolve_integracao) "
                                   "FROM valto_mat.integracao_log l JOIN valto_mat.integracao_recurso r USING "
                                   "(id_integracao_recurso) WHERE r.nome_recurso <> 'Authenticate' "
                                   "ORDER BY l.id_integracao_log"));
    }
    // The period the routes search asked for: "start end".
    QString routesPeriod() const
    {
        // Returns at the first search found, so after several runs this is still the period of the
        // first one; without a search the text is empty.
        for (const Json& request : sim.requests()) {
            if (request.value("path", "") == "/ravex/api/rota") {
                QStringList values;
                // The simulator records the query as name and value pairs; they are joined again
                // in the order they were sent.
                for (const Json& pair : request.at("query"))
                    values << QString::fromStdString(pair.at(0).get<std::string>() + "=" +
                                                     pair.at(1).get<std::string>());
                return values.join(QLatin1Char('&'));
            }
        }
        return {};
    }
};

} // namespace

class TestRavexRoutes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void period_data();
    void period();
    void noRoutes();
    void anEmptyPointerIsAFirstRun();
    void routesBecomeManifests();
    void unknownPlate();
    void refusedOrderKeepsItsRouteWhole_data();
    void refusedOrderKeepsItsRouteWhole();
    void connectionLostBetweenRoutes();
    void orderNumbers_data();
    void orderNumbers();
    void cancellation_data();
    void cancellation();
};

// The period asked for, and where a complete run leaves the pointer (the next period's start).
void TestRavexRoutes::period_data()
{
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<QString>("next");
    // An empty pointer asks for one day only, 30 to 31 December 1899, but the next period starts
    // at the clock's present time and not at the end of that day.
    QTest::newRow("first run: the zero date's day, then from now") << ""
                                                                   << "1899-12-30T00:00:00.000Z"
                                                                   << "1899-12-31T00:00:00.000Z"
                                                                   << "2026-12-15T10:00:00.000Z";
    // The gap is asked for in one search however many days it spans, and the next period begins
    // where this one ends.
    QTest::newRow("since the last complete run, days ago") << "10/12/2026 23:59:58"
                                                           << "2026-12-10T23:59:58.000Z"
                                                           << "2026-12-15T10:00:00.000Z"
                                                           << "2026-12-15T10:00:00.000Z";
}

void TestRavexRoutes::period()
{
    QFETCH(QString, pointer);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(QString, next);
    // Called without a fixture: the period follows from the pointer text and the given time alone.
    const RavexRouteReturn::Period period = RavexRouteReturn::periodFrom(pointer, now);
    QCOMPARE(RavexRouteReturn::isoText(period.start), start);
    QCOMPARE(RavexRouteReturn::isoText(period.end), end);
    QCOMPARE(RavexRouteReturn::isoText(period.next), next);
}

// The host's empty text is its NULL: an empty pointer is a first run, not a search since year 1.
void TestRavexRoutes::anEmptyPointerIsAFirstRun()
{
    Fixture f(Json::array());
    // In Qt this text is empty but not null, which is the case the test is about.
    f.setPointer(QString(""));
    QVERIFY(f.processaRetorno());
    // Only the start is looked for, since it alone tells a first run from a search with a pointer.
    QVERIFY2(f.routesPeriod().contains(QStringLiteral("1899-12-30T00:00:00.000Z")), qPrintable(f.routesPeriod()));
}

void TestRavexRoutes::noRoutes()
{
    Fixture f(Json::array());
    QVERIFY(f.processaRetorno());
    // Cuts off whatever the login wrote before the search; if the search line is missing, the
    // comparison fails.
    QCOMPARE(f.pane.lines.mid(f.pane.lines.indexOf(QStringLiteral("progress: Localizando Rotas"))),
             (QStringList{QStringLiteral("progress: Localizando Rotas"),
                          QStringLiteral("note: Nenhuma Roteirização Disponível...")}));
    // An answer without routes still counts as a complete run and is logged as one.
    QCOMPARE(f.logRows(), QStringList{QStringLiteral("obterRotas|Rotas finalizada e Concluído INCLUSÃO|0")});
    QVERIFY(f.manifests().isEmpty());
    QCOMPARE(f.routesPeriod(),
             QStringLiteral("pDataInicial=2026-12-14T08:00:00.000Z&pDataFinal=2026-12-15T10:00:00.000Z"));
    // The pointer moves to the end of the period although nothing was stored, so the same span is
    // not searched again.
    QCOMPARE(f.pointer(), QStringLiteral("15/12/2026 10:00:00"));
}

// Two routes, one of a plate the host keeps with a hyphen: each a return and a manifest with its orders
// (a null loading order repeats the one before). A second run asks from the end of the first and skips
// the routes already stored.
void TestRavexRoutes::routesBecomeManifests()
{
    // The null loading order of 7002 takes the 1 of 7001 before it. The plate arrives with a space
    // and must still find the vehicle kept with a hyphen.
    Fixture f(Json::array({route("R-1", "DEF 4G56", 12345, {order(7001, 1), order(7002, nullptr)}),
                           route("R-2", "ABC1D23", 800, {order(7003, 2)})}));
    QVERIFY2(f.processaRetorno(), qPrintable(f.pane.lines.join('\n')));
    // Metres become kilometres with two decimals: 12345 gives 12.35 and 800 gives 0.80. The order
    // rows keep the plate as the answer wrote it, space included.
    QCOMPARE(f.manifests(),
             (QStringList{QStringLiteral("R-1|Retorno Integração RAVEX|62|12.35|2|E|7001:DEF 4G56:1:linked,7002:DEF "
                                         "4G56:1:linked"),
                          QStringLiteral("R-2|Retorno Integração RAVEX|60|0.80|2|E|7003:ABC1D23:2:linked")}));
    QVERIFY(f.pane.lines.contains(QStringLiteral("success: Roteirização id: R-1 concluída...")));
    QVERIFY(f.pane.lines.contains(QStringLiteral("success: Roteirização id: R-2 concluída...")));
    // One row for each order, 7001, 7002 and 7003, not one for each route.
    QCOMPARE(f.logRows().count(QStringLiteral("obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO|0")), 3);
    // The search itself is logged as finished after the rows of its orders.
    QCOMPARE(f.logRows().last(), QStringLiteral("obterRotas|Rotas finalizada e Concluído INCLUSÃO|0"));
    QCOMPARE(f.pointer(), QStringLiteral("15/12/2026 10:00:00"));

    f.pane.lines.clear();
    // Routes that are already stored are no failure: the simulator answers with the same two again
    // and the run still succeeds.
    QVERIFY(f.processaRetorno());
    QVERIFY2(f.pane.lines.filter(QStringLiteral("já importada no romaneio")).size() == 2,
             qPrintable(f.pane.lines.join('\n')));
    // Still two manifests, so the second run created no duplicate.
    QCOMPARE(f.manifests().size(), 2);
}

// The inconsistency keeps the drawn manifest number; nothing else of the route is stored, the run aborts
// and the search's pointer stays, so the next run asks for the same period again.
void TestRavexRoutes::unknownPlate()
{
    Fixture f(Json::array({route("R-9", "ZZZ9Z99", 1000, {order(7001, 1)})}));
    QVERIFY(!f.processaRetorno());
    QVERIFY(f.manifests().isEmpty());
    // The manifest number changes with the sequence, so the query only tells that one was drawn.
    // The order number is 0 because the fault lies with the whole route.
    QCOMPARE(f.rows(QStringLiteral(
                 "SELECT concat_ws('|', descricao_inconsistencia, sequencial_pedido, placa, "
                 "CASE WHEN sequencial_romaneio > 0 THEN 'drawn' END) FROM valto_ven.retorno_roteirizador_inconsis")),
             QStringList{QStringLiteral("Veículo não cadastrado.|0|ZZZ9Z99|drawn")});
    // Only the end matters here: the host's reason, the failure of the search and the abort.
    const QStringList tail = f.pane.lines.mid(f.pane.lines.size() - 3);
    QCOMPARE(tail.at(0),
             QStringLiteral("failure: Atenção! Veículo não cadastrado, verifique no console de integração"));
    // The service's answer stands between the braces; its beginning and end are checked and not
    // its content.
    QVERIFY2(tail.at(1).startsWith(QStringLiteral("failure: Atenção! Falha na Atualização de Rotas - {")) &&
                 tail.at(1).endsWith(QStringLiteral("}, verifique no console de integração")),
             qPrintable(tail.at(1)));
    QCOMPARE(tail.at(2), QStringLiteral("progress: Operação abortada."));
    // No item row appears, since the route failed before its orders were taken up.
    QCOMPARE(f.logRows(), QStringList{QStringLiteral("obterRotas|Atualização de Rotas Pendente INCLUSÃO|1")});
    QCOMPARE(f.pointer(), QStringLiteral("14/12/2026 08:00:00"));
}

void TestRavexRoutes::refusedOrderKeepsItsRouteWhole_data()
{
    QTest::addColumn<qint64>("refused");
    QTest::addColumn<QString>("line");
    // The cast is needed because Qt Test accepts only values of exactly the column's type; a plain
    // int would not match qint64.
    QTest::newRow("another company's") << qint64(7004) << "failure: Pedido não é da empresa corrente";
    QTest::newRow("already in a manifest") << qint64(7006) << "failure: Pedido já está vinculado a um romaneio";
    QTest::newRow("cancelled") << qint64(7005) << "failure: Pedido cancelado";
    // An order that does not exist gets the same line as one of another company.
    QTest::newRow("unknown") << qint64(9999) << "failure: Pedido não é da empresa corrente";
}

// The second order of the first route is refused: that route is stored with its other orders, a pending
// log row records the refusal, and the run stops before the second route (the pointer stays).
void TestRavexRoutes::refusedOrderKeepsItsRouteWhole()
{
    QFETCH(qint64, refused);
    QFETCH(QString, line);
    // The refused order stands between two good ones, so the test shows that the orders after it
    // are still taken.
    Fixture f(Json::array({route("R-1", "ABC1D23", 5000, {order(7001, 1), order(refused, 2), order(7002, 3)}),
                           route("R-2", "ABC1D23", 800, {order(7003, 1)})}));
    QVERIFY(!f.processaRetorno());
    // 7001 and 7002 keep their own loading orders 1 and 3, with no renumbering over the gap. R-2
    // is absent because the run ended before it.
    QCOMPARE(f.manifests(),
             QStringList{QStringLiteral(
                 "R-1|Retorno Integração RAVEX|60|5.00|2|E|7001:ABC1D23:1:linked,7002:ABC1D23:3:linked")});
    QCOMPARE(f.pane.lines.filter(QStringLiteral("failure: ")), QStringList{line});
    // The route is stored, but it must not be announced as concluded with an order missing.
    QVERIFY(!f.pane.lines.contains(QStringLiteral("success: Roteirização id: R-1 concluída...")));
    QCOMPARE(f.logRows(),
             (QStringList{QStringLiteral("obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO|0"),
                          // Ravex answered (200): the refusal is the host's, not a call to repeat.
                          QStringLiteral("obterItensRota|Atualização de Ítens Rotas Pendente INCLUSÃO|0"),
                          QStringLiteral("obterItensRota|Atualização de Ítens Rotas Concluído INCLUSÃO|0")}));
    // The pointer stays, so the next run asks for this period again and can still reach the second
    // route.
    QCOMPARE(f.pointer(), QStringLiteral("14/12/2026 08:00:00"));
    // The order already in manifest 900 must stay there; the refusal may not move it to the new
    // one.
    if (refused == 7006)
        QCOMPARE(f.db.value(QStringLiteral(
                                "SELECT sequencial_romaneio FROM valto_ven.pedido WHERE sequencial_pedido = 7006"))
                     .toInt(),
                 900);
}

// The database session ends while the second route's orders are asked for: the first route stays whole,
// the second leaves nothing.
void TestRavexRoutes::connectionLostBetweenRoutes()
{
    Fixture f(
        Json::array({route("R-1", "ABC1D23", 5000, {order(7001, 1)}), route("R-2", "ABC1D23", 800, {order(7002, 1)})}));
    // The server process behind the session under test, so that exactly this connection can be
    // ended.
    const int pid = f.db.value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
    // A second connection gives the order to terminate, as the first is busy with the run, and it
    // goes on working afterwards.
    const QSqlDatabase other = f.testDb.openSession(QStringLiteral("terminator"));
    int asked = 0;
    // Runs inside the operation, at the moment the line is written. The counter rises only on
    // matching lines, so the connection ends when the orders of the second route are about to be
    // fetched. The captured variables are locals and must outlive the run.
    f.pane.onLine = [&](const QString& line) {
        if (line == QStringLiteral("progress: Localizando Ítens Rotas...") && ++asked == 2)
            QSqlQuery(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid), other);
    };
    // Starts as true so that only a reported failure or an exception can turn it to false.
    bool done = true;
    try {
        done = f.processaRetorno();
    } catch (const std::exception&) {
        done = false; // the failure could not be logged either: the session is gone
    }
    QVERIFY2(!done, qPrintable(f.pane.lines.join('\n')));
    // Read through the test database's own connection, because the session's is gone. Manifests
    // without a Ravex id are left out, as they do not come from this run.
    QCOMPARE(f.testDb
                 .value(QStringLiteral("SELECT string_agg(id_integracao_ravex || ':' || (SELECT "
                                       "string_agg(sequencial_pedido::text, ',') FROM valto_ven.pedido p WHERE "
                                       "p.sequencial_romaneio = r.sequencial_romaneio), ';') FROM valto_ven.romaneio "
                                       "r WHERE id_integracao_ravex IS NOT NULL"))
                 .toString(),
             QStringLiteral("R-1:7001"));
    // One return and, below, one order row: both belong to R-1, so nothing half written remains of
    // R-2.
    QCOMPARE(f.testDb.value(QStringLiteral("SELECT count(*) FROM valto_ven.retorno_roteirizador")).toInt(), 1);
    QCOMPARE(f.testDb.value(QStringLiteral("SELECT count(*) FROM valto_ven.retorno_roteirizador_pedido")).toInt(), 1);
}

// "numero" as JSON numbers whole or written with a fraction of zero, or as its text, is the order; anything
// else is a malformed answer: the route's orders fail, nothing of the route is stored.
void TestRavexRoutes::orderNumbers_data()
{
    QTest::addColumn<QString>("numero"); // as the answer writes it
    QTest::addColumn<bool>("linked");
    QTest::newRow("whole number") << "7001" << true;
    QTest::newRow("number with .0") << "7001.0" << true;
    // The blank in front of the digits is ignored.
    QTest::newRow("text") << "\" 7001\"" << true;
    // A real fraction is refused and not cut down to 7001, which would link an order the answer
    // did not name.
    QTest::newRow("fraction") << "7001.5" << false;
    QTest::newRow("not a number") << "\"A7001\"" << false;
}

void TestRavexRoutes::orderNumbers()
{
    QFETCH(QString, numero);
    QFETCH(bool, linked);
    // Parsed from text so that the kind of JSON value survives: 7001 is an integer, 7001.0 a
    // floating point number and the quoted form a string.
    const Json number = Json::parse(numero.toStdString());
    // The order is written out by hand because order() takes a qint64 and could not carry these
    // forms.
    Fixture f(Json::array({route("R-1", "ABC1D23", 5000, {{{"numero", number}, {"ordemCarregamento", 1}}})}));
    // The flag is also the expected result: a number that cannot be read makes the whole run fail.
    QCOMPARE(f.processaRetorno(), linked);
    QCOMPARE(f.manifests().size(), linked ? 1 : 0);
    if (!linked)
        QVERIFY2(
            f.pane.lines.filter(QStringLiteral("failure: Atenção! Falha na Atualização de Ítens Rotas - ")).size() == 1,
            qPrintable(f.pane.lines.join('\n')));
}

void TestRavexRoutes::cancellation_data()
{
    // The simulator's name of the resource that is to fail, empty when both calls succeed.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("logRows");
    // The pane announces the route first, but the log has the orders' row before the route's, so
    // the route is logged only after the orders were answered.
    QTest::newRow("routes and orders cancelled") << ""
                                                 << QStringList{"progress: Cancelando Rota...",
                                                                "progress: Cancelando Pedidos...",
                                                                "success: Roteirização Cancelada com sucesso..."}
                                                 << QStringList{"cancelarPedido|Roteiro 55 cancelado INCLUSÃO|0",
                                                                "cancelarRota|Roteiro 55 cancelado INCLUSÃO|0"};
    // The route call had succeeded, yet the only row is the one for the orders: an abort leaves no
    // finished row for the route.
    QTest::newRow("orders not cancelled")
        << "cancelar-pedido"
        << QStringList{"progress: Cancelando Rota...",
                       "progress: Cancelando Pedidos...",
                       "failure: Atenção! Falha na Atualização do Veículo - X, verifique no console de integração",
                       "progress: Operação abortada."}
        << QStringList{"cancelarPedido|Cancelamento da Roteirização Pendente INCLUSÃO|1"};
    // The orders are not asked for once the route is refused, so their progress line is missing.
    QTest::newRow("routes not cancelled")
        << "cancelar-rota"
        << QStringList{"progress: Cancelando Rota...",
                       "failure: Atenção! Falha no Cancelamento da Roteirização - X, verifique no console de "
                       "integração",
                       "progress: Operação abortada."}
        << QStringList{"cancelarRota|Cancelamento da Roteirização Pendente INCLUSÃO|1"};
}

void TestRavexRoutes::cancellation()
{
    QFETCH(QString, failure);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, logRows);
    Json failures = Json::object();
    // The failures object stays empty in the first case; an entry under an empty name would be a
    // setting for no resource.
    if (!failure.isEmpty())
        failures[failure.toStdString()] = {{"status", 500}, {"body", "X"}};
    Fixture f(Json::array(), failures);
    // 55 is the key of the route to cancel; it comes back in the identifier of the finished rows.
    QCOMPARE(runOperation(*f.session, cancelaRotaAction, 55), failure.isEmpty());
    QCOMPARE(f.pane.lines.mid(f.pane.lines.indexOf(QStringLiteral("progress: Cancelando Rota..."))), lines);
    QCOMPARE(f.logRows(), logRows);
    // The finished rows must carry the key 55. Rows of a failed cancellation have
    // resolve_integracao 1 and are filtered out, so an empty list is expected there.
    QCOMPARE(f.rows(QStringLiteral("SELECT chave FROM valto_mat.integracao_log l JOIN valto_mat.integracao_recurso r "
                                   "USING (id_integracao_recurso) WHERE r.nome_recurso LIKE 'cancelar%' AND "
                                   "l.resolve_integracao = 0")),
             QStringList(logRows.size() == 2 ? QStringList{"55", "55"} : QStringList()));
}

// As no window is used, the tests run on a QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestRavexRoutes)
#include "tst_ravex_routes.moc"
