// Speed of the routing screen's pending list and of marking, against baselines measured in the same
// run. Needs a database filled by db/generate.sql (bench/run does it) and the PG* variables.
//
//   pending list: our load of one company's 30 days (query, fetch, model) vs PostgreSQL's own
//                 execution time of the same statement (EXPLAIN ANALYZE), and the plan's scans;
//   marking:      selecting and inverting 50,000 and 100,000 rows (with the progress bar moving),
//                 to show the cost grows linearly.

#include "routing_screen/core/order_queries.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/terminal_ui.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <algorithm>

using namespace routing;

namespace {

QTextStream out(stdout);

// Sorts its own copy, so the caller's order is kept. Five values give the one at index 2; an even
// count gives the upper of the two middle ones. The list must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Repeats the work and returns the median, so one slow run does not move the result. The work must
// bear repetition, as its effects carry over from run to run, and runs must be at least 1.
template <typename F> double timeMs(F&& work, int runs = 5)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1e6;
    }
    return median(times);
}

// Collects the node types of a JSON plan, with the relation each scan reads.
void collectScans(const QJsonObject& node, QStringList& scans)
{
    const QString type = node.value(QStringLiteral("Node Type")).toString();
    // Matches index and bitmap scans as well as sequential ones. A node without a relation name,
    // such as a bitmap index scan, is listed with nothing after "on".
    if (type.contains(QLatin1String("Scan")))
        scans << type + QStringLiteral(" on ") + node.value(QStringLiteral("Relation Name")).toString();
    // A leaf has no "Plans" entry, which reads as an empty array and ends the recursion.
    for (const QJsonValue& child : node.value(QStringLiteral("Plans")).toArray())
        collectScans(child.toObject(), scans);
}

void pendingList(Database& db, int company)
{
    // The period ends on the database server's date, not this machine's, and starts 30 days
    // earlier: 31/01 gives 01/01.
    const QDate to = db.DataHoraServidor().date();
    const QDate from = to.addDays(-30);
    SelectableListModel model;
    const double ours =
        timeMs([&] { routing_lists::loadOrders(db, queries::OrderList::Pending, company, from, to, model); });
    const int rows = model.rowCount();

    // The company's setting decides which date column the list filters on, so the baseline has to
    // read it to time a comparable statement.
    const QString kind =
        routing_lists::companyParameters(db, company).value(QStringLiteral("ROTEIRIZAR_PEDIDOS_FILTRO")).toString();
    QString sql = queries::orderList(queries::OrderList::Pending, queries::dateColumnForKind(kind));
    // The baseline binds the same values as literals, so EXPLAIN can run it.
    sql.replace(QLatin1String(":CODIGO_EMPRESA"), QString::number(company))
        .replace(QLatin1String(":DATA_INICIAL"), QLatin1Char('\'') + from.toString(Qt::ISODate) + QLatin1Char('\''))
        .replace(QLatin1String(":DATA_FINAL"), QLatin1Char('\'') + to.toString(Qt::ISODate) + QLatin1Char('\''));
    QList<double> serverTimes;
    QStringList scans;
    for (int i = 0; i < 5; ++i) {
        const QJsonArray plan =
            QJsonDocument::fromJson(
                db.value(QStringLiteral("EXPLAIN (ANALYZE, FORMAT JSON) ") + sql).toString().toUtf8())
                .array();
        const QJsonObject top = plan.first().toObject();
        serverTimes << top.value(QStringLiteral("Execution Time")).toDouble();
        // Times are kept from all five runs, but scans from the last one only; without this the
        // list would grow with each run.
        scans.clear();
        collectScans(top.value(QStringLiteral("Plan")).toObject(), scans);
    }
    const double server = median(serverTimes);
    scans.removeDuplicates();
    out << "pending list, company " << company << ", " << from.toString(QStringLiteral("dd/MM/yyyy")) << " to "
        << to.toString(QStringLiteral("dd/MM/yyyy")) << ": " << rows << " rows\n"
        << QStringLiteral("  load %1 ms, PostgreSQL alone %2 ms, ratio %3\n")
               .arg(ours, 0, 'f', 1)
               .arg(server, 0, 'f', 1)
               .arg(ours / server, 0, 'f', 2)
        << "  scans: " << scans.join(QStringLiteral(", ")) << "\n";
    // In JSON plans a parallel sequential scan also has the node type "Seq Scan", with the
    // parallelism in a separate field, so it is caught here too.
    const bool sequential = std::any_of(scans.cbegin(), scans.cend(), [](const QString& scan) {
        return scan.startsWith(QLatin1String("Seq Scan on pedido")) ||
               scan.startsWith(QLatin1String("Seq Scan on item_pedido"));
    });
    out << "  sequential scan of orders or items: " << (sequential ? "YES" : "no") << "\n";
}

// The rows come from generate_series, so no stored table affects the timing. Groups are numbered 1
// to n and spread over 97 families: row 100 falls in family 3.
void marking(Database& db, int rows)
{
    SelectableListModel list;
    Rows query = db.run(QStringLiteral("SELECT 0 AS SELECIONADO, g AS CODIGO_GRUPO, g % 97 AS CODIGO_FAMILIA, "
                                       "'Família ' || (g % 97) AS FAMILIA, 'Grupo ' || g AS GRUPO "
                                       "FROM generate_series(1, :n) g"),
                        {{QStringLiteral("n"), rows}});
    list.load(query);
    TerminalUi ui(false);
    TF_IntegracaoPedidosRoteirizacao screen(db, ui);
    // Declared after the screen, its parent, so that it is destroyed first and leaves the parent's
    // child list. In the opposite order the screen would try to delete an object living on the
    // stack. The list model comes before both because the grid keeps using it.
    ListGrid grid(QStringLiteral("bench"), &list, lists::products(), &screen);
    const double mark = timeMs([&] { routing_lists::markShownRows(list, *grid.model(), 1); });
    const double invert = timeMs([&] { routing_lists::markShownRows(list, *grid.model(), -1); });
    // Three runs instead of five; the median is then the second fastest.
    const double load = timeMs([&] { screen.AtualizaSelecaoCarga(&grid, 2, 1); }, 3);
    out << QStringLiteral("marking %1 rows: select %2 ms, invert %3 ms, initial-load invert with progress %4 ms\n")
               .arg(rows)
               .arg(mark, 0, 'f', 1)
               .arg(invert, 0, 'f', 1)
               .arg(load, 0, 'f', 1);
}

} // namespace

int main(int argc, char** argv)
{
    // Has to be set before QApplication is constructed, which is when Qt picks its platform
    // plugin. A value already in the environment wins, so the benchmark can also be watched on a
    // real display.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int company = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 101;
    try {
        Database db;
        db.attach(openConnection(qEnvironmentVariable("ROUTING_BENCH_DB"), QStringLiteral("bench")));
        pendingList(db, company);
        // The second size is double the first, so linear cost shows as roughly doubled times.
        marking(db, 50000);
        marking(db, 100000);
    } catch (const std::exception& e) {
        out << "bench failed: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
