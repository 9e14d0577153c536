/*
 * Dispatches, redispatches and recovers a company's orders from the command line. Dispatch and
 * redispatch share one path: load the order list of the period, mark rows, let the SEFAZ check go
 * over the list where it is needed, then hand that list to the run and compare what went out with
 * what was marked. The marks are the state passed from step to step, so marking comes before the
 * count, the check and the run. Recovery has no list; it takes the company's dispatch lock and
 * settles the runs that were cut off.
 */
#include "app/cli_commands.h"
#include "dispatch/core/dispatch_files.h"
#include "dispatch/core/dispatch_run.h"
#include "dispatch/core/run_files.h"
#include "net/http_transport.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "sefaz/core/sefaz_check.h"
#include "sefaz/core/sefaz_consult.h"
#include "shell/core/error.h"
#include "shell/core/module_schema.h"
#include "shell/core/progress.h"
#include "shell/core/terminal_ui.h"

#include <QSet>
#include <QTextStream>
#include <algorithm>

namespace routing {

// Each number found is taken out of the wanted set, so what is left at the end is what the list
// lacks. With "10,20,20" and a list holding only 10, the set {10, 20} shrinks to {20} and the call
// fails naming 20. A second row with the same number would stay unmarked, because its number has
// left the set by then.
void markOrders(SelectableListModel& list, const CliOptions& options, const QString& listName)
{
    QSet<qlonglong> wanted;
    const QStringList numbers = options.required(QStringLiteral("orders")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Empty parts are skipped, so a value such as "," yields no numbers and is refused here
    // instead of passing as an empty selection.
    if (numbers.isEmpty())
        throw UsageError{QStringLiteral("--orders needs order numbers separated by commas")};
    for (const QString& number : numbers) {
        bool ok = false;
        wanted.insert(number.trimmed().toLongLong(&ok));
        if (!ok)
            throw UsageError{QStringLiteral("--orders needs order numbers separated by commas")};
    }
    for (int row = 0; row < list.rowCount(); ++row) {
        if (wanted.remove(list.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong()))
            list.setMark(row, true);
    }
    // Only one missing number is named, and which one is arbitrary when several are missing, since
    // a QSet has no order. The rows that did match are already marked at this point.
    if (!wanted.isEmpty())
        throw Error(
            QStringLiteral("O pedido %1 não está na lista de %2 do período.").arg(*wanted.cbegin()).arg(listName));
}

namespace {

// The three objects live for this call only and are declared so that each exists before the one
// that is built on it.
QList<SefazResultRow> sefazCheck(CliContext& context, SelectableListModel& list, ProgressDisplay& progress)
{
    HttpTransport transport;
    TF_SEFAZ consult(context.db, transport);
    SefazCheck check(context.db, consult);
    return check.consultarDadosSefaz(list, progress);
}

// The check's result grid: order; client; SEFAZ situation; blocked.
void printSefazResults(const QList<SefazResultRow>& rows)
{
    QTextStream out(stdout);
    for (const SefazResultRow& row : rows)
        out << "sefaz: " << QString::number(row.PEDIDO, 'f', 0) << ';' << row.CLIENTE << ';' << row.SITUACAO << ';'
            << row.BLOQUEADO << Qt::endl;
}

// The last line of a dispatch: how many of the requested orders went out, and in which files.
void printSummary(const DispatchOutcome& outcome, int requested)
{
    QTextStream out(stdout);
    out << "dispatched: " << outcome.dispatched.size() << " of " << requested << " orders";
    if (!outcome.files.isEmpty())
        out << "; files: " << outcome.files.join(QStringLiteral(", "));
    out << Qt::endl;
}

// Succeeds only when every marked order went out, no failure was shown on the terminal and no
// SEFAZ row came back with an error.
int dispatch(CliContext& context, bool redispatch)
{
    const CliOptions& options = context.options;
    const bool all = options.flag(QStringLiteral("all"));
    options.noWords();
    // Equal values mean that both or neither were given, so this one comparison refuses the two
    // cases and lets exactly one of --all and --orders through.
    if (all == options.values.contains(QStringLiteral("orders")))
        throw UsageError{QStringLiteral("give either --orders N,N,... or --all")};
    const auto [from, to] = options.period();
    const std::optional<QVariantMap> parameters = requireParameters(context);
    if (!parameters)
        return CliFailed;
    SelectableListModel list;
    routing_lists::loadOrders(context.db,
                              redispatch ? queries::OrderList::Sent : queries::OrderList::Pending,
                              context.company,
                              *parameters,
                              from,
                              to,
                              list);
    if (all) {
        for (int row = 0; row < list.rowCount(); ++row)
            list.setMark(row, true);
    } else {
        markOrders(list, options, redispatch ? QStringLiteral("enviados") : QStringLiteral("pendentes"));
    }
    // Taken before the check and the run, which both receive the list in a form they may change;
    // the summary has to compare with what was asked for.
    const int requested = list.markedCount();
    TerminalProgress progress;
    bool checkFailed = false;
    // A redispatch skips the check altogether, so checkFailed stays false for it.
    if (!redispatch && SefazCheck::needsCheck(list)) {
        const QList<SefazResultRow> results = sefazCheck(context, list, progress);
        printSefazResults(results);
        // An order whose check met an error was dispatched unverified: the run says so in its status.
        checkFailed = std::any_of(results.cbegin(), results.cend(), [](const SefazResultRow& row) {
            return row.SITUACAO.startsWith(QLatin1String("***ERRO"));
        });
    }
    DispatchContext dispatchContext{context.db, context.ui, progress};
    DispatchRun run(dispatchContext, [] {});
    const DispatchOutcome outcome = run.run({context.company, *parameters, &list, &list, redispatch});
    printSummary(outcome, requested);
    // With 3 orders marked and 2 dispatched the command fails, even if no error was shown for the
    // third.
    const bool complete = outcome.dispatched.size() == requested && !context.ui.failureShown() && !checkFailed;
    return complete ? CliOk : CliFailed;
}

} // namespace

int dispatchCommand(CliContext& context)
{
    return dispatch(context, false);
}

int redispatchCommand(CliContext& context)
{
    return dispatch(context, true);
}

// Finding nothing to settle is a success: 0 runs with no failure shown still ends in CliOk.
int recoverCommand(CliContext& context)
{
    context.options.noWords();
    const std::optional<QVariantMap> parameters = requireParameters(context);
    if (!parameters)
        return CliFailed;
    ensureModuleSchema(context.db);
    // As a dispatch does it, under the company's lock: no run of the company is going meanwhile.
    const Database::SessionLock lock(context.db, dispatchLockSpace, context.company);
    // The lock object lives until the function returns, so it covers the whole of the settling. If
    // it was not acquired, nothing is settled and the busy message explains why.
    if (!lock.acquired()) {
        context.ui.error(dispatchBusyMessage(context.company));
        return CliFailed;
    }
    const int settled =
        finishCutOffDispatches(context.db, context.ui, context.company, dispatch_files::exportFolder(*parameters), 0);
    QTextStream(stdout) << "recovered: " << settled << " runs" << Qt::endl;
    return context.ui.failureShown() ? CliFailed : CliOk;
}

} // namespace routing
