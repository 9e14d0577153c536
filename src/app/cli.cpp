#include "app/cli.h"

#include "app/cli_commands.h"
#include "app/cli_signals.h"
#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/logging.h"
#include "shell/core/terminal_ui.h"
#include "version/version.h"

#include <QCommandLineParser>
#include <QTextStream>
#include <algorithm>
#include <optional>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace routing {

namespace {

struct OptionHelp {
    QString name;
    QString valueName; // empty for a flag
    QString text;
};

// Every option of the CLI, global ones first; each command takes the global ones and those it names.
const QList<OptionHelp>& optionHelp()
{
    static const QList<OptionHelp> help{
        {"db", "URL", "postgresql://user:password@host:port/dbname (default: the PG* variables)"},
        {"company", "N", "the company's code (CODIGO_EMPRESA)"},
        {"yes", "", "answers Yes to every confirmation (needed when there is no terminal to ask)"},
        {"verbose", "", "says on standard error what the run does (the routing.* log categories at info level)"},
        {"from", "DD/MM/YYYY", "the first day of the period"},
        {"to", "DD/MM/YYYY", "the last day of the period"},
        {"orders", "N,N,...", "the orders, by number"},
        {"all", "", "every row of the list"},
        {"stale", "", "only the orders sent over [routing] stale_days days ago still without a manifest"},
        {"dry-run", "", "runs every check in a transaction that is rolled back: nothing is kept"},
        {"out", "PATH", "where the return's file is saved"},
        {"picture", "FILE.png", "also draws each manifest of the return as FILE-<manifest>.png"},
        {"families", "F,...", "the products of these families"},
        {"groups", "G,...", "the products of these groups"},
        {"vehicles", "CODE,...", "these vehicles"},
        {"operation", "TEXT", "the runs whose operation begins with TEXT"},
        {"pending", "", "the calls not yet resolved"},
        {"login", "", "also asks each monitoring service for a token with the configured login"},
    };
    return help;
}

const QStringList globalValueOptions{QStringLiteral("db"), QStringLiteral("company")};
const QStringList globalFlags{QStringLiteral("yes"), QStringLiteral("verbose")};

const char* const exitStatusText = "exit status: 0 when all the work was done, 1 when an error was shown or part of it "
                                   "was not done,\n2 for bad usage\n";

QString optionLines(const QStringList& names)
{
    QString text;
    for (const OptionHelp& option : optionHelp()) {
        if (!names.contains(option.name))
            continue;
        const QString left = QStringLiteral("  --") + option.name +
                             (option.valueName.isEmpty() ? QString() : QLatin1Char(' ') + option.valueName);
        text += left.leftJustified(24) + QLatin1Char(' ') + option.text + QLatin1Char('\n');
    }
    return text;
}

QString overview()
{
    QString text = QStringLiteral("usage: routing [--db URL] --company N [--yes] [--verbose] <command> [options]\n"
                                  "       routing --version | routing [COMMAND] --help\n");
    text += optionLines(globalValueOptions + globalFlags);
    text += QStringLiteral("commands:\n");
    for (const CliCommandSpec& command : cliCommands()) {
        for (const QString& line : command.usage)
            text += QStringLiteral("  ") + line + QLatin1Char('\n');
    }
    text += QLatin1String(exitStatusText);
    return text;
}

QString commandHelp(const CliCommandSpec& command)
{
    QString text;
    for (const QString& line : command.usage) {
        text += (text.isEmpty()                      ? QStringLiteral("usage: routing [global options] ")
                 : line.startsWith(QLatin1Char(' ')) ? QStringLiteral("                               ")
                                                     : QStringLiteral("       routing [global options] ")) +
                line.trimmed() + QLatin1Char('\n');
    }
    const QStringList own = command.valueOptions + command.flags;
    if (!own.isEmpty())
        text += QStringLiteral("options:\n") + optionLines(own);
    text += QStringLiteral("global options:\n") + optionLines(globalValueOptions + globalFlags);
    text += QLatin1String(exitStatusText);
    return text;
}

void addOptions(QCommandLineParser& parser, const QStringList& valueOptions, const QStringList& flags)
{
    for (const QString& name : valueOptions)
        parser.addOption(QCommandLineOption(name, QString(), QStringLiteral("value")));
    for (const QString& name : flags)
        parser.addOption(QCommandLineOption(name));
}

// The parser's failure in the words the CLI has always used.
UsageError parseFailure(const QCommandLineParser& parser, const QStringList& arguments, const QStringList& valueOptions)
{
    if (!parser.unknownOptionNames().isEmpty()) {
        const QString name = parser.unknownOptionNames().first();
        return {QStringLiteral("unknown option %1")
                    .arg((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name)};
    }
    for (const QString& word : arguments) {
        const QString name = word.section(QLatin1Char('='), 0, 0);
        if (word.startsWith(QLatin1String("--")) && word.contains(QLatin1Char('=')) &&
            !valueOptions.contains(name.mid(2)))
            return {QStringLiteral("%1 takes no value").arg(name)};
    }
    const QString last = arguments.size() > 1 ? arguments.last() : QString();
    if (last.startsWith(QLatin1String("--")) && valueOptions.contains(last.mid(2)))
        return {QStringLiteral("%1 needs a value").arg(last)};
    QString text = parser.errorText();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return {text};
}

// Where the command's name stands: the first word that is neither an option nor a global option's value.
int commandIndex(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word.startsWith(QLatin1Char('-'))) {
            if (globalValueOptions.contains(word.mid(2)) && word.startsWith(QLatin1String("--")))
                ++i;
            continue;
        }
        return i;
    }
    return -1;
}

const CliCommandSpec* findCommand(const QString& name)
{
    const auto& commands = cliCommands();
    const auto found =
        std::find_if(commands.cbegin(), commands.cend(), [&name](const CliCommandSpec& c) { return c.name == name; });
    return found == commands.cend() ? nullptr : &*found;
}

struct Invocation {
    const CliCommandSpec* command = nullptr;
    QString url;
    std::optional<int> company;
    bool assumeYes = false;
    bool verbose = false;
    CliOptions options;
    QString output; // --help or --version: printed, and nothing runs
};

// Reads a parser's share of the global options (the command's parser may repeat them).
void takeGlobals(const QCommandLineParser& parser, Invocation& invocation)
{
    if (parser.isSet(QStringLiteral("db")))
        invocation.url = parser.value(QStringLiteral("db"));
    if (parser.isSet(QStringLiteral("company"))) {
        bool ok = false;
        invocation.company = parser.value(QStringLiteral("company")).toInt(&ok);
        if (!ok)
            throw UsageError{QStringLiteral("--company needs a company code")};
    }
    invocation.assumeYes = invocation.assumeYes || parser.isSet(QStringLiteral("yes"));
    invocation.verbose = invocation.verbose || parser.isSet(QStringLiteral("verbose"));
}

void parseCommand(const QStringList& arguments, int index, Invocation& invocation)
{
    const CliCommandSpec& command = *invocation.command;
    QCommandLineParser parser;
    addOptions(parser, globalValueOptions + command.valueOptions, globalFlags + command.flags);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOption(help);
    const QStringList words = QStringList{arguments.first()} + arguments.mid(index + 1);
    if (!parser.parse(words))
        throw parseFailure(parser, words, globalValueOptions + command.valueOptions);
    if (parser.isSet(help)) {
        invocation.output = commandHelp(command);
        return;
    }
    takeGlobals(parser, invocation);
    invocation.options.words = parser.positionalArguments();
    for (const QString& name : command.valueOptions) {
        if (parser.isSet(name))
            invocation.options.values.insert(name, parser.value(name));
    }
    for (const QString& name : command.flags) {
        if (parser.isSet(name))
            invocation.options.flags.insert(name);
    }
}

void parseInvocation(const QStringList& arguments, Invocation& invocation)
{
    const int index = commandIndex(arguments);
    QCommandLineParser parser;
    addOptions(parser, globalValueOptions, globalFlags);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    parser.addOptions({help, version});
    const QStringList globals = index < 0 ? arguments : arguments.mid(0, index);
    if (!parser.parse(globals))
        throw parseFailure(parser, globals, globalValueOptions);
    if (parser.isSet(version)) {
        invocation.output = QString::fromStdString(versionLine("routing")) + QLatin1Char('\n');
        return;
    }
    if (index < 0 && parser.isSet(help)) {
        invocation.output = overview();
        return;
    }
    if (index < 0)
        throw UsageError{QStringLiteral("no command given")};
    invocation.command = findCommand(arguments[index]);
    if (!invocation.command)
        throw UsageError{QStringLiteral("unknown command %1").arg(arguments[index])};
    if (parser.isSet(help)) {
        invocation.output = commandHelp(*invocation.command);
        return;
    }
    takeGlobals(parser, invocation);
    parseCommand(arguments, index, invocation);
    if (invocation.output.isEmpty() && !invocation.company && !invocation.command->connectsItself)
        throw UsageError{QStringLiteral("--company is required")};
}

void printUsageError(const UsageError& error, const CliCommandSpec* command)
{
    const QString help =
        command ? QStringLiteral("routing %1 --help").arg(command->name) : QStringLiteral("routing --help");
    QTextStream(stderr) << "routing: " << error.text << ". Tente '" << help << "'." << Qt::endl;
}

// The process holds passwords and tokens: no core file may keep them.
void forbidCoreFiles()
{
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
}

int runCommand(const Invocation& invocation)
{
    if (const QString warning = urlPasswordWarning(invocation.url); !warning.isEmpty())
        QTextStream(stderr) << "routing: " << warning << Qt::endl;
    forbidCoreFiles();
    const SignalCancel cancelOnSignal;
    TerminalUi ui(invocation.assumeYes);
    try {
        Database db;
        const int company = invocation.company.value_or(0);
        if (!invocation.command->connectsItself) {
            db.attach(openConnection(invocation.url, QStringLiteral("routing-cli")));
            startHostSession(db, company);
        }
        CliContext context{db, ui, company, invocation.options, invocation.url};
        return invocation.command->run(context);
    } catch (const UsageError& e) {
        printUsageError(e, invocation.command);
        return CliUsage;
    } catch (const std::exception& e) {
        ui.error(errorText(e));
        return CliFailed;
    }
}

} // namespace

QString CliOptions::required(const QString& name) const
{
    if (!values.contains(name))
        throw UsageError{QStringLiteral("--%1 is required").arg(name)};
    return values.value(name);
}

QDate CliOptions::date(const QString& name) const
{
    const QDate date = QDate::fromString(required(name), QStringLiteral("dd/MM/yyyy"));
    if (!date.isValid())
        throw UsageError{QStringLiteral("--%1 needs a date as DD/MM/YYYY").arg(name)};
    return date;
}

std::pair<QDate, QDate> CliOptions::period() const
{
    const QDate from = date(QStringLiteral("from"));
    const QDate to = date(QStringLiteral("to"));
    if (from > to)
        throw UsageError{QStringLiteral("--from is after --to")};
    return {from, to};
}

void CliOptions::noWords() const
{
    if (!words.isEmpty())
        throw UsageError{QStringLiteral("unexpected %1").arg(words.first())};
}

const std::vector<CliCommandSpec>& cliCommands()
{
    static const std::vector<CliCommandSpec> commands{
        {"orders",
         {"orders pending|inconsistent|sent|routed --from DD/MM/YYYY --to DD/MM/YYYY",
          "orders sent --stale --from D --to D   (sent over [routing] stale_days days ago, still without a manifest)"},
         {"from", "to"},
         {"stale"},
         ordersCommand},
        {"addresses",
         {"addresses --from D --to D [--orders N,N,...]   (\"Verificar Endereços\": the pending orders' addresses",
          "                                a planner cannot place, as Pedido;Cliente;Problema; status 1 when any)"},
         {"from", "to", "orders"},
         {},
         addressesCommand},
        {"dispatch",
         {"dispatch   --from D --to D (--orders N,N,... | --all)"},
         {"from", "to", "orders"},
         {"all"},
         dispatchCommand},
        {"redispatch",
         {"redispatch --from D --to D (--orders N,N,... | --all)"},
         {"from", "to", "orders"},
         {"all"},
         redispatchCommand},
        {"import",
         {"import FILE [--dry-run]         (the company's layout picks Roadnet or PathFind)",
          "import visilog --from D --to D [--dry-run]"},
         {"from", "to"},
         {"dry-run"},
         importCommand},
        {"routed",
         {"routed show ID [--picture FILE.png] | routed file ID --out PATH | routed undo ID"},
         {"out", "picture"},
         {},
         routedCommand},
        {"initial-load",
         {"initial-load products (--families F,... | --groups G,... | --all)   (\"Gerar Carga\" of the marked groups)",
          "initial-load vehicles (--vehicles CODE,... | --all)",
          "initial-load clients --from D --to D"},
         {"families", "groups", "vehicles", "from", "to"},
         {"all"},
         initialLoadCommand},
        {"monitor",
         {"monitor send-order ORDER | monitor send-vehicles CODE,...   (Ravex 2.0)",
          "monitor route-return            (\"&Processar Retorno\", Ravex 2.0: the routes planned since the last run)",
          "monitor cancel-routes RETURN,...   (the routes and orders of route returns cancelled at Ravex)",
          "monitor log [--pending]         (the monitoring calls that failed; --pending: not yet resolved)",
          "monitor resend LOG_ID           (\"Reenviar\": the failed call's operation again for its record)",
          "monitor resend --pending        (\"Reenviar\" of every pending call, once per operation and record)"},
         {},
         {"pending"},
         monitorCommand},
        {"trip",
         {"trip send|resolve|cancel ROMANEIO   (the monitoring screen's trip mode: \"Envia\", \"Resolve\", "
          "\"Cancela\")"},
         {},
         {},
         tripCommand},
        {"history",
         {"history --from D --to D [--operation TEXT]   (the journal of runs as CSV; TEXT: the operation's beginning)"},
         {"from", "to", "operation"},
         {},
         historyCommand},
        {"recover",
         {"recover                         (finishes the dispatches cut off between recording and naming their files)"},
         {},
         {},
         recoverCommand},
        {"doctor",
         {"doctor [--login]                (checks the site's set-up: database, tables, settings, folders, services,",
          "                                clock; without --company, of every company)"},
         {},
         {"login"},
         doctorCommand,
         true},
    };
    return commands;
}

int runCli(const QStringList& arguments)
{
    Invocation invocation;
    try {
        parseInvocation(arguments, invocation);
    } catch (const UsageError& e) {
        printUsageError(e, invocation.command);
        return CliUsage;
    }
    if (!invocation.output.isEmpty()) {
        QTextStream(stdout) << invocation.output;
        return CliOk;
    }
    if (invocation.verbose)
        logging::showInfo();
    return runCommand(invocation);
}

} // namespace routing
