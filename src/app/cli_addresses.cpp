#include "app/cli_commands.h"
#include "routing_screen/core/address_check.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/terminal_ui.h"

#include <QTextStream>

namespace routing {

int addressesCommand(CliContext& context)
{
    const CliOptions& options = context.options;
    options.noWords();
    const auto [from, to] = options.period();
    const std::optional<QVariantMap> parameters = requireParameters(context);
    if (!parameters)
        return CliFailed;
    SelectableListModel list;
    routing_lists::loadOrders(context.db, queries::OrderList::Pending, context.company, *parameters, from, to, list);
    // The whole list, or the orders asked for (each one must be in it).
    const bool some = options.values.contains(QStringLiteral("orders"));
    if (some)
        markOrders(list, options, QStringLiteral("pendentes"));
    QList<qint64> orders;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (!some || list.isMarked(row))
            orders << list.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong();
    }
    const QList<address_check::Problem> problems = address_check::check(context.db, orders);
    RecordListModel printed;
    address_check::fill(printed, problems);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << toCsv(printed, address_check::problemsDefinition(), QLatin1Char(';')) << Qt::flush;
    return problems.isEmpty() ? CliOk : CliFailed;
}

} // namespace routing
