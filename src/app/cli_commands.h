#pragma once

#include "app/cli.h"

#include <QVariantMap>
#include <optional>
#include <utility>

namespace routing {

class SelectableListModel;

// orders pending|inconsistent|sent|routed --from DD/MM/YYYY --to DD/MM/YYYY: the list as CSV; with
// orders sent --stale, only the orders sent more than [routing] stale_days days ago still without a manifest.
int ordersCommand(CliContext& context);

// dispatch|redispatch --from D --to D (--orders N,N,... | --all): "&Gerar" on "Pendentes" / "Enviados".
int dispatchCommand(CliContext& context);
int redispatchCommand(CliContext& context);
// recover: what the company's dispatches cut off between their commit and their files' names left
// (the files of recorded orders get their names, hidden files of runs that recorded nothing go), as the
// next dispatch would do it; "recovered: N runs".
int recoverCommand(CliContext& context);

// import FILE [--dry-run] | import visilog --from D --to D [--dry-run]: "&Processar Retorno" (the
// company's layout picks the file importer); the inconsistencies (or, for a dry run, the analysis) as CSV
// separated by ";".
int importCommand(CliContext& context);
// routed show ID | routed file ID --out PATH | routed undo ID: the "Roteirizados" tab's buttons.
int routedCommand(CliContext& context);

// monitor send-order ORDER | monitor send-vehicles CODE,...: the Ravex layout's "Enviar" of an order and
// of vehicles, with the monitoring screen's lines as "progress: <class>: <text>"; monitor log [--pending]:
// the failed calls as CSV separated by ";"; monitor resend LOG_ID: "Reenviar"; monitor route-return and
// monitor cancel-routes RETURN,...: the Ravex route return and the route cancellation.
int monitorCommand(CliContext& context);

// initial-load products|vehicles|clients: the "Carga Inicial" buttons, the rows chosen with --all or the
// codes (--families/--groups, --vehicles), the clients of --from/--to; "file: PATH" once written.
int initialLoadCommand(CliContext& context);

// The monitoring screen's operation of an action word for each record, its lines printed as
// "progress: <class>: <text>"; 0 when every one succeeded.
int runMonitoringOperation(CliContext& context, const QString& actionWord, const QList<qint64>& records);

// trip send|resolve|cancel ROMANEIO: the monitoring screen's trip mode ("Envia", "Resolve", "Cancela").
int tripCommand(CliContext& context);

// history --from D --to D [--operation TEXT]: the journal of runs begun in the period as CSV, newest first;
// --operation keeps the runs whose operation begins with the text.
int historyCommand(CliContext& context);

// The company's parameter row; says so and gives none when it has no row.
std::optional<QVariantMap> requireParameters(CliContext& context);

// doctor [--login]: the site's set-up checked line by line (OK, AVISO, ERRO); status 1 when any ERRO.
int doctorCommand(CliContext& context);

// addresses --from D --to D [--orders N,N,...]: "Verificar Endereços", the pending orders' address problems
// as CSV separated by ";" (Pedido;Cliente;Problema, a line per problem); status 1 when there is any.
int addressesCommand(CliContext& context);

// Marks the list's rows of the orders given by --orders N,N,...; an order the list does not hold is refused
// (an Error naming the list, "pendentes" or "enviados").
void markOrders(SelectableListModel& list, const CliOptions& options, const QString& listName);

} // namespace routing
