// Speed of the PathFind dispatch files for 10,000 marked orders (about 4 items each), against the
// time PostgreSQL alone needs to produce the same rows, measured in the same run. Needs a database
// filled by db/generate.sql (bench/run prepares it) and the PG* variables.

#include "dispatch/core/dispatch_files.h"
#include "dispatch/core/dispatch_queries.h"
#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/progress.h"
#include "shell/core/terminal_ui.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

using namespace routing;

namespace {

QTextStream out(stdout);

// EXPLAIN ANALYZE really executes the statement but sends back its plan instead of its rows, so
// the milliseconds returned hold the server's execution, without the transfer of the rows or the
// time spent planning.
double serverMs(Database& db, QString sql, int company)
{
    // The query arrives by value, so this edits a private copy. With the number written in as a
    // literal, the statement can be sent without parameters.
    sql.replace(QLatin1String(":CODIGO_EMPRESA"), QString::number(company));
    const QJsonArray plan =
        QJsonDocument::fromJson(db.value(QStringLiteral("EXPLAIN (ANALYZE, FORMAT JSON) ") + sql).toString().toUtf8())
            .array();
    // The JSON is an array with one object per statement; "Execution Time" sits at its top level,
    // beside the plan tree.
    return plan.first().toObject().value(QStringLiteral("Execution Time")).toDouble();
}

// Runs the work once and returns wall-clock milliseconds: 2,500,000 ns become 2.5.
template <typename F> double timeMs(F&& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int company = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 101;
    const int orders = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    try {
        Database db;
        db.attach(openConnection(qEnvironmentVariable("ROUTING_BENCH_DB"), QStringLiteral("bench")));
        db.LimpaClausulaIn(1);
        // Marks the orders with the highest numbers under key 1. The EXISTS leaves out orders
        // without items, and a company with fewer orders than the limit simply gets fewer marked.
        db.run(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) "
                              "SELECT 1, sequencial_pedido FROM valto_ven.pedido WHERE codigo_empresa = :c "
                              "AND EXISTS (SELECT 1 FROM valto_ven.item_pedido i WHERE i.sequencial_pedido = "
                              "pedido.sequencial_pedido) "
                              "ORDER BY sequencial_pedido DESC LIMIT :n"),
               {{QStringLiteral("c"), company}, {QStringLiteral("n"), orders}});
        const int items =
            db.value(QStringLiteral("SELECT count(*) FROM valto_ven.item_pedido WHERE sequencial_pedido IN "
                                    "(SELECT CAST(numero AS bigint) FROM valto.clausula_in WHERE chave = 1)"))
                .toInt();
        TerminalUi ui(true);
        NoProgress progress;
        DispatchContext context{db, ui, progress};
        // The folder and the files in it are deleted when this object goes out of scope, so file
        // sizes have to be read inside this block.
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("exportacao"));

        // Ties a writer to the queries its file is compared with. REMESSA_PEDIDO has two, orders
        // and items, and their server times are added up.
        struct Case {
            const char* name;
            std::function<ExportResult()> write;
            QStringList queries;
        };
        // The lambdas capture by reference: context, folder and company must outlive the list.
        const QList<Case> cases = {
            {"REMESSA_CLIENTE",
             [&] {
                 return dispatch_files::writeRemessaCliente(
                     context, folder, company, {dispatch_queries::remessaCliente(), {}}, false);
             },
             {dispatch_queries::remessaCliente()}},
            {"REMESSA_PRODUTO",
             [&] { return dispatch_files::writeRemessaProduto(context, folder, company, 0); },
             {dispatch_queries::remessaProduto()}},
            {"REMESSA_PEDIDO",
             [&] { return dispatch_files::writeRemessaPedido(context, folder, company); },
             {dispatch_queries::remessaPedido(), dispatch_queries::remessaItensPedido()}},
        };
        out << orders << " marked orders of company " << company << ", " << items << " items\n";
        double totalOurs = 0;
        double totalServer = 0;
        for (const Case& c : cases) {
            double server = 0;
            // The baseline runs before the writer and outside its timer, so the writer is not the
            // first to read these rows.
            for (const QString& sql : c.queries)
                server += serverMs(db, sql, company);
            ExportResult result;
            const double ours = timeMs([&] { result = c.write(); });
            // A file that was not written has no meaningful time, so the case name is thrown and
            // ends the whole run with exit code 1.
            if (!result.written)
                throw std::runtime_error(c.name);
            totalOurs += ours;
            totalServer += server;
            // A ratio above 1 is the cost added to the server's own: 120 ms against 80 ms prints
            // 1.50.
            out << QStringLiteral("  %1: %2 ms, PostgreSQL alone %3 ms, ratio %4, %5 bytes\n")
                       .arg(QLatin1String(c.name))
                       .arg(ours, 0, 'f', 1)
                       .arg(server, 0, 'f', 1)
                       .arg(ours / server, 0, 'f', 2)
                       .arg(QFileInfo(result.path).size());
        }
        // 3000 is three files times 1000 ms per second: a total of 600 ms gives 5.00 files/s.
        out << QStringLiteral("  three files: %1 ms (%2 files/s), PostgreSQL alone %3 ms, ratio %4\n")
                   .arg(totalOurs, 0, 'f', 1)
                   .arg(3000.0 / totalOurs, 0, 'f', 2)
                   .arg(totalServer, 0, 'f', 1)
                   .arg(totalOurs / totalServer, 0, 'f', 2);
    } catch (const std::exception& e) {
        out << "bench failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
