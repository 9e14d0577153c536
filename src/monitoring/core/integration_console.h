#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace routing {
class Database;
}

namespace routing::monitoring {

// The colours of the progress pane's lines: progress, success, failure, and a note that a record was
// already integrated (the system's highlight colour).
enum class LineColour { Black, Green, Red, Highlight };
// The line's class as the command line prints it: "progress", "success", "failure", "note".
QString colourClass(LineColour colour);

// Where the monitoring operations write their lines (exibirLog): the screen's pane or a terminal.
class ProgressPane {
public:
    virtual ~ProgressPane() = default;
    virtual void exibirLog(const QString& texto, LineColour cor) = 0;
};

// One resource of an API of the integration console (Q_ParametrosIntegracao).
struct ConsoleResource {
    int idApi = 0;
    QString integracao; // the API's name
    QString operador;   // dominio, trimmed: PathFind's operation code
    QString usuario;    // null when not set
    QString senha;      // null when not set
    QString token;
    QString nomeRecurso; // upper case
    QString recurso;     // the resource's address
    int idRecurso = 0;
    QString dataInicial; // ponteiro_integracao, dd/mm/yyyy hh24:mi:ss
};
// The resource of that name (letter case ignored) of the API; nothing when the console has none.
std::optional<ConsoleResource> Q_ParametrosIntegracao(Database& db, int idApi, const QString& recurso);

// Q_ValidaToken: the stored token and the end of its validity (the resource's pointer plus 120 minutes).
struct StoredToken {
    QString token;      // null when none is stored
    QDateTime validade; // invalid when the resource has no pointer
};
std::optional<StoredToken> Q_ValidaToken(Database& db, int idApi, const QString& recurso);

// getCamposJsonString: the text of the first scalar field of that name (trimmed, letter case ignored),
// depth first through objects and the first element of arrays; empty when there is none or the text is
// not a JSON object. The text is reduced to 7-bit ASCII first ("?" for any other character).
QString getCamposJsonString(const QString& json, const QString& value);

// The kinds of operation a log row names.
enum class OperationKind { Inclusao = 0, Alteracao = 1, Consulta = 2, Exclusao = 3, Patch = 4 };
// identificador: the text, a blank and the kind's word ("INCLUSÃO", ...); the word alone for no text.
QString logIdentificador(const QString& texto, int tipo);

// The status a failure record keeps when the failure is this side's, not the service's: a check that stopped the
// operation before any request, or an answer that could not be handled. No HTTP status is 999; the log reads it as
// pending on the client's side.
constexpr int clientFailureStatus = 999;

// situacao and resolve_integracao of a call's HTTP status (or clientFailureStatus).
struct LogSituation {
    QString situacao;
    int resolve = 1;
};
LogSituation logSituation(int status);

// The operation a button started and the record it worked for (an order, a vehicle). A log row that asks
// for resolution keeps it beside the row, so that the call can be sent again for that record.
struct LogOrigin {
    int company = 0;
    QString operacao; // the button's action word
    qint64 registro = 0;
};

// One log row's contents (its resource and API are given beside it).
struct LogEntry {
    int tipo = 0;
    QString identificador;
    QString retorno;
    QString envio;
    QString chave;
    int status = 0;
};

// gravarLogIntegracao: one row of VALTO_MAT.INTEGRACAO_LOG for the resource, and the resource's pointer
// moved to now (the workstation's time) unless told not to; with an origin, a row that asks for resolution keeps it.
// Nothing when the console has no such resource.
void gravarLogIntegracao(Database& db,
                         const QString& recurso,
                         const LogEntry& entry,
                         int idApi,
                         const QDateTime& now,
                         const LogOrigin* origin = nullptr,
                         bool movePointer = true);
// Several rows of one resource at once, numbered in the given order, as gravarLogIntegracao writes each.
void gravarLogsIntegracao(Database& db,
                          const QString& recurso,
                          int idApi,
                          const QList<LogEntry>& entries,
                          const QDateTime& now,
                          const LogOrigin* origin = nullptr,
                          bool movePointer = true);

// The resource's pointer (ponteiro_integracao) set to that moment.
void setPonteiroIntegracao(Database& db, int idRecurso, const QDateTime& moment);

// The rows of that origin that still ask for resolution marked resolved, once its operation succeeded.
void resolveLoggedFailures(Database& db, const LogOrigin& origin);

} // namespace routing::monitoring
