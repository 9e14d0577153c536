/*
 * Lists a company's orders of a period as CSV, and holds the check for sales parameters that other
 * commands share. The kind of list picks both the query that fills the model and the definition of
 * its columns; that one definition is applied to the model and then shapes the CSV, so the two
 * have to be chosen together in the same branch.
 */
#include "app/cli_commands.h"
#include "routing_screen/core/list_definitions.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/core/stale_orders.h"
#include "shell/core/terminal_ui.h"

#include <QDate>
#include <QTextStream>

namespace routing {

// An empty map means that the company has no parameters. The message is shown here, so callers
// need only return CliFailed when they get nullopt.
std::optional<QVariantMap> requireParameters(CliContext& context)
{
    QVariantMap parameters = routing_lists::companyParameters(context.db, context.company);
    if (!parameters.isEmpty())
        return parameters;
    context.ui.error(QStringLiteral("A empresa %1 não tem parâmetros de venda cadastrados (VALTO_VEN.PARAMETROS): "
                                    "nada a listar nem a enviar.")
                         .arg(context.company));
    return std::nullopt;
}

int ordersCommand(CliContext& context)
{
    using queries::OrderList;
    const CliOptions& options = context.options;
    const bool stale = options.flag(QStringLiteral("stale"));
    if (options.words.size() != 1)
        throw UsageError{QStringLiteral("orders needs one of pending, inconsistent, sent, routed")};
    const QString kind = options.words.first();
    // Only the branch for sent orders reads the flag; without this refusal the other lists would
    // come out unfiltered, as if --stale had been obeyed.
    if (stale && kind != QLatin1String("sent"))
        throw UsageError{QStringLiteral("--stale goes with orders sent only")};
    const auto [from, to] = options.period();
    const std::optional<QVariantMap> parameters = requireParameters(context);
    if (!parameters)
        return CliFailed;

    SelectableListModel list;
    ListDefinition definition;
    if (kind == QLatin1String("pending")) {
        routing_lists::loadOrders(context.db, OrderList::Pending, context.company, *parameters, from, to, list);
        definition = lists::pending();
    } else if (kind == QLatin1String("inconsistent")) {
        routing_lists::loadOrders(context.db, OrderList::Inconsistent, context.company, *parameters, from, to, list);
        definition = lists::inconsistent();
    } else if (kind == QLatin1String("sent")) {
        routing_lists::loadOrders(context.db, OrderList::Sent, context.company, *parameters, from, to, list);
        // The ones the screen highlights: sent too long ago and still without a manifest.
        if (stale)
            stale_orders::keepWaiting(context.db, list, stale_orders::staleDays());
        definition = lists::sent();
    } else if (kind == QLatin1String("routed")) {
        // This query does not take the parameters, but a company without them has already been
        // turned away above.
        routing_lists::loadRoutedLoads(context.db, context.company, from, to, list);
        definition = lists::routed();
    } else {
        // Reached only after the period and the parameters were read, so a mistake in those is
        // reported before an unknown kind of list.
        throw UsageError{QStringLiteral("unknown list %1").arg(kind)};
    }
    applyDefinition(list, definition);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << toCsv(list, definition);
    return CliOk;
}

} // namespace routing
