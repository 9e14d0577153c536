#include "app/cli_commands.h"
#include "dispatch/core/dispatch_run.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/error.h"
#include "shell/core/progress.h"
#include "shell/core/terminal_ui.h"

#include <QSet>

namespace routing {

namespace {

// Marks the rows of the given orders; an order the list does not hold is refused.
void markOrders(SelectableListModel& list, const CliOptions& options, const QString& listName)
{
    QSet<qlonglong> wanted;
    for (const QString& number :
         options.required(QStringLiteral("orders")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        wanted.insert(number.trimmed().toLongLong(&ok));
        if (!ok)
            throw UsageError{QStringLiteral("--orders needs order numbers separated by commas")};
    }
    for (int row = 0; row < list.rowCount(); ++row) {
        if (wanted.remove(list.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong()))
            list.setMark(row, true);
    }
    if (!wanted.isEmpty())
        throw Error(
            QStringLiteral("O pedido %1 não está na lista de %2 do período.").arg(*wanted.cbegin()).arg(listName));
}

int dispatch(CliContext& context, bool redispatch)
{
    QStringList arguments = context.arguments;
    const bool all = arguments.removeAll(QStringLiteral("--all")) > 0;
    const CliOptions options =
        CliOptions::parse(arguments, {QStringLiteral("from"), QStringLiteral("to"), QStringLiteral("orders")});
    if (!options.words.isEmpty())
        throw UsageError{QStringLiteral("unexpected %1").arg(options.words.first())};
    if (all == options.values.contains(QStringLiteral("orders")))
        throw UsageError{QStringLiteral("give either --orders N,N,... or --all")};

    SelectableListModel list;
    routing_lists::loadOrders(context.db,
                              redispatch ? queries::OrderList::Sent : queries::OrderList::Pending,
                              context.company,
                              options.date(QStringLiteral("from")),
                              options.date(QStringLiteral("to")),
                              list);
    if (all) {
        for (int row = 0; row < list.rowCount(); ++row)
            list.setMark(row, true);
    } else {
        markOrders(list, options, redispatch ? QStringLiteral("enviados") : QStringLiteral("pendentes"));
    }
    NoProgress progress;
    DispatchContext dispatchContext{context.db, context.ui, progress};
    DispatchRun run(dispatchContext, [] {});
    run.run({context.company, routing_lists::companyParameters(context.db, context.company), &list, &list, redispatch});
    return CliOk;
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

} // namespace routing
