// Speed of a Roadnet route import against a baseline measured in the same run. Needs a database
// filled by db/generate.sql (bench/run does it) and the PG* variables.
//
//   import:   10,000 lines in 500 routes of one company's unrouted orders, through the whole run (file
//             read and parsed, orders locked and checked, vehicles looked up, rows written);
//   baseline: the same return, manifest, return-order and order rows written by bare set-based
//             statements in one transaction.
// Both run inside a transaction that is rolled back, so the database stays as generated.

#include "bench_support.h"
#include "route_return/core/return_import.h"
#include "routing_screen/core/routing_lists.h"
#include "shell/core/connection.h"
#include "shell/core/database.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>

using namespace routing;
using routing::bench::QuietUi;
using routing::bench::timeRolledBackMs;

namespace {

QTextStream out(stdout);
// Times stopsPerRoute this is the number of orders asked of the sample; with fewer the work is not
// started.
constexpr int routes = 500;
constexpr int stopsPerRoute = 20;

// Writes one line per order. The plates must not be empty, since the index is a remainder by their
// number. The file object closes on return, so the lines are written out before the import opens
// the path.
QString writeFile(const QString& path, const QList<qint64>& orders, const QStringList& plates)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < orders.size(); ++i) {
        const int route = i / stopsPerRoute;
        // For i = 45 the route index is 45 / 20 = 2 and the stop 45 % 20 + 1 = 6, so the line
        // holds the plate, 12,5, 6, the date, orders[45] and route number 3.
        file.write(QStringLiteral("%1;%2,5;%3;2026-11-20;%4;%5\r\n")
                       .arg(plates[route % plates.size()])
                       .arg(10 + route)
                       .arg(i % stopsPerRoute + 1)
                       .arg(orders[i])
                       .arg(route + 1)
                       .toLatin1());
    }
    return path;
}

// Needs an open transaction, whose rollback also removes the temp tables m and s so that the next
// run can create them again.
void baseline(Database& db, int company, const QList<qint64>& orders)
{
    QStringList numbers;
    for (qint64 order : orders)
        numbers << QString::number(order);
    const QVariantMap params{
        {QStringLiteral("E"), company},
        {QStringLiteral("PEDIDOS"), QString(QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}'))},
        {QStringLiteral("ROTAS"), routes},
        {QStringLiteral("PARADAS"), stopsPerRoute}};
    // One return covers the whole file. It comes first because the return-order insert reads its
    // number back with currval, which needs a nextval earlier in the same database session.
    db.run(
        QStringLiteral("INSERT INTO valto_ven.retorno_roteirizador (id_retorno_roteirizador, codigo_empresa, "
                       "data_importacao, nome_arquivo, situacao) "
                       "VALUES (nextval('valto_ven.sq_retorno_roteirizador'), :E, valto.sysdate(), 'rotas.txt', 'F')"),
        params);
    // Draws one manifest number per route; the manifests and s both read it from here, so orders
    // and manifests agree.
    db.run(QStringLiteral("CREATE TEMP TABLE m ON COMMIT DROP AS "
                          "SELECT n, nextval('valto_ven.sq_romaneio') AS romaneio FROM generate_series(1, :ROTAS) n"),
           params);
    db.run(QStringLiteral(
               "INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa, exportacao, tipo_transporte, "
               "expedido, liberado, valor_frete, local_expedicao, possui_romaneio_transbordo, "
               "codigo_modalidade_frete, frete, data, data_saida, km_final, km_inicial, usuario_visto, "
               "codigo_veiculo, valor_pedagio) "
               "SELECT romaneio, :E, 0, 'PR', 0, 1, 0, 'L', 0, 0, 'E', valto.sysdate(), valto.sysdate(), "
               "10 + n, 0, current_user, 1, 0 FROM m"),
           params);
    // Splits the ordered list into blocks of 20, counting from 1: i = 21 gives stop 20 % 20 + 1 =
    // 1 of route 20 / 20 + 1 = 2.
    db.run(QStringLiteral("CREATE TEMP TABLE s ON COMMIT DROP AS "
                          "SELECT o.pedido, (o.i - 1) % :PARADAS + 1 AS ordem, m.romaneio "
                          "  FROM unnest(CAST(:PEDIDOS AS bigint[])) WITH ORDINALITY AS o(pedido, i) "
                          "  JOIN m ON m.n = (o.i - 1) / :PARADAS + 1"),
           params);
    db.run(QStringLiteral("INSERT INTO valto_ven.retorno_roteirizador_pedido (id_retorno_roteirizador_pedido, "
                          "id_retorno_roteirizador, codigo_empresa, placa, ordem_carregamento, sequencial_pedido) "
                          "SELECT nextval('valto_ven.sq_retorno_roteirizador_pedido'), "
                          "currval('valto_ven.sq_retorno_roteirizador'), :E, 'ABC1234', s.ordem, s.pedido FROM s"),
           params);
    // Writes the loading order on the order row too, besides the manifest number.
    db.run(QStringLiteral("UPDATE valto_ven.pedido p SET sequencial_romaneio = s.romaneio, "
                          "usuario_inclusao_romaneio = current_user, data_inclusao_romaneio = valto.sysdate(), "
                          "ordem_carregamento = s.ordem FROM s WHERE p.sequencial_pedido = s.pedido"));
}

} // namespace

int main(int argc, char** argv)
{
    return bench::onRouteSample(
        argc, argv, routes * stopsPerRoute, "route import", [](Database& db, const auto& sample) {
            const auto& [company, orders, plates] = sample;
            QTemporaryDir dir;
            // Written once, before any timing. The temporary folder is deleted with dir, so dir
            // has to outlive the timed runs.
            const QString file = writeFile(dir.filePath(QStringLiteral("rotas.txt")), orders, plates);
            // The company's parameters are read here, so that query is not part of the import's
            // time.
            const route_return::ImportSettings settings{
                company, routing_lists::companyParameters(db, company), 0, route_return::ImportMode::Import};
            QuietUi ui;
            const double import = timeRolledBackMs(db, [&] {
                // A result of zero or less counts as failure and ends the program, with the last
                // message the import gave to the Ui as the reason; otherwise a refused import
                // would pass for a fast one.
                if (route_return::importRoadnet(db, ui, settings, file).result <= 0) {
                    out << "route import failed: " << ui.last << Qt::endl;
                    std::exit(1);
                }
            });
            // Runs on the same orders as the import, which are unrouted again because each import
            // run was rolled back.
            const double bare = timeRolledBackMs(db, [&] { baseline(db, company, orders); });
            // Times are in milliseconds, hence the division by 1000: 10,000 lines in 2500 ms print
            // 4000 lines/s, and against 500 ms of bare inserts a ratio of 5.00.
            out << "route import (Roadnet, " << orders.size() << " lines in " << routes << " routes, company "
                << company << "): " << qRound(import) << " ms, " << qRound(orders.size() / (import / 1000))
                << " lines/s; bare inserts " << qRound(bare) << " ms; ratio " << QString::number(import / bare, 'f', 2)
                << "; peak memory " << qRound(bench::peakMemoryMb()) << " MB" << Qt::endl;
            return 0;
        });
}
