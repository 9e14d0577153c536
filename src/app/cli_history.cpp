/*
 * Writes the runs of a company in a period to standard output as CSV in UTF-8.
 */
#include "app/cli_commands.h"
#include "routing_screen/core/run_history.h"
#include "shell/core/record_list_model.h"

#include <QTextStream>

namespace routing {

int historyCommand(CliContext& context)
{
    const CliOptions& options = context.options;
    options.noWords();
    const auto [from, to] = options.period();
    RecordListModel runs;
    // Without --operation, value() gives an empty string, and that is what the load receives.
    run_history::load(context.db, context.company, from, to, options.values.value(QStringLiteral("operation")), runs);
    QTextStream out(stdout);
    out.setEncoding(QStringConverter::Utf8);
    out << toCsv(runs, run_history::definition());
    return CliOk;
}

} // namespace routing
