/*
 * Runs the monitoring operations from the command line: sending orders, vehicles and trips,
 * processing route returns, cancelling routes, and listing or resending logged failures. The
 * commands parse their words, check the company and mostly end in runMonitoringOperation, which
 * opens one session and runs an action for each record in it. There a failure reaches the exit
 * status by two roads, the result of the operation and the red lines that the pane remembers. The
 * resend commands open a session of their own and go by the result of the resend call.
 */
#include "app/cli_commands.h"
#include "monitoring/core/call_outbox.h"
#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "net/http_transport.h"
#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/list_definitions.h"
#include "routing_screen/core/routing_lists.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/record_list_model.h"
#include "shell/core/terminal_ui.h"

#include <QTextStream>

namespace routing {

namespace {

using namespace monitoring;

// The monitoring screen's lines on the terminal: "progress: <class>: <text>".
class TerminalPane : public ProgressPane {
public:
    // A red line marks the pane as failed for good: nothing here resets the flag, so later lines
    // in other colours do not undo it.
    void exibirLog(const QString& texto, LineColour cor) override
    {
        QTextStream(stdout) << "progress: " << colourClass(cor) << ": " << texto << Qt::endl;
        failed = failed || cor == LineColour::Red;
    }
    bool failed = false;
};

// The monitoring screen of the command line: the company's session after its start-up, lines on the terminal.
struct TerminalMonitoring {
    // The company is set before FormShow, which does the start-up; the other way round, the
    // start-up would run without the company's number.
    explicit TerminalMonitoring(CliContext& context)
        : session(context.db, transport, pane)
    {
        session.vCodigoEmpresa = context.company;
        session.FormShow();
    }
    // The transport and the pane stand before the session because its constructor takes both.
    // Members are built in the order of declaration and destroyed in reverse, so the session also
    // goes first at the end.
    HttpTransport transport;
    TerminalPane pane;
    MonitoringSession session;
};

// Reads "3, 4,,5" as 3, 4 and 5: blanks around a number are trimmed and empty parts dropped. Order
// and duplicates are kept, so 4,4 runs an operation twice for 4. A part of blanks only is refused,
// as it is no number once trimmed.
QList<qint64> numbers(const QString& text, const QString& what)
{
    QList<qint64> values;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        values << part.trimmed().toLongLong(&ok);
        if (!ok)
            throw UsageError{QStringLiteral("%1 needs numbers separated by commas").arg(what)};
    }
    if (values.isEmpty())
        throw UsageError{QStringLiteral("%1 needs numbers separated by commas").arg(what)};
    return values;
}

// Shows exactly one message when it refuses: requireParameters reports a company without
// parameters, and the lines below report one with another layout.
bool requireRavexLayout(CliContext& context)
{
    if (!requireParameters(context))
        return false;
    if (routing_lists::layoutCode(routing_lists::companyParameters(context.db, context.company)) == LayoutRules::Ravex)
        return true;
    context.ui.error(QStringLiteral("A empresa %1 não usa a Ravex 2.0 como roteirizador.").arg(context.company));
    return false;
}

// send-order ORDER | send-vehicles CODE,...: every record through the button handler, as the screen does.
int sendCommand(CliContext& context, const QString& command, const QString& recordList)
{
    const bool order = command == QLatin1String("send-order");
    const QList<qint64> records = numbers(recordList, command);
    // Vehicles may come as a list of codes, but an order goes alone, so "send-order 5,6" is
    // refused before the database is asked anything.
    if (order && records.size() != 1)
        throw UsageError{QStringLiteral("send-order sends one order")};
    if (!requireRavexLayout(context))
        return CliFailed;
    return runMonitoringOperation(context, order ? enviaPedidoAction : enviaCargaAction, records);
}

// The failures are read from the database alone, so this needs neither the company's parameters
// nor a monitoring session with its start-up.
int logCommand(CliContext& context, bool pendingOnly)
{
    RecordListModel list;
    loadLoggedFailures(context.db, context.company, pendingOnly, list);
    QTextStream(stdout) << toCsv(list, loggedFailureColumns(), QLatin1Char(';')) << Qt::flush;
    return CliOk;
}

int resendCommand(CliContext& context, const QString& logId)
{
    bool ok = false;
    const qint64 idLog = logId.toLongLong(&ok);
    if (!ok)
        throw UsageError{QStringLiteral("resend needs the number of a log row")};
    if (!requireParameters(context))
        return CliFailed;
    TerminalMonitoring monitoring(context);
    // The status follows the result of the resend; red lines printed on the way are not looked at
    // here.
    return resendLoggedFailure(monitoring.session, context.ui, idLog) ? CliOk : CliFailed;
}

int resendPending(CliContext& context)
{
    if (!requireParameters(context))
        return CliFailed;
    TerminalMonitoring monitoring(context);
    return resendPendingFailures(monitoring.session, context.ui) ? CliOk : CliFailed;
}

} // namespace

// All records share one session, so the start-up runs once however many there are. An empty list
// would end in CliOk; the callers refuse empty input before they get here.
int runMonitoringOperation(CliContext& context, const QString& actionWord, const QList<qint64>& records)
{
    TerminalMonitoring monitoring(context);
    bool done = true;
    // The operation stands to the left of && so that it runs for each record even after a failure.
    // With records 5, 6 and 7 and a failure at 6, 7 is still tried and done ends as false.
    // Swapped, the first failure would skip the rest.
    for (qint64 record : records)
        done = runOperation(monitoring.session, actionWord, record) && done;
    return done && !monitoring.pane.failed ? CliOk : CliFailed;
}

int monitorCommand(CliContext& context)
{
    const CliOptions& options = context.options;
    const bool pendingOnly = options.flag(QStringLiteral("pending"));
    const QString command = options.words.value(0);
    if (pendingOnly && command != QLatin1String("log") && command != QLatin1String("resend"))
        throw UsageError{QStringLiteral("--pending goes with monitor log or monitor resend")};
    // Handled ahead of the general branches, so that --pending together with a log row is refused;
    // further down, the flag would be ignored and the single row resent.
    if (command == QLatin1String("resend") && pendingOnly) {
        if (options.words.size() != 1)
            throw UsageError{QStringLiteral("resend takes a log row or --pending, not both")};
        return resendPending(context);
    }
    // The number of words is part of each condition, so a known command with too few or too many
    // words falls through to the usage error at the end.
    if ((command == QLatin1String("send-order") || command == QLatin1String("send-vehicles")) &&
        options.words.size() == 2)
        return sendCommand(context, command, options.words.at(1));
    // This operation takes no record from the user; the single 0 makes the loop over the records
    // run once.
    if (command == QLatin1String("route-return") && options.words.size() == 1)
        return requireRavexLayout(context) ? runMonitoringOperation(context, processaRetornoAction, {0}) : CliFailed;
    if (command == QLatin1String("cancel-routes") && options.words.size() == 2) {
        // The numbers are parsed first, so a typing mistake is reported without a look at the
        // company's layout.
        const QList<qint64> returns = numbers(options.words.at(1), command);
        return requireRavexLayout(context) ? runMonitoringOperation(context, cancelaRotaAction, returns) : CliFailed;
    }
    if (command == QLatin1String("log") && options.words.size() == 1)
        return logCommand(context, pendingOnly);
    if (command == QLatin1String("resend") && options.words.size() == 2)
        return resendCommand(context, options.words.at(1));
    throw UsageError{
        QStringLiteral("monitor needs send-order ORDER, send-vehicles CODE,..., route-return, cancel-routes "
                       "RETURN,..., log [--pending], resend LOG_ID or resend --pending")};
}

int tripCommand(CliContext& context)
{
    const CliOptions& options = context.options;
    // The map serves twice: it lists the words that are accepted and gives the action that belongs
    // to each.
    static const QMap<QString, QString> actions{{QStringLiteral("send"), enviaAction},
                                                {QStringLiteral("resolve"), resolveAction},
                                                {QStringLiteral("cancel"), cancelaAction}};
    bool ok = false;
    // A missing second word reads as an empty string, which leaves ok false. In the condition
    // below, at(0) is reached only once the size is known to be 2.
    const qint64 trip = options.words.value(1).toLongLong(&ok);
    if (options.words.size() != 2 || !actions.contains(options.words.at(0)) || !ok)
        throw UsageError{QStringLiteral("trip needs send, resolve or cancel and the trip (ROMANEIO) number")};
    // The trip is looked up together with the company, so a trip of another company is refused
    // like one that does not exist, before a session is opened. No particular layout is asked for,
    // unlike with the sending commands of monitor.
    if (!context.db
             .value(QStringLiteral("SELECT 1 FROM VALTO_VEN.ROMANEIO WHERE CODIGO_EMPRESA = :EMPRESA AND "
                                   "SEQUENCIAL_ROMANEIO = :ROMANEIO"),
                    {{QStringLiteral("EMPRESA"), context.company}, {QStringLiteral("ROMANEIO"), trip}})
             .isValid()) {
        context.ui.error(QStringLiteral("O romaneio %1 não existe na empresa %2.").arg(trip).arg(context.company));
        return CliFailed;
    }
    return runMonitoringOperation(context, actions.value(options.words.at(0)), {trip});
}

} // namespace routing
