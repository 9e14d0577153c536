#include "app/cli.h"

#include "app/cli_commands.h"
#include "app/cli_signals.h"
#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/terminal_ui.h"

#include <QTextStream>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace routing {

namespace {

const char* const usage =
    "usage: routing [--db URL] --company N [--yes] <command> [options]\n"
    "  URL: postgresql://user:password@host:port/dbname (default: the PG* variables)\n"
    "  --yes answers Yes to every confirmation (needed when there is no terminal to ask)\n"
    "commands:\n"
    "  orders pending|inconsistent|sent|routed --from DD/MM/YYYY --to DD/MM/YYYY\n"
    "  orders sent --stale --from D --to D   (sent over [routing] stale_days days ago, still without a manifest)\n"
    "  addresses --from D --to D [--orders N,N,...]   (\"Verificar Endereços\": the pending orders' addresses\n"
    "                                  a planner cannot place, as Pedido;Cliente;Problema; status 1 when any)\n"
    "  dispatch   --from D --to D (--orders N,N,... | --all)\n"
    "  redispatch --from D --to D (--orders N,N,... | --all)\n"
    "  import FILE [--dry-run]         (the company's layout picks Roadnet or PathFind)\n"
    "  import visilog --from D --to D [--dry-run]\n"
    "  routed show ID [--picture FILE.png] | routed file ID --out PATH | routed undo ID\n"
    "  initial-load products (--families F,... | --groups G,... | --all)   (\"Gerar Carga\" of the marked groups)\n"
    "  initial-load vehicles (--vehicles CODE,... | --all)\n"
    "  initial-load clients --from D --to D\n"
    "  monitor send-order ORDER | monitor send-vehicles CODE,...   (Ravex 2.0)\n"
    "  monitor route-return            (\"&Processar Retorno\", Ravex 2.0: the routes planned since the last run)\n"
    "  monitor cancel-routes RETURN,...   (the routes and orders of route returns cancelled at Ravex)\n"
    "  monitor log [--pending]         (the monitoring calls that failed; --pending: not yet resolved)\n"
    "  monitor resend LOG_ID           (\"Reenviar\": the failed call's operation again for its record)\n"
    "  trip send|resolve|cancel ROMANEIO   (the monitoring screen's trip mode: \"Envia\", \"Resolve\", \"Cancela\")\n"
    "  history --from D --to D [--operation TEXT]   (the journal of runs as CSV; TEXT: the operation's beginning)\n"
    "  recover                         (finishes the dispatches cut off between recording and naming their files)\n"
    "exit status: 0 when all the work was done, 1 when an error was shown or part of it was not done,\n"
    "2 for bad usage\n";

struct GlobalOptions {
    QString url;
    int company = 0;
    bool assumeYes = false;
    QString command;
    QStringList rest;
};

QString takeValue(const QStringList& arguments, int& i)
{
    if (i + 1 >= arguments.size())
        throw UsageError{QStringLiteral("%1 needs a value").arg(arguments[i])};
    return arguments[++i];
}

GlobalOptions parseGlobal(const QStringList& arguments)
{
    GlobalOptions options;
    bool companyGiven = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word == QLatin1String("--db")) {
            options.url = takeValue(arguments, i);
        } else if (word == QLatin1String("--company")) {
            bool ok = false;
            options.company = takeValue(arguments, i).toInt(&ok);
            if (!ok)
                throw UsageError{QStringLiteral("--company needs a company code")};
            companyGiven = true;
        } else if (word == QLatin1String("--yes")) {
            options.assumeYes = true;
        } else if (options.command.isEmpty() && !word.startsWith(QLatin1String("--"))) {
            options.command = word;
        } else if (!options.command.isEmpty()) {
            options.rest << word;
        } else {
            throw UsageError{QStringLiteral("unknown option %1").arg(word)};
        }
    }
    if (options.command.isEmpty())
        throw UsageError{QStringLiteral("no command given")};
    if (!cliCommands().count(options.command))
        throw UsageError{QStringLiteral("unknown command %1").arg(options.command)};
    if (!companyGiven)
        throw UsageError{QStringLiteral("--company is required")};
    return options;
}

} // namespace

std::map<QString, CliCommand>& cliCommands()
{
    static std::map<QString, CliCommand> commands{
        {QStringLiteral("orders"), ordersCommand},
        {QStringLiteral("addresses"), addressesCommand},
        {QStringLiteral("dispatch"), dispatchCommand},
        {QStringLiteral("redispatch"), redispatchCommand},
        {QStringLiteral("import"), importCommand},
        {QStringLiteral("routed"), routedCommand},
        {QStringLiteral("monitor"), monitorCommand},
        {QStringLiteral("initial-load"), initialLoadCommand},
        {QStringLiteral("trip"), tripCommand},
        {QStringLiteral("history"), historyCommand},
        {QStringLiteral("recover"), recoverCommand},
    };
    return commands;
}

int runCli(const QStringList& arguments)
{
    QTextStream err(stderr);
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << usage;
        return CliOk;
    }
    GlobalOptions options;
    try {
        options = parseGlobal(arguments);
    } catch (const UsageError& e) {
        err << "routing: " << e.text << "\n" << usage;
        return CliUsage;
    }
    if (const QString warning = urlPasswordWarning(options.url); !warning.isEmpty())
        err << "routing: " << warning << "\n";
    err.flush();
    // The process holds passwords and tokens: no core file may keep them.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const SignalCancel cancelOnSignal;
    TerminalUi ui(options.assumeYes);
    try {
        Database db;
        db.attach(openConnection(options.url, QStringLiteral("routing-cli")));
        startHostSession(db, options.company);
        CliContext context{db, ui, options.company, options.rest};
        return cliCommands().at(options.command)(context);
    } catch (const UsageError& e) {
        err << "routing: " << e.text << "\n" << usage;
        return CliUsage;
    } catch (const std::exception& e) {
        ui.error(errorText(e));
        return CliFailed;
    }
}

} // namespace routing
