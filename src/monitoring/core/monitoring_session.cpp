/*
 * Runs the operation a monitoring button starts and records how it went. runButton clears the last
 * run's state and opens the journal, runLocked takes the integration's lock and sets the origin,
 * and runDispatcher calls the given work and turns a failure into a log row. A failing step leaves
 * its status, texts and identifier in members, which are read once the dispatcher has ended.
 * FormShow has to come first, since it loads the parameters and the API id; Autenticacao comes
 * before callResource, since it sets the credentials that authorize adds.
 */
#include "monitoring/core/monitoring_session.h"

#include "net/http_transport.h"
#include "shell/core/database.h"
#include "shell/core/module_schema.h"
#include "shell/core/run_journal.h"
#include "shell/core/settings.h"

#include <QScopeGuard>
#include <QUrl>
#include <nlohmann/json.hpp>

namespace routing::monitoring {

namespace {

using Json = nlohmann::ordered_json;

const QString apiMissing = QStringLiteral("Atenção, API para comunicação com sistema de monitoramento não "
                                          "parametrizada. Verifique nos Parâmetros Comerciais, aba Sistema "
                                          "Monitoramento");
const QString loginMissing = QStringLiteral("Atenção, recurso login não parametrizado no Console de Integração");
constexpr int requestTimeoutMs = 30000;
// Tokens are longer than record ids (a signed token runs to a few hundred characters).
constexpr int maxTokenLength = 8192;
// What a member's silent abort says when the button handler shows it.
const QString silentAbortText = QStringLiteral("Operação abortada.");

// Null and empty text both count as not set; a parameter holding 0 counts as set.
bool isNull(const QVariant& value)
{
    return value.isNull() || value.toString().isEmpty();
}

// Walks nested objects and arrays and overwrites in place the strings whose name is listed, in any
// letter case. With "uuid" listed, {"uuid":"a","x":[{"UUID":"b"}]} has both strings replaced,
// while other values and the field order stay.
void mask(Json& value, const QStringList& fields)
{
    if (value.is_object()) {
        for (auto& [key, item] : value.items()) {
            if (item.is_string() && fields.contains(QString::fromStdString(key), Qt::CaseInsensitive))
                item = "********";
            else
                mask(item, fields);
        }
    } else if (value.is_array()) {
        for (Json& item : value)
            mask(item, fields);
    }
}

} // namespace

QString requiredId(const JsonAnswer& answer, const QString& field)
{
    // Meant for success handlers: callResource catches this exception and makes the call a failure
    // whose text is the answer followed by this message, so a record is not registered with an
    // unusable id.
    const QString id = answer.field(field);
    if (!isAnswerId(id))
        throw MalformedAnswer(QStringLiteral("(resposta sem identificador válido em \"%1\")").arg(field));
    return id;
}

QString integrationBusyMessage()
{
    return QStringLiteral("Atenção, outra sessão está executando uma operação desta integração neste momento. "
                          "Aguarde o término e tente novamente.");
}

RavexLogin RavexLogin::fromSettings()
{
    auto settings = openSettings();
    settings->beginGroup(QStringLiteral("ravex"));
    // Positional: username first, then password. A key that is not set gives an empty text.
    return {settings->value(QStringLiteral("username")).toString(),
            settings->value(QStringLiteral("password")).toString()};
}

AddressRule withPlaceholders(const QList<std::pair<QString, QString>>& values)
{
    // The list is captured by copy, so the rule can outlive the caller's values. Replacements run
    // in list order, each on the result of the one before. Values are percent-encoded to stay
    // within their part of the address: "{id}" with "A/1" turns "viagem/{id}" into "viagem/A%2F1".
    return [values](const QString& address) {
        QString replaced = address;
        for (const auto& [placeholder, value] : values)
            replaced.replace(placeholder, QString::fromUtf8(QUrl::toPercentEncoding(value)));
        return replaced;
    };
}

AddressRule followedBy(const QString& value)
{
    // No separator is added, so the console's address must already end with the one it needs:
    // "viagem/" and "A B" give "viagem/A%20B".
    return [value](const QString& address) { return address + QString::fromUtf8(QUrl::toPercentEncoding(value)); };
}

QString trafegusAppCode()
{
    return openSettings()->value(QStringLiteral("trafegus/app_code")).toString().trimmed();
}

QString maskedJson(const QString& json, const QStringList& fields)
{
    return maskedJson(JsonAnswer(json), fields);
}

QString maskedJson(const JsonAnswer& answer, const QStringList& fields)
{
    // Unread, it might still hold a secret.
    if (answer.tooDeep())
        return tooDeepText();
    if (!answer.isJson())
        return answer.text();
    // A copy is masked, because requestToken still reads the real token from the same answer
    // afterwards.
    Json value = answer.json();
    mask(value, fields);
    // Compact output. The replace handler swaps invalid UTF-8 for a substitute character, where
    // the default one would throw while a failure is being reported.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The clock given here dates the log rows and also decides whether a stored token is still valid,
// so both follow the same time.
MonitoringSession::MonitoringSession(Database& db, HttpTransport& transport, ProgressPane& pane, WorkstationClock clock)
    : m_db(db)
    , m_transport(transport)
    , m_pane(pane)
    , m_clock(std::move(clock))
{}

// Loads what the operations rely on. The tables come first, since a failed run writes to them. The
// parameters are read from company 1, whatever vCodigoEmpresa holds, and are cleared beforehand so
// that a missing row leaves them empty and not stale.
void MonitoringSession::FormShow()
{
    ensureModuleSchema(m_db);
    Rows query = m_db.run(QStringLiteral("SELECT P.* FROM VALTO_VEN.PARAMETROS P WHERE P.CODIGO_EMPRESA = 1"));
    m_parameters.clear();
    if (query.next())
        m_parameters = query.row();
    const QString code = integracao();
    const char* column = code == QLatin1String("P")   ? "ID_API_CARGA_PATHFIND"
                         : code == QLatin1String("T") ? "ID_API_CARGA_TRAFEGUS"
                         : code == QLatin1String("X") ? "ID_API_RAVEX"
                                                      : nullptr;
    // A code other than P, T and X has no column, and vIdApi then keeps the value it had.
    if (column)
        vIdApi = m_parameters.value(QLatin1String(column)).toInt();
}

QString MonitoringSession::integracao() const
{
    return m_parameters.value(QStringLiteral("LAYOUT_INTEGRACAO")).toString().trimmed();
}

QString MonitoringSession::tripNumber() const
{
    // Format 'f' with no decimals keeps every digit: 1234567 stays "1234567", where the default
    // format would give "1.23457e+06".
    return QString::number(vSequencialRomaneio, 'f', 0);
}

// Runs one button's work from start to end and returns whether it succeeded. What an earlier
// operation left in the failure members is cleared before anything can fail, because those members
// decide later whether and how a failure is logged.
bool MonitoringSession::runButton(const QString& actionWord,
                                  qint64 record,
                                  const std::function<bool(int idApi, const QString& integracao)>& dispatcher)
{
    actionButton = actionWord;
    // A cancel ends the operation it was given in, not the next one.
    m_transport.resetCancel();
    m_db.resetCancel();
    vJsonEnvio.clear();
    vJsonRetorno.clear();
    // An empty identifier also means that no step recorded a failure; runDispatcher then writes no
    // row for a dispatcher that just returns false.
    vIdentificador.clear();
    m_failureFromCall = false;
    // A failure is logged against a resource of this operation, never one an earlier operation read.
    m_lastRow.reset();
    m_lastFailureLine.clear();
    RunJournal journal(m_db);
    journal.begin(vCodigoEmpresa, run_operation::monitoring(actionWord), record ? QString::number(record) : QString());
    // The member points at a local object, so the scope guard below resets it on every way out,
    // before the journal itself is destroyed.
    m_journal = &journal;
    const auto forgetJournal = qScopeGuard([this] { m_journal = nullptr; });
    const bool done = journal.guard([&] { return runLocked(actionWord, record, dispatcher); });
    if (!done) {
        // The reason is chosen from the most telling to the least: the last red line, then the
        // answer or exception text, then a general sentence. After a refused call that aborts, the
        // journal thus keeps the line with the service's answer and not the bare "Operação
        // abortada.".
        journal.fail(!m_lastFailureLine.isEmpty() ? m_lastFailureLine
                     : !vJsonRetorno.isEmpty()    ? vJsonRetorno
                                                  : QStringLiteral("A operação não foi concluída."));
    }
    journal.end();
    return done;
}

// Holds the integration's lock around the dispatcher. The lock is keyed by the API id, so
// operations of different APIs do not block each other.
bool MonitoringSession::runLocked(const QString& actionWord,
                                  qint64 record,
                                  const std::function<bool(int idApi, const QString& integracao)>& dispatcher)
{
    // Two sessions registering the same records at once would register them twice at the service.
    const Database::SessionLock lock(m_db, monitoringLockSpace, vIdApi);
    // Leaving here comes before the origin is set and before the console is read, so a busy
    // integration writes no log row; the red line becomes the journal's reason.
    if (!lock.acquired()) {
        exibirLog(integrationBusyMessage(), LineColour::Red);
        return false;
    }
    m_origin = LogOrigin{vCodigoEmpresa, actionWord, record};
    // The cached console rows last for one dispatch, so a change made in the console is seen by
    // the next operation.
    m_consoleRows.clear();
    // The origin is dropped on every way out, but only after resolveLoggedFailures has used it
    // below.
    const auto forget = qScopeGuard([this] { m_origin.reset(); });
    const bool done = runDispatcher(dispatcher);
    // Success settles earlier failures of the same company, action word and record: if "Envia" for
    // record 512 failed twice and now succeeds, both rows stop asking for resolution.
    if (done)
        resolveLoggedFailures(m_db, *m_origin);
    return done;
}

void MonitoringSession::exibirLog(const QString& texto, LineColour cor)
{
    // Remembers the latest red line because runButton gives it to the journal as the reason of a
    // failed run.
    if (cor == LineColour::Red)
        m_lastFailureLine = texto;
    m_pane.exibirLog(texto, cor);
}

// Turns the two ways a dispatcher can fail, returning false or throwing, into one result and one
// log row. Exceptions derived from std::exception stop here.
bool MonitoringSession::runDispatcher(const std::function<bool(int idApi, const QString& integracao)>& dispatcher)
{
    try {
        if (dispatcher(vIdApi, integracao()))
            return true;
        // A failure that ends the operation is kept like one that aborts it, so that it is not forgotten.
        if (!vIdentificador.isEmpty())
            logFailureRecord();
    } catch (const std::exception& e) {
        // The exception's text takes the place of any answer kept so far. It is shown in black so
        // that it does not replace the red line that told the actual cause.
        vJsonRetorno = errorText(e);
        exibirLog(vJsonRetorno, LineColour::Black);
        logFailureRecord();
    }
    return false;
}

// Writes the row for the failure that was recorded last, using the members that setFailure or
// setCallFailure filled. Several failures in one dispatch therefore leave one row here, with the
// last one's data.
void MonitoringSession::logFailureRecord()
{
    // Without a console row there is no resource to log against: none was read yet, or the last
    // one looked up does not exist.
    if (!m_lastRow)
        return;
    // The token's resource keeps its pointer: it dates the stored token, which only a renewal may do.
    const QString recurso = m_lastRow->nomeRecurso;
    // The origin goes along only when a request was really made, so a failure found by a check is
    // logged but not tied to an operation to send again. The namespace prefix is needed because
    // the member of the same name hides the free function.
    monitoring::gravarLogIntegracao(m_db,
                                    recurso,
                                    LogEntry{.tipo = 0,
                                             .identificador = vIdentificador,
                                             .retorno = vJsonRetorno,
                                             .envio = vJsonEnvio,
                                             .chave = tripNumber(),
                                             .status = vStatusCode},
                                    vIdApi,
                                    m_clock(),
                                    m_origin && m_failureFromCall ? &*m_origin : nullptr,
                                    !m_heldPointers.contains(recurso) && recurso != m_tokenResource);
}

void MonitoringSession::gravarLogIntegracao(const QString& recurso, const LogEntry& entry, int idApi)
{
    gravarLogsIntegracao(recurso, {entry}, idApi);
}

void MonitoringSession::gravarLogsIntegracao(const QString& recurso, const QList<LogEntry>& entries, int idApi)
{
    // Adds the session's clock and origin and keeps the pointer of a held resource; names in
    // m_heldPointers are compared in upper case. Unlike logFailureRecord, this does not hold back
    // the token's resource, since requestToken relies on the move to date a renewed token.
    monitoring::gravarLogsIntegracao(m_db,
                                     recurso,
                                     idApi,
                                     entries,
                                     m_clock(),
                                     m_origin ? &*m_origin : nullptr,
                                     !m_heldPointers.contains(recurso.toUpper()));
}

// Reads a resource's console row through the cache and remembers it as the one a failure is logged
// against.
std::optional<ConsoleResource> MonitoringSession::consoleRow(int idApi, const QString& recurso)
{
    // The console does not change during one dispatch: a resource called once per route is read once.
    const QString key = QString::number(idApi) + QLatin1Char('/') + recurso.toUpper();
    // A resource that was not found is cached too, as an empty entry, so it is not queried again.
    // The key uses the upper-case name, as the query ignores letter case: API 7 with "login" or
    // "Login" gives "7/LOGIN".
    auto cached = m_consoleRows.constFind(key);
    if (cached == m_consoleRows.cend())
        cached = m_consoleRows.insert(key, Q_ParametrosIntegracao(m_db, idApi, recurso));
    // A failure is logged against the row just read: a missing one logs nothing, never under the last found.
    m_lastRow = cached.value();
    return m_lastRow;
}

// Records a failure found without a request. vJsonRetorno is left alone, so a caller that has an
// answer to keep sets it itself.
void MonitoringSession::setFailure(int status, const QString& envio, const QString& identificador)
{
    vStatusCode = status;
    vJsonEnvio = envio;
    vIdentificador = identificador;
    m_failureFromCall = false;
}

void MonitoringSession::setCallFailure(int status, const QString& envio, const QString& identificador)
{
    // The flag is set after this call, because setFailure clears it.
    setFailure(status, envio, identificador);
    m_failureFromCall = true;
}

// Records an answered call as refused without showing a line or throwing; the caller still has to
// return false for the row to be written.
void MonitoringSession::refuse(int status, const QString& envio, const QString& identificador, const QString& answer)
{
    setCallFailure(status, envio, identificador);
    vJsonRetorno = answer;
    vErro = true;
}

void MonitoringSession::refuseRecord(const QString& identificador)
{
    // The client status 999 makes logSituation report the row as pending on the client's side.
    // Setting it through setFailure leaves out the origin, as no request was made.
    setFailure(clientFailureStatus, {}, identificador);
    vJsonRetorno.clear();
    vErro = true;
}

int MonitoringSession::tripStatus()
{
    // An unset status reads as 0, which the checks treat as a trip not yet sent.
    return m_db
        .value(QStringLiteral(
                   "SELECT COALESCE(R.STATUS_MONITORAMENTO, 0) FROM VALTO_VEN.ROMANEIO R\n"
                   " WHERE R.CODIGO_EMPRESA = :CODIGO_EMPRESA AND R.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"),
               {{QStringLiteral("CODIGO_EMPRESA"), vCodigoEmpresa},
                {QStringLiteral("SEQUENCIAL_ROMANEIO"), qint64(vSequencialRomaneio)}})
        .toInt();
}

void MonitoringSession::setTripStatus(int status)
{
    m_db.run(
        QStringLiteral("UPDATE VALTO_VEN.ROMANEIO SET STATUS_MONITORAMENTO = :STATUS\n"
                       " WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"),
        {{QStringLiteral("STATUS"), status}, {QStringLiteral("SEQUENCIAL_ROMANEIO"), qint64(vSequencialRomaneio)}});
}

// Checks whether the pressed button makes sense for the trip's status and whether the parameters
// of the integration are filled. Most checks do not stop the others, so the user can see several
// lines at once, while the failure members keep only the last one.
bool MonitoringSession::ValidaParametrizacao(int idApi, const QString& code)
{
    bool ok = true;
    // Shows the reason in red, records it for the log row and makes the result false. The result
    // only goes from true to false, so a later check that passes cannot undo it.
    const auto fail = [this, &ok](const QString& identificador, const QString& message) {
        setFailure(clientFailureStatus, {}, identificador);
        exibirLog(message, LineColour::Red);
        vErro = true;
        ok = false;
    };
    const int status = tripStatus();
    const QString trip = tripNumber();
    const bool pathFind = code == QLatin1String("P");
    const bool trafegus = code == QLatin1String("T");
    const bool ravex = code == QLatin1String("X");
    const auto action = [this](const char* word) { return actionButton == QLatin1String(word); };
    if (pathFind) {
        // For P, status 3 is a released trip, and only such a trip can be cancelled.
        if (isNull(m_parameters.value(QStringLiteral("ID_API_CARGA_PATHFIND"))))
            fail(QStringLiteral("API não encontrada"), apiMissing);
        else if (status != 3 && action("Cancela"))
            fail(QStringLiteral("Viagem não liberada"), QStringLiteral("Atenção viagem não liberada!"));
    }
    if (trafegus) {
        if (isNull(m_parameters.value(QStringLiteral("ID_API_CARGA_TRAFEGUS")))) {
            fail(QStringLiteral("API não encontrada"), apiMissing);
        } else if (isNull(m_parameters.value(QStringLiteral("CODIGO_PGR_PADRAO")))) {
            fail(QStringLiteral("Código PGR Padrão não encontrada"),
                 QStringLiteral("Atenção, Código PGR Padrão para comunicação com sistema de monitoramento não "
                                "parametrizada. Verifique nos Parâmetros Comerciais, aba Sistema Monitoramento"));
        }
        // Separate from the parameter checks above, so a missing parameter and a wrong status are
        // both reported.
        if (status == 1 && action("Envia"))
            fail(trip, QStringLiteral("Atenção Viagem Agendada, utilize a opção resolve!"));
        if (status == 3 && action("Cancela"))
            fail(trip, QStringLiteral("Atenção, Viagem Cancelada"));
    }
    if (ravex && isNull(m_parameters.value(QStringLiteral("ID_API_RAVEX"))))
        fail(QStringLiteral("API não encontrada"), apiMissing);
    // Resolving needs a trip that was sent before; Ravex is exempt from this rule.
    if (!ravex && status == 0 && action("Resolve"))
        fail(trip, QStringLiteral("Atenção, viagem não enviada, utilize o botão Envia"));
    const bool known = pathFind || trafegus || ravex;
    // The same status reads differently by integration: 3 is released for P and cancelled for T.
    // Ravex passes. An unknown code only gets its failure members filled, with no line and no
    // change to the result.
    if (status == 3 && (action("Envia") || action("Resolve"))) {
        if (pathFind || trafegus)
            fail(trip, pathFind ? QStringLiteral("Viagem Liberada") : QStringLiteral("Atenção Viagem Cancelada"));
        else if (!known)
            setFailure(clientFailureStatus, {}, trip);
    }
    // Status 2 stops a second sending: for P the release is still running, for T the trip was
    // already sent. Ravex and unknown codes are treated as above.
    if (status == 2 && action("Envia")) {
        if (pathFind || trafegus) {
            fail(trip,
                 pathFind ? QStringLiteral("Viagem em Liberação, utilize a opção Resolve")
                          : QStringLiteral("Atenção Viagem Enviada!"));
        } else if (!known) {
            setFailure(clientFailureStatus, {}, trip);
        }
    }
    // The order checks below concern P alone.
    if (!pathFind)
        return ok;
    const QVariantMap tripKey{{QStringLiteral("CODIGO_EMPRESA"), vCodigoEmpresa},
                              {QStringLiteral("SEQUENCIAL_ROMANEIO"), qint64(vSequencialRomaneio)}};
    // Every order of the trip needs a route id; the lowest order number without one is named. With
    // orders 10, 11 and 12 where 11 and 12 have none, the message names 11.
    const QVariant withoutRoute = m_db.value(
        QStringLiteral("SELECT P.SEQUENCIAL_PEDIDO FROM VALTO_VEN.PEDIDO P\n"
                       " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND P.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
                       "   AND NULLIF(P.ROTA_MONITORAMENTO_ID, '') IS NULL\n"
                       " ORDER BY P.SEQUENCIAL_PEDIDO LIMIT 1"),
        tripKey);
    if (!withoutRoute.isNull()) {
        fail(QStringLiteral("Pedido sem id de monitoramento"),
             QStringLiteral("Atenção, pedido %1 não possui id de monitoramento informado ")
                 .arg(withoutRoute.toString()));
    }
    // The point check is made only when nothing failed so far, so its line does not appear beside
    // the others.
    if (!ok)
        return ok;
    // Here one order with a point is enough for the whole trip, unlike the route id. A trip
    // without orders passes the route check but fails this one, with no order number in the
    // message.
    const bool hasPoi =
        !m_db.value(QStringLiteral(
                        "SELECT 1 FROM VALTO_VEN.PEDIDO P\n"
                        " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND P.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
                        "   AND NULLIF(P.ROTA_MONITORAMENTO_POI, '') IS NOT NULL LIMIT 1"),
                    tripKey)
             .isNull();
    if (!hasPoi) {
        // The order named is the trip's first.
        const QVariant first = m_db.value(QStringLiteral("SELECT MIN(P.SEQUENCIAL_PEDIDO) FROM VALTO_VEN.PEDIDO P\n"
                                                         " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
                                                         "   AND P.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"),
                                          tripKey);
        fail(QStringLiteral("Pedido sem poi de monitoramento"),
             QStringLiteral("Atenção, pedido %1 não possui poi de monitoramento informado ").arg(first.toString()));
    }
    return ok;
}

// Prepares the credentials for the calls that follow: a bearer token for P and X, user and
// password from the console for the other codes. The kind not used is cleared, because authorize
// prefers user and password and would otherwise send what an earlier operation left.
bool MonitoringSession::Autenticacao(int idApi, const QString& recurso)
{
    // Set before anything can fail, so that logging a failed login does not move the pointer and
    // make an old token look fresh.
    m_tokenResource = recurso.toUpper();
    const std::optional<ConsoleResource> row = consoleRow(idApi, recurso);
    const bool ok = consoleRowUsable(row, idApi, recurso, false);
    const QString code = integracao();
    if (code != QLatin1String("P") && code != QLatin1String("X")) {
        m_basicUser = row ? row->usuario : QString();
        m_basicPassword = row ? row->senha : QString();
        m_accessToken.clear();
        // The application check comes first in the condition so that its header is set and its own
        // line shown even when the console row already failed.
        return trafegusApplication(code) && ok;
    }
    m_basicUser.clear();
    m_basicPassword.clear();
    m_appHeader.clear();
    const std::optional<StoredToken> stored = Q_ValidaToken(m_db, idApi, recurso);
    // The stored token is reused up to and including the end of its validity: with a pointer of
    // 10:00:00, still at 12:00:00 and no longer at 12:00:01. An incomplete console row makes the
    // result false even then.
    if (stored && !stored->token.isNull() && stored->validade.isValid() && m_clock() <= stored->validade) {
        m_accessToken = stored->token;
        return ok;
    }
    // Without a row there is no address to ask for a token; consoleRowUsable has already shown
    // why.
    if (!row)
        return false;
    if (!requestToken(*row, idApi, recurso)) {
        vErro = true;
        return false;
    }
    return ok;
}

// Checks that the resource exists and has a login. A missing row fails both checks, which gives
// two lines, or an exception at the first when abort is set.
bool MonitoringSession::consoleRowUsable(const std::optional<ConsoleResource>& row,
                                         int idApi,
                                         const QString& recurso,
                                         bool abort)
{
    bool usable = true;
    // The members and the red line are set before the throw, so runDispatcher and the journal
    // still have the cause when only the abort text arrives.
    const auto fail = [this, abort, &usable](const QString& identificador, const QString& line) {
        setFailure(clientFailureStatus, {}, identificador);
        exibirLog(line, LineColour::Red);
        // Unless the first failure aborts, the second check is told too.
        if (abort)
            throw DispatchAbort(silentAbortText);
        usable = false;
        vErro = true;
    };
    if (!row || row->usuario.isNull() || row->senha.isNull())
        fail(QStringLiteral("Autenticação Pendente"), loginMissing);
    if (!row || row->nomeRecurso != recurso.toUpper()) {
        fail(QStringLiteral("Recurso Pendente"),
             QStringLiteral("Atenção, recurso %1 não parametrizado na API %2, verifique no console de Integração.")
                 .arg(recurso)
                 .arg(idApi));
    }
    return usable;
}

// Asks the service for a token without keeping it: the stored token, its pointer and the session's
// credentials stay as they were, and no success row is written. The result only tells whether the
// login gets a token.
bool MonitoringSession::requestNewToken(int idApi, const QString& recurso)
{
    m_tokenResource = recurso.toUpper();
    const std::optional<ConsoleResource> row = consoleRow(idApi, recurso);
    if (!row || row->usuario.isNull() || row->senha.isNull()) {
        exibirLog(loginMissing, LineColour::Red);
        return false;
    }
    return requestToken(*row, idApi, recurso, false);
}

// Trafegus knows its clients by an application code every request carries; without it nothing is sent.
bool MonitoringSession::trafegusApplication(const QString& code)
{
    // Cleared first, so that a header from an earlier Trafegus operation is not sent to another
    // service.
    m_appHeader.clear();
    if (code != QLatin1String("T"))
        return true;
    m_appHeader = trafegusAppCode().toUtf8();
    if (!m_appHeader.isEmpty())
        return true;
    setFailure(clientFailureStatus, {}, QStringLiteral("Aplicação Trafegus Pendente"));
    exibirLog(QStringLiteral("Atenção, código de aplicação da Trafegus não configurado: informe app_code no grupo "
                             "[trafegus] do arquivo de configurações."),
              LineColour::Red);
    vErro = true;
    return false;
}

// Requests a token from the resource's address and, with keep set, stores it and dates it. A
// usable token in the answer decides success; the HTTP status is only recorded.
bool MonitoringSession::requestToken(const ConsoleResource& row, int idApi, const QString& recurso, bool keep)
{
    const bool ravex = integracao() == QLatin1String("X");
    HttpRequest request;
    QString requestText;
    if (ravex) {
        // Ravex takes its login from the settings, not from the console row, and sends it as a
        // form. The log gets an empty object in place of the form, so the login does not reach it.
        const RavexLogin login = RavexLogin::fromSettings();
        request = formRequest(QUrl(row.recurso),
                              {{QStringLiteral("password"), login.password},
                               {QStringLiteral("username"), login.username},
                               {QStringLiteral("grant_type"), QStringLiteral("password")}});
        request.secretBody = true;
        requestText = QStringLiteral("{}");
    } else {
        Json body = Json::object();
        body["operationCode"] = row.operador.toStdString();
        body["userCode"] = row.usuario.toStdString();
        body["uuid"] = row.senha.toStdString();
        request = jsonRequest("POST", QUrl(row.recurso), body);
        request.secretBody = true;
        // The body is sent whole, but the text for the log has its uuid masked.
        requestText = maskedJson(QString::fromStdString(body.dump()), {QStringLiteral("uuid")});
    }
    request.timeoutMs = requestTimeoutMs;
    const HttpResponse response = m_transport.send(request);
    const JsonAnswer parsed(QString::fromUtf8(response.body));
    // Only this masked text is shown or logged; the token itself is read from the parsed answer
    // below.
    const QString answer = maskedJson(parsed, {QStringLiteral("access_token"), QStringLiteral("token")});
    const char* field = ravex ? "access_token" : "token";
    // A missing field or an answer that is not an object gives an empty token, which the next
    // check takes as a failure.
    const QString token =
        parsed.isObject() && parsed.json().contains(field) ? answerId(parsed.json()[field], maxTokenLength) : QString();
    if (token.isEmpty()) {
        setCallFailure(response.status, requestText, QStringLiteral("Validação Token Pendente"));
        // With an empty body there is no answer to show, so the transport's error is shown
        // instead.
        exibirLog(QStringLiteral("Erro ao executar ") + (response.body.isEmpty() ? response.error : answer),
                  LineColour::Red);
        return false;
    }
    if (!keep)
        return true;
    // The token is stored before the log row, whose writing moves the pointer that its 120 minutes
    // count from. The other way round, a failed update would leave the old token dated as new.
    m_accessToken = token;
    m_db.run(QStringLiteral(
                 "UPDATE VALTO_MAT.INTEGRACAO_API SET TOKEN = :token WHERE ID_INTEGRACAO_API = :id_integracao_api"),
             {{QStringLiteral("token"), m_accessToken}, {QStringLiteral("id_integracao_api"), idApi}});
    // Tipo 0 adds its word, so the row reads "Atualização Token INCLUSÃO".
    gravarLogIntegracao(recurso,
                        LogEntry{.tipo = 0,
                                 .identificador = QStringLiteral("Atualização Token"),
                                 .retorno = answer,
                                 .envio = requestText,
                                 .chave = tripNumber(),
                                 .status = response.status},
                        idApi);
    return true;
}

// Makes one call from its description: reads the console row, builds and sends the request, judges
// the answer, runs the success handler and logs. A success is logged here, whereas a failure is
// only recorded in members and becomes a row when the dispatcher ends in failure.
bool MonitoringSession::callResource(int idApi, const ResourceCall& call)
{
    if (!call.progress.isEmpty())
        exibirLog(call.progress, LineColour::Black);
    const std::optional<ConsoleResource> row = consoleRow(idApi, call.recurso);
    if (!consoleRowUsable(row, idApi, call.recurso, call.abortOnConsoleFailure))
        return false;
    HttpRequest request;
    request.method = call.method;
    // The optional rule fills record values into the console's address; the result is also what
    // the logged request texts are built from.
    const QString address = call.address ? call.address(row->recurso) : row->recurso;
    request.url = QUrl(address);
    if (call.method != "GET") {
        request.body = call.body.toUtf8();
        request.contentType = "application/json";
    }
    request.timeoutMs = requestTimeoutMs;
    authorize(request);
    const HttpResponse response = m_transport.send(request);
    // Status 0 means no HTTP answer came, so the transport's error stands in for the answer and is
    // shown and logged like one.
    const JsonAnswer answer(response.status == 0 ? response.error : QString::fromUtf8(response.body));
    QString shownAnswer = answer.tooDeep() ? tooDeepText() : answer.text();
    // Without a rule of its own, a call succeeds only with status 200 and a "success" field
    // reading "true"; a 201 then counts as a failure.
    bool ok = call.succeeded
                  ? call.succeeded(response.status, answer)
                  : response.status == 200 && answer.field(QStringLiteral("success")) == QLatin1String("true");
    // A refusal handler sees answers from 200 to 499 that did not count as success, and its result
    // becomes the call's. Nothing is logged or shown here in that case. Server errors and calls
    // without an answer go on to the ordinary failure path.
    if (!ok && call.onRefusal && response.status >= 200 && response.status < 500) {
        vStatusCode = response.status;
        return call.onRefusal(response.status, answer);
    }
    // A failure in handling a successful answer, or an answer that could not be read, is the client's
    // side: it must not be logged as done.
    int failureStatus = answer.tooDeep() ? clientFailureStatus : response.status;
    if (ok) {
        vStatusCode = response.status;
        // If the handler fails after a 200, logging 200 would give a concluded row with resolve 0.
        // With 999 the row stays pending.
        failureStatus = clientFailureStatus;
        // Database errors and malformed answers make the call fail, with their text added to the
        // answer. Aborts and other exceptions do so only with failsOnAnyError; otherwise they pass
        // on to runDispatcher and end the operation.
        try {
            if (call.onSuccess)
                call.onSuccess(answer);
        } catch (const DatabaseError& e) {
            shownAnswer += QLatin1Char(' ') + e.message();
            ok = false;
        } catch (const DispatchAbort&) {
            // A member inside this one aborted: its own line told why, this call fails with its answer.
            if (!call.failsOnAnyError)
                throw;
            ok = false;
        } catch (const MalformedAnswer& e) {
            shownAnswer += QLatin1Char(' ') + e.message();
            ok = false;
        } catch (const std::exception& e) {
            if (!call.failsOnAnyError)
                throw;
            shownAnswer += QLatin1Char(' ') + errorText(e);
            ok = false;
        }
    }
    // The call can decline its success row; the handler has already run at this point, so the
    // decision can depend on what it did.
    if (ok && call.logSuccess && !call.logSuccess())
        return true;
    if (ok) {
        gravarLogIntegracao(call.recurso,
                            LogEntry{.tipo = call.kind,
                                     .identificador = call.logText ? call.logText(answer) : QString(),
                                     .retorno = shownAnswer,
                                     .envio = call.loggedRequest ? call.loggedRequest(address) : call.body,
                                     .chave = call.logKey ? call.logKey(answer) : QString(),
                                     .status = vStatusCode},
                            idApi);
        return true;
    }
    // Recorded as a call's failure, so the row written later keeps the origin and can be sent
    // again. The request text can differ from the body, since failedRequest may build it from the
    // address.
    setCallFailure(
        failureStatus, call.failedRequest ? call.failedRequest(address) : call.body, call.pendingIdentificador);
    vJsonRetorno = shownAnswer;
    // The red line is shown before a possible abort, so the journal keeps it as the reason.
    exibirLog(call.failureText + shownAnswer + call.closingText, LineColour::Red);
    // A cancelled call ends the whole operation: what follows would be cancelled one by one.
    if (call.abortOnFailure || response.cancelled)
        throw DispatchAbort(silentAbortText);
    return false;
}

// Adds what Autenticacao prepared. User and password win over the token, and one of the two being
// filled is enough; with neither kind set, the request goes out without credentials.
void MonitoringSession::authorize(HttpRequest& request) const
{
    if (!m_appHeader.isEmpty())
        request.headers.append({QByteArrayLiteral("X-App-Trafegus"), m_appHeader});
    if (!m_basicUser.isEmpty() || !m_basicPassword.isEmpty()) {
        request.user = m_basicUser;
        request.password = m_basicPassword;
    } else if (!m_accessToken.isEmpty()) {
        request.bearerToken = m_accessToken;
    }
}

} // namespace routing::monitoring
