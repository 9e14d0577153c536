#pragma once

#include "monitoring/core/integration_console.h"
#include "net/json_answer.h"
#include "shell/core/clock.h"
#include "shell/core/error.h"

#include <QHash>
#include <QSet>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace routing {
class Database;
class RunJournal;
class HttpTransport;
struct HttpRequest;
} // namespace routing

namespace routing::monitoring {

// A dispatch stops here: the button handler catches it, shows its text and logs the failure record.
class DispatchAbort : public Error {
public:
    using Error::Error;
};

// A successful answer that does not hold what it must (an id): the call failed, nothing is written back.
class MalformedAnswer : public Error {
public:
    using Error::Error;
};
// The id a successful answer gives in that field (the field search); MalformedAnswer when it gives none
// that is a number or a short text.
QString requiredId(const JsonAnswer& answer, const QString& field);

// The lock of the button handler (Database::SessionLock): one per console API.
constexpr int monitoringLockSpace = 0x4D4F4E49;
// The red line of a button pressed while another session works with the same API.
QString integrationBusyMessage();

// The Ravex login of the password grant: [ravex] username and password in the settings file.
struct RavexLogin {
    QString username;
    QString password;
    static RavexLogin fromSettings();
};

// Trafegus's application code (the "X-App-Trafegus" header): [trafegus] app_code in the settings file.
QString trafegusAppCode();

// A token or uuid inside a JSON text replaced by asterisks, for the log and the progress pane.
QString maskedJson(const QString& json, const QStringList& fields);
QString maskedJson(const JsonAnswer& answer, const QStringList& fields);

// One call of a console resource, as a member of an operation describes it (the resource call of every
// monitoring operation).
struct ResourceCall {
    QString recurso;  // the console resource
    QString progress; // the black line first (none when empty)
    QByteArray method = "POST";
    // The address from the console's one (a suffix or a placeholder); the console's own when not given.
    std::function<QString(const QString& consoleAddress)> address;
    QString body = QStringLiteral("{}"); // the request text
    // The request text the success's log row keeps, and the one a failure's record keeps (the body when not
    // given): PathFind's release keeps its address.
    std::function<QString(const QString& address)> loggedRequest;
    std::function<QString(const QString& address)> failedRequest;
    // Status 200 and the answer's "success" "true" when not given.
    std::function<bool(int status, const JsonAnswer& answer)> succeeded;
    // An answer (status 200 to 499) that is no success is handled here, when given, instead of as a failed
    // call: the service refused the record. Its result is the call's.
    std::function<bool(int status, const JsonAnswer& answer)> onRefusal;
    // The write-back and the success line; a database error there is a failed call, and so is any other
    // error when failsOnAnyError is set.
    std::function<void(const JsonAnswer& answer)> onSuccess;
    bool failsOnAnyError = false;
    // Whether a success is logged (always when not given).
    std::function<bool()> logSuccess;
    int kind = 0; // of the log row
    std::function<QString(const JsonAnswer& answer)> logText;
    std::function<QString(const JsonAnswer& answer)> logKey;
    QString pendingIdentificador;
    QString failureText;
    QString closingText = QStringLiteral(", verifique no console de integração");
    bool abortOnFailure = false;
    // A missing console row or login aborts the dispatch; when cleared it only fails the call (and sets vErro).
    bool abortOnConsoleFailure = true;
};

// ResourceCall::address for an address whose placeholders (":id_rota") take these values, and for one the
// value follows; values are percent-encoded, so that a "/" or "?" in them cannot change the address.
using AddressRule = std::function<QString(const QString& consoleAddress)>;
AddressRule withPlaceholders(const QList<std::pair<QString, QString>>& values);
AddressRule followedBy(const QString& value);

// What TF_IntegracaoMonitoramentoViagens keeps for its operations, without its widgets: the screen's
// fields, the failure record, the token in use and the checks and authentication every dispatch runs.
class MonitoringSession {
public:
    MonitoringSession(Database& db,
                      HttpTransport& transport,
                      ProgressPane& pane,
                      WorkstationClock clock = systemClock());

    // Start-up: company 1's parameters (always 1), the integration code and vIdApi.
    void FormShow();

    // The screen's fields (the caller sets the first three).
    int vCodigoEmpresa = 0;
    double vSequencialPedido = 0;
    double vSequencialRomaneio = 0;
    double vCodigoEquipamento = 0; // the vehicle "Envia Carga" sends
    int vIdApi = 0;
    QString actionButton; // the action word of the button under way (the checks read it)
    int vStatusCode = 0;
    QString vJsonEnvio;
    QString vJsonRetorno;
    QString vIdentificador;
    bool vErro = false;
    // The bearer token the last authentication attached.
    const QString& accessToken() const { return m_accessToken; }
    // The record in hand inside a dispatch.
    double vCodigoCliente = 0;
    double vSequencialTipoCliente = 0;
    double vSequencialProduto = 0;
    double vSequencialItemPedido = 0;
    double vSequencialNota = 0;
    double vSequencialItemNota = 0;
    QString vIdRota;                   // the Ravex route in hand
    double vidRetornoRoteirizador = 0; // the route return the route cancellation works on
    bool vViagemFaturada = false;
    QString vForm; // the opening screen's name; "Faturamento" shows Ravex's trip header too

    const QVariantMap& Q_Parametros() const { return m_parameters; }
    // LAYOUT_INTEGRACAO: "P", "T" or "X".
    QString integracao() const;

    // The button handler: stores the action word, clears the failure texts and runs the dispatcher for its
    // record (the order, the vehicle); an error that escapes it becomes a black line and a log row of the
    // failure record, and so does a failure that ends it. One session of the database at a time works
    // with an API. True when the dispatcher succeeded; then the log rows of earlier failures of the same
    // operation and record are resolved.
    bool runButton(const QString& actionWord,
                   qint64 record,
                   const std::function<bool(int idApi, const QString& integracao)>& dispatcher);

    bool ValidaParametrizacao(int idApi, const QString& integracao);
    // A resource call: true on success; false, or DispatchAbort when the member aborts, on failure.
    bool callResource(int idApi, const ResourceCall& call);
    bool Autenticacao(int idApi, const QString& recurso);
    // The token request alone, whatever token is kept (the site check's --login): the token is neither kept nor
    // logged; a failure is a red line.
    bool requestNewToken(int idApi, const QString& recurso);

    void exibirLog(const QString& texto, LineColour cor);
    // The journal row of the button under way (null outside one), for the counts of what it did.
    RunJournal* journal() const { return m_journal; }
    void gravarLogIntegracao(const QString& recurso, const LogEntry& entry, int idApi);
    // Several rows of one resource at once (the order rows of a route).
    void gravarLogsIntegracao(const QString& recurso, const QList<LogEntry>& entries, int idApi);
    // The console row of a resource; remembered as the one the handler logs against.
    std::optional<ConsoleResource> consoleRow(int idApi, const QString& recurso);
    // The failure record of a check or setting that stops the operation before any request: logged, but
    // not kept for "Reenviar", which could only be refused again.
    void setFailure(int status, const QString& envio, const QString& identificador);
    // The failure record of a call the service failed or refused: logged and kept for "Reenviar".
    void setCallFailure(int status, const QString& envio, const QString& identificador);
    // A service's refusal the button handler logs as the failure record (with the answer), and vErro.
    void refuse(int status, const QString& envio, const QString& identificador, const QString& answer);
    // A record that cannot go (the check says so before any request): the failure record, and vErro.
    void refuseRecord(const QString& identificador);
    // The authentication Autenticacao attached: HTTP Basic, or the bearer token.
    void authorize(HttpRequest& request) const;
    // While held, logging a call of the resource leaves its pointer where it is (the routes search moves
    // its pointer itself, after a complete run).
    void holdPointer(const QString& recurso) { m_heldPointers.insert(recurso.toUpper()); }
    // The workstation's clock.
    QDateTime now() const { return m_clock(); }
    // The screen's trip status (STATUS_MONITORAMENTO, null and no trip read as 0).
    int tripStatus();
    void setTripStatus(int status);
    QString tripNumber() const;

    Database& database() const { return m_db; }
    HttpTransport& transport() const { return m_transport; }

private:
    bool runLocked(const QString& actionWord,
                   qint64 record,
                   const std::function<bool(int idApi, const QString& integracao)>& dispatcher);
    bool runDispatcher(const std::function<bool(int idApi, const QString& integracao)>& dispatcher);
    void logFailureRecord();
    // The console checks of a resource's row (its login, then its name; a missing row fails both), each failure
    // the failure record and a red line; abort: the first failure aborts the dispatch, else it sets vErro.
    bool consoleRowUsable(const std::optional<ConsoleResource>& row, int idApi, const QString& recurso, bool abort);
    // keep: the token is the session's and the console's from now on, and the request is logged.
    bool requestToken(const ConsoleResource& row, int idApi, const QString& recurso, bool keep = true);
    bool trafegusApplication(const QString& code);

    Database& m_db;
    HttpTransport& m_transport;
    QString m_accessToken; // the bearer token Autenticacao attached
    ProgressPane& m_pane;
    WorkstationClock m_clock;
    QVariantMap m_parameters;
    std::optional<ConsoleResource> m_lastRow;
    std::optional<LogOrigin> m_origin; // while a button's dispatcher runs
    QSet<QString> m_heldPointers;
    QString m_tokenResource;        // upper case, as the console's rows name it
    bool m_failureFromCall = false; // whether the failure record is a call's, for "Reenviar"
    QHash<QString, std::optional<ConsoleResource>> m_consoleRows; // read during the dispatch in hand
    RunJournal* m_journal = nullptr;                              // while a button runs
    QString m_lastFailureLine;                                    // the last red line of the button under way
    QString m_basicUser;
    QString m_basicPassword;
    QByteArray m_appHeader; // Trafegus's application code, sent with every request
};

} // namespace routing::monitoring
