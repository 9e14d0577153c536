#include "app/cli_commands.h"
#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring/core/ravex_vehicles.h"
#include "net/http_transport.h"
#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/terminal_ui.h"

#include <QTextStream>

namespace routing {

namespace {

using namespace monitoring;

// The monitoring screen's lines on the terminal: "progress: <class>: <text>".
class TerminalPane : public ProgressPane {
public:
    void exibirLog(const QString& texto, LineColour cor) override
    {
        QTextStream(stdout) << "progress: " << colourClass(cor) << ": " << texto << Qt::endl;
        failed = failed || cor == LineColour::Red;
    }
    bool failed = false;
};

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

} // namespace

int monitorCommand(CliContext& context)
{
    const CliOptions options = CliOptions::parse(context.arguments, {});
    const QString command = options.words.value(0);
    if ((command != QLatin1String("send-order") && command != QLatin1String("send-vehicles")) ||
        options.words.size() != 2)
        throw UsageError{QStringLiteral("monitor needs send-order ORDER or send-vehicles CODE,...")};
    const QList<qint64> records = numbers(options.words.at(1),
                                          command == QLatin1String("send-order") ? QStringLiteral("send-order")
                                                                                 : QStringLiteral("send-vehicles"));
    if (command == QLatin1String("send-order") && records.size() != 1)
        throw UsageError{QStringLiteral("send-order sends one order")};
    if (!requireParameters(context))
        return CliFailed;
    if (routing_lists::layoutCode(routing_lists::companyParameters(context.db, context.company)) !=
        LayoutRules::Ravex) {
        context.ui.error(QStringLiteral("A empresa %1 não usa a Ravex 2.0 como roteirizador.").arg(context.company));
        return CliFailed;
    }
    HttpTransport transport;
    TerminalPane pane;
    MonitoringSession session(context.db, transport, pane);
    session.vCodigoEmpresa = context.company;
    session.FormShow();
    bool done = true;
    for (qint64 record : records) {
        bool sent = false;
        if (command == QLatin1String("send-order")) {
            session.vSequencialPedido = double(record);
            RavexOrderSubmission submission(session);
            session.runButton(QStringLiteral("Envia Pedido"), [&](int idApi, const QString& code) {
                sent = submission.OperacaoEnviaPedido(idApi, code);
            });
        } else {
            RavexVehicleSubmission submission(session);
            session.runButton(QStringLiteral("Envia Carga"), [&](int idApi, const QString& code) {
                sent = submission.OperacaoEnviaCarga(idApi, code, record);
            });
        }
        done = done && sent;
    }
    return done && !pane.failed ? CliOk : CliFailed;
}

} // namespace routing
