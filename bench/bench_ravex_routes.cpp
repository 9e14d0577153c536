// Speed of the Ravex route return against a baseline measured in the same run. Needs a database filled
// by db/generate.sql (bench/run does it), the PG* variables and this build's routing-sim.
//
//   return:   200 routes of 25 unrouted orders each, planned by routing-sim, through the whole operation
//             (token, routes, each route's orders, checks, locks, rows, log rows);
//   HTTP:     the same 201 requests to routing-sim alone, the simulator's share of the return;
//   baseline: the same return, manifest, return-order, order and log rows written by bare set-based
//             statements in one transaction.
// Everything runs inside a transaction that is rolled back, so the database stays as generated.

#include "bench_support.h"
#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "net/http_transport.h"
#include "shell/core/connection.h"
#include "support/scoped_settings.h"
#include "support/sim_runner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace routing;
using Json = nlohmann::ordered_json;

namespace {

QTextStream out(stdout);
// With stopsPerRoute this fixes the sample at 200 x 25 = 5000 orders; onRouteSample starts the
// work only when it got exactly that many, which keeps the indexes in scenario() in range.
constexpr int routes = 200;
constexpr int stopsPerRoute = 25;
const char* const token = "BENCH-TOKEN";

// Keeps the red lines and drops the rest; main prints them joined by slashes when runOperation
// returns false. One pane serves all the timed runs, and nothing clears the list between them.
class SilentPane : public monitoring::ProgressPane {
public:
    void exibirLog(const QString& texto, monitoring::LineColour cor) override
    {
        if (cor == monitoring::LineColour::Red)
            failures << texto;
    }
    QStringList failures;
};

// Builds the data the simulator answers with. It needs at least routes * stopsPerRoute orders and
// at least one plate, since the plate index is a remainder by plates.size().
Json scenario(const QList<qint64>& orders, const QStringList& plates)
{
    Json planned = Json::array();
    for (int route = 0; route < routes; ++route) {
        Json items = Json::array();
        // Orders are taken in consecutive blocks: route 3, stop 4 (both counted from zero) reads
        // orders[3 * 25 + 4] = orders[79] and gets ordemCarregamento 5. The baseline splits the
        // list the same way.
        for (int stop = 0; stop < stopsPerRoute; ++stop)
            items.push_back(
                {{"pedido", {{"numero", orders[route * stopsPerRoute + stop]}, {"ordemCarregamento", stop + 1}}}});
        // Ids run from RB-1 to RB-200, the ones httpMs() asks for. Plates repeat when there are
        // fewer than routes: with 30 plates, route index 31 takes plates[1].
        planned.push_back({{"id", "RB-" + std::to_string(route + 1)},
                           {"distanciaAjustadaemMetros", 10000 + route},
                           {"veiculo", {{"Placa", plates[route % plates.size()].toStdString()}}},
                           {"itens", items}});
    }
    return {{"ravex", {{"username", "bench"}, {"password", "bench"}, {"token", token}, {"routes", planned}}}};
}

// Company 1's parameters point at a console API of routing-sim's Ravex; the company imports the routes.
void console(Database& db, const QString& simBase)
{
    // A plain insert with the fixed id 9901, so it can run once per transaction; the rollback
    // removes the row and lets the next run insert it again.
    db.run(QStringLiteral("INSERT INTO valto_mat.integracao_api (id_integracao_api, nome, usuario, senha) "
                          "VALUES (9901, 'RAVEX BENCH', 'bench', 'bench')"));
    // Each address is the base joined to a path, so Authenticate gets simBase + /ravex/api/token.
    // Only obterRotas starts with a pointer value; the other two keep NULL.
    db.run(
        QStringLiteral("INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, "
                       "stored_procedure, ponteiro_integracao) SELECT 9901, r.nome, :base || r.caminho, r.ponteiro "
                       "FROM (VALUES ('Authenticate', 'token', NULL), ('obterRotas', 'rota?', '01/01/2026 00:00:00'), "
                       "('obterItensRota', 'rota/:id_rota/itens', NULL)) r(nome, caminho, ponteiro)"),
        {{QStringLiteral("base"), QString(simBase + QStringLiteral("/ravex/api/"))}});
    db.run(QStringLiteral("INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'MATRIZ') "
                          "ON CONFLICT DO NOTHING"));
    // Company 1 may already have a parameters row; then only these two columns change, and the
    // rollback restores them.
    db.run(QStringLiteral("INSERT INTO valto_ven.parametros (codigo_empresa, layout_integracao, id_api_ravex) "
                          "VALUES (1, 'X', 9901) ON CONFLICT (codigo_empresa) DO UPDATE SET layout_integracao = 'X', "
                          "id_api_ravex = 9901"));
}

// The routes request and every route's orders request, HTTP alone.
double httpMs(const test::SimRunner& sim)
{
    HttpTransport transport;
    // All 201 requests are built before the clock starts, so only the sending is timed.
    QList<HttpRequest> requests;
    HttpRequest request;
    request.method = "GET";
    request.bearerToken = QString::fromLatin1(token);
    request.url = sim.url(QStringLiteral("/ravex/api/rota?pDataInicial=2026-01-01T00:00:00.000Z"));
    requests << request;
    for (int route = 1; route <= routes; ++route) {
        // The one request object is reused, so the method and bearer token carry over and only the
        // address changes.
        request.url = sim.url(QStringLiteral("/ravex/api/rota/RB-%1/itens").arg(route));
        requests << request;
    }
    QElapsedTimer timer;
    timer.start();
    for (const HttpRequest& each : std::as_const(requests)) {
        // A failed answer throws instead of being counted: a quick refusal would make the HTTP
        // share too small and the ratio beyond HTTP too large.
        if (!transport.send(each).ok())
            throw std::runtime_error("routing-sim did not answer a routes request");
    }
    return timer.nsecsElapsed() / 1e6;
}

// Must run inside an open transaction: both temp tables are ON COMMIT DROP, and the rollback after
// each run removes them so that the next run can create m and s again. The statements depend on
// their order, as m feeds the returns, the manifests and s, and s feeds the rest.
void baseline(Database& db, int company, const QList<qint64>& orders)
{
    QStringList numbers;
    for (qint64 order : orders)
        numbers << QString::number(order);
    // The order numbers travel as one PostgreSQL array literal, such as {101,102,103}, which the
    // statement creating s casts to bigint[]. One parameter thus carries all the orders.
    const QVariantMap params{
        {QStringLiteral("E"), company},
        {QStringLiteral("PEDIDOS"), QString(QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}'))},
        {QStringLiteral("ROTAS"), routes},
        {QStringLiteral("PARADAS"), stopsPerRoute}};
    // One row per route n, with its manifest and return numbers drawn once here, so that every
    // later statement uses the same pair.
    db.run(QStringLiteral("CREATE TEMP TABLE m ON COMMIT DROP AS SELECT n, nextval('valto_ven.sq_romaneio') AS "
                          "romaneio, nextval('valto_ven.sq_retorno_roteirizador') AS retorno "
                          "FROM generate_series(1, :ROTAS) n"),
           params);
    db.run(QStringLiteral("INSERT INTO valto_ven.retorno_roteirizador (id_retorno_roteirizador, codigo_empresa, "
                          "data_importacao, nome_arquivo, situacao) "
                          "SELECT retorno, :E, valto.sysdate(), 'Retorno Integração RAVEX', 'F' FROM m"),
           params);
    // One manifest per route, tied to its return through m. The vehicle code is the constant 1, so
    // the baseline's time holds no vehicle lookup.
    db.run(QStringLiteral(
               "INSERT INTO valto_ven.romaneio (id_integracao_ravex, id_retorno_roteirizador, sequencial_romaneio, "
               "codigo_empresa, exportacao, tipo_transporte, expedido, liberado, valor_frete, local_expedicao, "
               "possui_romaneio_transbordo, codigo_modalidade_frete, frete, data, data_saida, km_final, km_inicial, "
               "usuario_visto, codigo_veiculo, valor_pedagio) "
               "SELECT 'RB-' || n, retorno, romaneio, :E, 0, 'PR', 0, 1, 0, 'L', 0, 1, 'E', valto.sysdate(), "
               "valto.sysdate(), 10 + n, 0, current_user, 1, 0 FROM m"),
           params);
    // Ordinality counts from 1 and the division is whole: with 25 stops, i = 25 gives stop 25 of
    // route 1, and i = 26 gives stop 25 % 25 + 1 = 1 of route 25 / 25 + 1 = 2.
    db.run(QStringLiteral("CREATE TEMP TABLE s ON COMMIT DROP AS "
                          "SELECT o.pedido, (o.i - 1) % :PARADAS + 1 AS ordem, m.romaneio, m.retorno "
                          "  FROM unnest(CAST(:PEDIDOS AS bigint[])) WITH ORDINALITY AS o(pedido, i) "
                          "  JOIN m ON m.n = (o.i - 1) / :PARADAS + 1"),
           params);
    db.run(QStringLiteral("INSERT INTO valto_ven.retorno_roteirizador_pedido (id_retorno_roteirizador_pedido, "
                          "id_retorno_roteirizador, codigo_empresa, placa, ordem_carregamento, sequencial_pedido) "
                          "SELECT nextval('valto_ven.sq_retorno_roteirizador_pedido'), s.retorno, :E, 'ABC1234', "
                          "s.ordem, s.pedido FROM s"),
           params);
    // Joined to s by order number, so one statement assigns all the orders to their manifests.
    db.run(QStringLiteral("UPDATE valto_ven.pedido p SET sequencial_romaneio = s.romaneio, "
                          "usuario_inclusao_romaneio = current_user, data_inclusao_romaneio = valto.sysdate() "
                          "FROM s WHERE p.sequencial_pedido = s.pedido"));
    // Each order's log row keeps its route's answer, as the return writes it.
    db.run(QStringLiteral(
        "WITH a AS (SELECT s.romaneio, json_build_object('success', true, 'data', json_agg(json_build_object("
        "'pedido', json_build_object('numero', s.pedido, 'ordemCarregamento', s.ordem)) ORDER BY s.ordem))::text "
        "AS resposta FROM s GROUP BY s.romaneio) "
        "INSERT INTO valto_mat.integracao_log (id_integracao_log, id_integracao_recurso, timestamp_log, identificador, "
        "chave, situacao, json_envio, json_retorno, mensagem_retorno, resolve_integracao) "
        "SELECT nextval('valto_mat.sq_integracao_log'), NULL, '15/12/2026 10:00:00', 'Atualização de Ítens Rotas "
        "Concluído INCLUSÃO', '', 'Integração Concluida', '{}', a.resposta, a.resposta, 0 FROM s JOIN a USING "
        "(romaneio)"));
}

} // namespace

int main(int argc, char** argv)
{
    return bench::onRouteSample(
        argc, argv, routes * stopsPerRoute, "ravex routes", [](Database& db, const auto& sample) {
            const auto& [company, orders, plates] = sample;
            // Lives until the work returns, because both the timed returns and httpMs() ask this
            // same simulator.
            test::SimRunner sim(scenario(orders, plates));
            if (!sim.isRunning()) {
                out << "ravex routes: " << sim.errorString() << Qt::endl;
                return 1;
            }
            // The same user and password as in the scenario, held for the rest of the work.
            const test::ScopedSettings login({{QStringLiteral("ravex/username"), QStringLiteral("bench")},
                                              {QStringLiteral("ravex/password"), QStringLiteral("bench")}});
            HttpTransport transport;
            SilentPane pane;
            const double routeReturn = bench::timeRolledBackMs(
                db,
                [&] {
                    // Repeated in each run because the rollback takes these rows away again, so
                    // its four statements are part of the measured return.
                    console(db, sim.baseUrl());
                    monitoring::MonitoringSession session(db, transport, pane);
                    session.vCodigoEmpresa = company;
                    session.FormShow();
                    // The timed work has no result to report through, so a failure ends the
                    // program with status 1 rather than giving a time for an incomplete return.
                    if (!monitoring::runOperation(session, monitoring::processaRetornoAction, 0)) {
                        out << "ravex routes failed: " << pane.failures.join(QStringLiteral(" / ")) << Qt::endl;
                        std::exit(1);
                    }
                },
                5);
            // Measured once and outside the rolled-back transactions, while the other two figures
            // are medians of five runs.
            const double http = httpMs(sim);
            const double bare = bench::timeRolledBackMs(
                db, [&] { baseline(db, company, orders); }, 5);
            // The ratio takes out the simulator's share: 900 ms with 300 ms of HTTP against 200 ms
            // bare prints (900 - 300) / 200 = 3.00. Peak memory is that of the whole process, not
            // of one phase.
            out << "ravex route return (" << routes << " routes x " << stopsPerRoute << " orders, company " << company
                << "): " << qRound(routeReturn) << " ms, of which HTTP " << qRound(http) << " ms; bare inserts "
                << qRound(bare) << " ms; ratio beyond HTTP " << QString::number((routeReturn - http) / bare, 'f', 2)
                << "; peak memory " << qRound(bench::peakMemoryMb()) << " MB" << Qt::endl;
            return 0;
        });
}
