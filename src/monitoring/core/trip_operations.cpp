/*
 * Reads a trip's header rows and runs its send, resolve and cancel operations for the integration
 * codes T, X and P. TripOperations validates the parameters, authenticates and then picks
 * TrafegusTrip, RavexInvoicedTrip or PathFindTrip by code. PathFindTrip describes a request as a
 * ResourceCall whose handlers run inside the session's callResource and store progress with
 * setTripStatus. That stored status links separate button presses: a P trip goes to 1 when the
 * loading is confirmed, 2 when the release is asked for, 3 when it is done and back to 0 when it
 * is reverted.
 */
#include "monitoring/core/trip_operations.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_invoiced_trip.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring/core/trafegus_trip.h"
#include "shell/core/database.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace routing::monitoring {

namespace {

using Json = nlohmann::ordered_json;

const QString closingVerique = QStringLiteral(", verique no console de integração");

QString apenasUrl(const QString& address)
{
    return QStringLiteral("Apenas url: ") + address;
}

} // namespace

// Orders and vehicle are inner joins, so a trip without either gives no rows; the driver is a left
// join, so a trip without one still appears with null driver fields. Rows come in loading order,
// orders without a position last, and that decides whose values a caller reading the first row
// gets.
QList<QVariantMap> Q_Romaneio(Database& db, int company, qint64 trip)
{
    // A blank trip id or an empty route id comes out as '0', and ROTA_MONITORAMENTO_PENDENTE is 1
    // for the missing route. Order 123 becomes '000000000000123'. A TIPO_RODADO outside the listed
    // codes gives null, since the CASE has no ELSE.
    return allRows(
        db.run(QStringLiteral(
                   "SELECT COALESCE(NULLIF(TRIM(R.ID_VIAGEM_TRAFEGUS), ''), '0') AS ID_VIAGEM_TRAFEGUS,\n"
                   "       COALESCE(NULLIF(P.ROTA_MONITORAMENTO_ID, ''), '0') AS ROTA_MONITORAMENTO_ID,\n"
                   "       LPAD(CAST(P.SEQUENCIAL_PEDIDO AS text), 15, '0') AS SEQUENCIAL_PEDIDO,\n"
                   "       COALESCE(R.STATUS_MONITORAMENTO, 0) AS STATUS_MONITORAMENTO, R.SEQUENCIAL_ROMANEIO,\n"
                   "       CASE WHEN NULLIF(P.ROTA_MONITORAMENTO_ID, '') IS NULL THEN 1 ELSE 0 END\n"
                   "         AS ROTA_MONITORAMENTO_PENDENTE,\n"
                   "       R.CODIGO_VEICULO, R.CODIGO_MOTORISTA, REPLACE(E.NUMERO_PLACA, ' ', '') AS PLACA_VEICULO,\n"
                   "       CASE E.TIPO_RODADO WHEN '00' THEN 1 WHEN '03' THEN 2 WHEN '01' THEN 3 WHEN '04' THEN 5\n"
                   "                          WHEN '05' THEN 6 WHEN '02' THEN 7 END AS TIPO_RODADO,\n"
                   "       M.CPF_CNPJ AS CPF_CNPJ_MOTORISTA, M.NOME, F.ID_ENTIDADE AS ID_ENTIDADE_MOTORISTA,\n"
                   "       F.ID_MOTORISTA_TRAFEGUS, R.POLYLINE_ROTEIRIZADOR\n"
                   "  FROM VALTO_VEN.ROMANEIO R\n"
                   "  JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_ROMANEIO = R.SEQUENCIAL_ROMANEIO\n"
                   "  JOIN VALTO_FRO.EQUIPAMENTO E ON E.CODIGO_EQUIPAMENTO = R.CODIGO_VEICULO\n"
                   "  LEFT JOIN VALTO_RH.FUNCIONARIO F ON F.CODIGO_FUNCIONARIO = R.CODIGO_MOTORISTA\n"
                   "  LEFT JOIN VALTO_VEN.ENTIDADE M ON M.ID_ENTIDADE = F.ID_ENTIDADE\n"
                   " WHERE R.CODIGO_EMPRESA = :CODIGO_EMPRESA AND R.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
                   " ORDER BY P.ORDEM_CARREGAMENTO NULLS LAST, P.SEQUENCIAL_PEDIDO"),
               tripKey(company, trip)));
}

PathFindTrip::PathFindTrip(MonitoringSession& session)
    : m_session(session)
{}

// Runs the header query again on each call and takes the route of the first order in loading
// order. The result is "0" both when the trip has no rows and when that order has no route yet.
QString PathFindTrip::routeId() const
{
    const QList<QVariantMap> header =
        Q_Romaneio(m_session.database(), m_session.vCodigoEmpresa, qint64(m_session.vSequencialRomaneio));
    return header.isEmpty() ? QStringLiteral("0") : fieldText(header.first(), "ROTA_MONITORAMENTO_ID");
}

// Rows are grouped by point and route, so orders sharing both send one point, placed by their
// lowest order number. With orders 10 and 12 at point A and order 11 at point B, all on route 5,
// the body is [{"idRoute":"5","pois":["A","B"]}]. Success moves the trip to status 1.
bool PathFindTrip::ConfirmarCarregamento(int idApi, const QString& recurso)
{
    // Q_ValidaRotaMonitoramentoPOI: the trip's route ids and points of interest.
    Rows pois = m_session.database().run(
        QStringLiteral("SELECT P.ROTA_MONITORAMENTO_ID, P.ROTA_MONITORAMENTO_POI FROM VALTO_VEN.PEDIDO P\n"
                       " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA AND P.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
                       "   AND NULLIF(P.ROTA_MONITORAMENTO_POI, '') IS NOT NULL\n"
                       " GROUP BY P.ROTA_MONITORAMENTO_POI, P.ROTA_MONITORAMENTO_ID\n"
                       " ORDER BY MIN(P.SEQUENCIAL_PEDIDO)"),
        {{QStringLiteral("CODIGO_EMPRESA"), m_session.vCodigoEmpresa},
         {QStringLiteral("SEQUENCIAL_ROMANEIO"), qint64(m_session.vSequencialRomaneio)}});
    Json loading = Json::object();
    // An explicit array, so that a trip without points sends "pois":[] where a default Json value
    // would send null.
    Json points = Json::array();
    while (pois.next()) {
        if (!loading.contains("idRoute"))
            loading["idRoute"] = pois.value(0).toString().toStdString();
        points.push_back(pois.value(1).toString().toStdString());
    }
    loading["pois"] = points;
    ResourceCall call;
    call.recurso = recurso;
    call.progress = QStringLiteral("Enviando Carregamento dos Pedidos");
    // Json::array is sure to wrap the object; plain braces around a single Json value may copy it
    // instead, depending on the compiler.
    call.body = QString::fromStdString(Json::array({loading}).dump());
    call.succeeded = [](int status, const JsonAnswer&) { return status == 200; };
    call.onSuccess = [this](const JsonAnswer&) {
        m_session.setTripStatus(1);
        m_session.exibirLog(QStringLiteral("Carregamento de Pedidos confirmado"), LineColour::Green);
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Confirmação de Careregamento Concluído"); };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = QStringLiteral("Confirmação de Careregamento Pendente");
    call.failureText = QStringLiteral("Atenção! Falha na Confirmação do Carregamento de Pedidos - ");
    call.closingText = closingVerique;
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

namespace {

// The release calls: ":idRoute" in the address, the address kept as the request.
ResourceCall releaseCall(const QString& recurso, const QString& progress, const QString& route)
{
    ResourceCall call;
    call.recurso = recurso;
    call.progress = progress;
    call.address = withPlaceholders({{QStringLiteral(":idRoute"), route}});
    call.loggedRequest = [](const QString& address) { return address; };
    call.failedRequest = apenasUrl;
    call.closingText.clear();
    return call;
}

QString releaseStatus(const JsonAnswer& answer)
{
    return answer.field(QStringLiteral("status"));
}

} // namespace

// Asks for the release. HTTP 202 means accepted but not finished, so status 2 stands for "asked
// for" and makes the next OperacaoResolve consult the outcome.
bool PathFindTrip::LiberarViagem(int idApi, const QString& recurso)
{
    ResourceCall call = releaseCall(recurso, QStringLiteral("Enviando Liberação de Viagem"), routeId());
    call.succeeded = [](int status, const JsonAnswer&) { return status == 202; };
    call.onSuccess = [this](const JsonAnswer&) {
        m_session.setTripStatus(2);
        m_session.exibirLog(QStringLiteral("Liberação de Viagem enviada, utilize o botão Resolve para verificar se a "
                                           "Viagem foi Liberada pelo sistema de monitoramento"),
                            LineColour::Highlight);
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Liberação de Viagem Concluído"); };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = QStringLiteral("Liberação de Viagem Pendente");
    call.failureText = QStringLiteral("Atenção! Falha na Liberação da Viagem - ");
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

// Moves the trip from 2 to 3 on "DONE". An answer with another non-empty status still counts as an
// answered call but leaves the stored status alone, so a later OperacaoResolve consults again. A
// 2xx answer with no status text counts as failed.
bool PathFindTrip::ConsultarLiberacaoViagem(int idApi, const QString& recurso)
{
    ResourceCall call = releaseCall(recurso, QStringLiteral("Consultando Liberação de Viagem"), routeId());
    call.method = "GET";
    // Any answered status is a consultation; only "DONE" releases the trip.
    call.succeeded = [](int status, const JsonAnswer& answer) {
        return status >= 200 && status <= 299 && !releaseStatus(answer).isEmpty();
    };
    // Set by onSuccess and read by logSuccess, which tells a finished release from a pending one.
    // Both lambdas hold a reference to this local, so callResource has to run them before it
    // returns, onSuccess first.
    bool released = false;
    call.onSuccess = [this, &released](const JsonAnswer& answer) {
        released = releaseStatus(answer) == QLatin1String("DONE");
        if (released) {
            m_session.setTripStatus(3);
            m_session.exibirLog(QStringLiteral("Processo de Liberação de Viagem Concluído"), LineColour::Green);
        } else {
            m_session.exibirLog(QStringLiteral("Processo de Liberação Viagem pendente no Pathfind"),
                                LineColour::Highlight);
        }
    };
    call.logSuccess = [&released] { return released; };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Processo de Liberação de Viagem Concluído"); };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = QStringLiteral("Processo de Liberação de Viagem Pendente");
    call.failureText = QStringLiteral("Atenção! Falha na Liberação da Viagem - ");
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

// Puts the trip back to status 0 when the answer is "REVERTED". A 200 carrying "DONE", for
// instance, passes the succeeded test but leaves reverted false: a red line is written, the stored
// status stays and the result is false.
bool PathFindTrip::ReverterLiberacaoViagem(int idApi, const QString& recurso)
{
    ResourceCall call = releaseCall(recurso, QStringLiteral("Cancelando Liberação de Viagem"), routeId());
    call.succeeded = [](int status, const JsonAnswer& answer) {
        return status >= 200 && status <= 299 && !releaseStatus(answer).isEmpty();
    };
    bool reverted = false;
    call.onSuccess = [this, &reverted](const JsonAnswer& answer) {
        reverted = releaseStatus(answer) == QLatin1String("REVERTED");
        if (reverted) {
            m_session.setTripStatus(0);
            m_session.exibirLog(QStringLiteral("Liberação de Viagem Cancelada"), LineColour::Green);
        } else {
            // The answer text is filled in last, so a "%1" inside it is not taken for a
            // placeholder.
            m_session.exibirLog(
                QStringLiteral("statuscode: %1 error: %2").arg(m_session.vStatusCode).arg(answer.text()),
                LineColour::Red);
        }
    };
    call.logSuccess = [&reverted] { return reverted; };
    call.logText = [](const JsonAnswer&) {
        return QStringLiteral("Processo de Cancelamento da Liberação de Viagem Concluído");
    };
    call.logKey = [this](const JsonAnswer&) { return m_session.tripNumber(); };
    call.pendingIdentificador = QStringLiteral("Processo de Cancelamento da Liberação de Viagem Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Cancelamento da Liberação da Viagem - ");
    // Answered without "REVERTED", nothing was reverted: the operation did not do its work.
    return m_session.callResource(idApi, call) && reverted;
}

TripOperations::TripOperations(MonitoringSession& session)
    : m_session(session)
{}

// Keeps the trip status in m_status for the caller's choice of step, and authenticates only once
// the parameters have passed. The value is a snapshot: a setTripStatus made later by a step does
// not change it.
bool TripOperations::checked(int idApi, const QString& integracao)
{
    m_status = m_session.tripStatus();
    return m_session.ValidaParametrizacao(idApi, integracao) &&
           m_session.Autenticacao(idApi, QStringLiteral("Authenticate"));
}

// Does the work of checked() with a test of vErro in between, so an error flagged by then stops
// the send before authentication. Both flags are cleared first, or values left by an earlier
// operation on the same session would carry over.
bool TripOperations::OperacaoEnvia(int idApi, const QString& integracao)
{
    m_session.vErro = false;
    m_session.vViagemFaturada = false;
    m_status = m_session.tripStatus();
    if (!m_session.ValidaParametrizacao(idApi, integracao) || m_session.vErro ||
        !m_session.Autenticacao(idApi, QStringLiteral("Authenticate")))
        return false;
    if (integracao == QLatin1String("T"))
        return TrafegusTrip(m_session).send(idApi);
    if (integracao == QLatin1String("X"))
        return RavexInvoicedTrip(m_session).send(idApi);
    // An unknown code fails here, while OperacaoResolve and OperacaoCancela return true for one
    // once the checks have passed.
    if (integracao != QLatin1String("P"))
        return false;
    m_session.exibirLog(QStringLiteral("Integração Monitoramento de Viagens.."), LineColour::Black);
    PathFindTrip pathFind(m_session);
    // The release is asked for only after the loading is confirmed. If that second call fails, the
    // trip stays at status 1, from which OperacaoResolve asks for the release again without
    // repeating the loading.
    return pathFind.ConfirmarCarregamento(idApi, QStringLiteral("confirmarCarregamento")) &&
           pathFind.LiberarViagem(idApi, QStringLiteral("consultarliberacaoViagem"));
}

// Takes one step per press, chosen by the status read in checked(). A P trip at 1 asks for the
// release and becomes 2; the next press reads 2 and consults it.
bool TripOperations::OperacaoResolve(int idApi, const QString& integracao)
{
    if (!checked(idApi, integracao))
        return false;
    if (integracao == QLatin1String("T") && m_status == 1)
        return TrafegusTrip(m_session).AtualizarViagem(idApi, QStringLiteral("AtualizarViagem"));
    if (integracao == QLatin1String("T")) {
        m_session.exibirLog(QStringLiteral("Atenção, viagem já efetivada na Trafegus."), LineColour::Highlight);
        return true;
    }
    if (integracao != QLatin1String("P"))
        return true;
    PathFindTrip pathFind(m_session);
    if (m_status == 1)
        return pathFind.LiberarViagem(idApi, QStringLiteral("liberarViagem"));
    if (m_status == 2)
        return pathFind.ConsultarLiberacaoViagem(idApi, QStringLiteral("consultaliberacaoViagem"));
    return true;
}

// The status matters just for T, where 1 or 2 is needed to cancel; X and P go to their cancel call
// whatever it is.
bool TripOperations::OperacaoCancela(int idApi, const QString& integracao)
{
    if (!checked(idApi, integracao))
        return false;
    if (integracao == QLatin1String("X"))
        return RavexInvoicedTrip(m_session).cancelarViagemFaturada(idApi);
    // The handlers capture this temporary's address, which stays valid because it lives until the
    // whole return expression, callResource included, is done.
    if (integracao == QLatin1String("P"))
        return PathFindTrip(m_session).ReverterLiberacaoViagem(idApi, QStringLiteral("reverterliberacaoViagem"));
    if (integracao != QLatin1String("T"))
        return true;
    if (m_status == 1 || m_status == 2)
        return TrafegusTrip(m_session).CancelarViagem(idApi, QStringLiteral("cancelarViagem"));
    // Nothing was sent: saying so beats a press that seems to do nothing.
    m_session.exibirLog(QStringLiteral("Atenção, viagem não enviada à Trafegus: nada a cancelar."),
                        LineColour::Highlight);
    return false;
}

} // namespace routing::monitoring
