#pragma once

#include <QtGlobal>

namespace routing {
class Database;
class RecordListModel;
class Ui;
struct ListDefinition;
} // namespace routing

namespace routing::monitoring {

class MonitoringSession;

// The monitoring calls of the company that failed (their log rows asked for resolution), newest first:
// "Log", "Data", "Recurso", "Operação", "Registro", "Identificador", "Chave", "Situação", "Pendente"
// ("Sim" until resolved) and "Retorno"; only those still pending when pendingOnly.
void loadLoggedFailures(Database& db, int company, bool pendingOnly, RecordListModel& list);
const ListDefinition& loggedFailureColumns();

// "Reenviar": the operation behind a failed call run again for its record through the session (its
// company set and its start-up done). When it succeeds, that row and every other one of the same
// operation and record are resolved. A row that is not the company's, or is already resolved, is refused
// with a message. True when the operation succeeded.
bool resendLoggedFailure(MonitoringSession& session, Ui& ui, qint64 idLog);

// "Reenviar" of every pending failed call of the session's company, once per operation and record (the newest
// row stands for the others), oldest first. True when each one succeeded.
bool resendPendingFailures(MonitoringSession& session, Ui& ui);

} // namespace routing::monitoring
