/*
 * Registers a vehicle at Ravex in three steps, type, carrier and vehicle, and keeps the ids Ravex
 * answers with in our own tables. OperacaoEnviaCarga drives the steps, and the database carries
 * their results: a step's onSuccess stores an id, and the vehicle row read afterwards picks it up
 * for the next request. The type and the vehicle are sent only while their stored id is empty,
 * while the carrier is looked up whenever the owner has a document. A step that returns false ends
 * the dispatch of that vehicle, but a carrier Ravex does not know does not.
 */
#include "monitoring/core/ravex_vehicles.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "shell/core/database.h"

#include <QUrl>
#include <nlohmann/json.hpp>

namespace routing::monitoring {

namespace {

using Json = nlohmann::ordered_json;

} // namespace

RavexVehicleSubmission::RavexVehicleSubmission(MonitoringSession& session)
    : m_session(session)
{}

// The inner join on TIPO_FROTA makes the result empty for a vehicle without a type, and the caller
// then skips the type step. TARA is the highest one among all equipment of the type.
QVariantMap RavexVehicleSubmission::vehicleType(qint64 vehicle)
{
    // peso is the capacity in kg, cubagem in m³.
    return firstRow(m_session.database().run(
        QStringLiteral(
            "SELECT PR.CNPJ_CPF, PR.ID_INTEGRACAO_RAVEX AS TRANSPORTADORID,\n"
            "       T.ID_INTEGRACAO_RAVEX AS TIPOVEICULOID, E.FROTA, E.NUMERO_PLACA,\n"
            "       T.CAPACIDADE_KG AS PESO, T.CAPACIDADE_M3 AS CUBAGEM,\n"
            "       (SELECT MAX(X.TARA) FROM VALTO_FRO.EQUIPAMENTO X WHERE X.CODIGO_TIPO = E.CODIGO_TIPO) AS TARA,\n"
            "       T.CODIGO_TIPO, PR.DESCRICAO AS NOME, PR.CODIGO_PROPRIETARIO,\n"
            "       T.ID_INTEGRACAO_RAVEX\n"
            "  FROM VALTO_FRO.EQUIPAMENTO E\n"
            "  JOIN VALTO_FRO.TIPO_FROTA T ON T.CODIGO_TIPO = E.CODIGO_TIPO\n"
            "  LEFT JOIN VALTO_FRO.PROPRIETARIO PR ON PR.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO\n"
            " WHERE E.CODIGO_EQUIPAMENTO = :CODIGO_EQUIPAMENTO"),
        {{QStringLiteral("CODIGO_EQUIPAMENTO"), vehicle}}));
}

QVariantMap RavexVehicleSubmission::vehicleRow(qint64 vehicle)
{
    // The left joins keep the row when the type or the owner is missing, so an empty result means
    // that the vehicle itself does not exist. Capacities and tare are the vehicle's own here, not
    // its type's. TIPO_RODADO becomes 2 or 3: '02' and '05' give 2, while '03' or a null gives 3.
    return firstRow(m_session.database().run(
        QStringLiteral("SELECT PR.ID_INTEGRACAO_RAVEX AS TRANSPORTADORID, T.ID_INTEGRACAO_RAVEX AS TIPOVEICULOID,\n"
                       "       E.FROTA, E.NUMERO_PLACA AS PLACA, E.CAPACIDADE_KG AS PESO, E.CAPACIDADE_M3 AS CUBAGEM,\n"
                       "       E.TARA, CASE WHEN E.TIPO_RODADO IN ('02', '05') THEN 2 ELSE 3 END AS TIPO_RODADO,\n"
                       "       PR.ID_INTEGRACAO_RAVEX, PR.CODIGO_PROPRIETARIO, PR.CNPJ_CPF, E.CODIGO_EQUIPAMENTO,\n"
                       "       E.ID_INTEGRACAO_RAVEX AS EQUIPAMENTOID\n"
                       "  FROM VALTO_FRO.EQUIPAMENTO E\n"
                       "  LEFT JOIN VALTO_FRO.TIPO_FROTA T ON T.CODIGO_TIPO = E.CODIGO_TIPO\n"
                       "  LEFT JOIN VALTO_FRO.PROPRIETARIO PR ON PR.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO\n"
                       " WHERE E.CODIGO_EQUIPAMENTO = :CODIGO_EQUIPAMENTO"),
        {{QStringLiteral("CODIGO_EQUIPAMENTO"), vehicle}}));
}

bool RavexVehicleSubmission::OperacaoEnviaCarga(int idApi, const QString& integracao, qint64 vehicle)
{
    // The order matters: a failed parameter check returns before authentication is tried.
    if (!m_session.ValidaParametrizacao(idApi, integracao) ||
        !m_session.Autenticacao(idApi, QStringLiteral("Authenticate")))
        return false;
    const QVariantMap type = vehicleType(vehicle);
    // A type that already has its Ravex id is not sent again.
    if (!type.isEmpty() && fieldText(type, "TIPOVEICULOID").isEmpty() && !enviarTipoVeiculo(idApi, type))
        return false;
    // Read after the type step, so that TIPOVEICULOID holds the id that step may just have stored.
    QVariantMap row = vehicleRow(vehicle);
    if (row.isEmpty())
        throw DispatchAbort(QStringLiteral("O veículo %1 não existe.").arg(vehicle));
    // Cleared for each vehicle, so that a carrier found for an earlier one does not count here.
    m_existeTransportadora = false;
    if (!fieldText(row, "CNPJ_CPF").isEmpty()) {
        if (!localizarTransportadora(idApi, row))
            return false;
        if (!m_existeTransportadora)
            m_session.exibirLog(QStringLiteral("Transportadora não localizada"), LineColour::Highlight);
        // The lookup may have written the owner's Ravex id, and the row read before it would still
        // send the old TRANSPORTADORID.
        row = vehicleRow(vehicle);
    }
    // A vehicle with a stored id is finished at this point: later changes to its plate or
    // capacities are not sent by this path.
    if (fieldText(row, "EQUIPAMENTOID").isEmpty())
        return enviarVeiculoRavex(idApi, row);
    return true;
}

bool RavexVehicleSubmission::enviarTipoVeiculo(int idApi, const QVariantMap& type)
{
    // The measures go out as JSON strings, not numbers, and ordered_json keeps the keys in the
    // order they are added.
    Json body = Json::object();
    body["nome"] = utf8(fieldText(type, "NOME"));
    body["peso"] = utf8(ravexNumber(type.value(QStringLiteral("PESO"))));
    body["cubagem"] = utf8(ravexNumber(type.value(QStringLiteral("CUBAGEM"))));
    body["tara"] = utf8(ravexNumber(type.value(QStringLiteral("TARA"))));
    body["descricao"] = "";
    body["ehCavalo"] = false;
    const QString code = fieldText(type, "CODIGO_TIPO");
    ResourceCall call;
    call.recurso = QStringLiteral("enviarTipoVeiculo");
    call.progress = QStringLiteral("Enviando Tipo Veículo...");
    call.body = QString::fromStdString(body.dump());
    // The code is captured by value because the callbacks are kept in the call object. Storing the
    // id on the type means that other vehicles of the same type find it and skip this step.
    call.onSuccess = [this, code](const JsonAnswer& answer) {
        m_session.database().run(
            QStringLiteral("UPDATE VALTO_FRO.TIPO_FROTA SET ID_INTEGRACAO_RAVEX = :id\n"
                           " WHERE CODIGO_TIPO = :tipo"),
            {{QStringLiteral("id"), ravexData(answer)}, {QStringLiteral("tipo"), code.toLongLong()}});
        m_session.exibirLog(QStringLiteral("Tipo Veículo enviado com sucesso..."), LineColour::Green);
    };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Envio de Tipo Veículo Concluído"); };
    call.logKey = [code](const JsonAnswer&) { return code; };
    call.pendingIdentificador = QStringLiteral("Envio de Tipo Veículo Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Envio do Tipo Veículo - ");
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

bool RavexVehicleSubmission::localizarTransportadora(int idApi, const QVariantMap& row)
{
    const QString cnpj = fieldText(row, "CNPJ_CPF");
    const QString owner = fieldText(row, "CODIGO_PROPRIETARIO");
    ResourceCall call;
    call.recurso = QStringLiteral("localizarTransportadora");
    call.progress = QStringLiteral("Localizando Transportadora...");
    call.method = "GET";
    // A "/" or "?" in the document cannot change the address.
    call.address = followedBy(cnpj);
    call.body = QString();
    // A carrier Ravex does not know is no failure; only a call that got no answer is.
    call.succeeded = [this](int status, const JsonAnswer& answer) {
        // This flag is set while the answer is judged, and onSuccess and logSuccess rely on it
        // afterwards. A 404, or a 200 whose success is not true, leaves it false and still counts
        // as a completed call; status 0 is the failure.
        m_existeTransportadora = status == 200 && answer.field(QStringLiteral("success")) == QLatin1String("true");
        return status != 0;
    };
    call.onSuccess = [this, owner](const JsonAnswer& answer) {
        if (!m_existeTransportadora)
            return;
        // The id is kept on the owner, so all vehicles of that owner share it. requiredId is asked
        // only once the carrier is known to exist, as an unknown one has no id to give.
        m_session.database().run(QStringLiteral("UPDATE VALTO_FRO.PROPRIETARIO SET ID_INTEGRACAO_RAVEX = :id\n"
                                                " WHERE CODIGO_PROPRIETARIO = :proprietario"),
                                 {{QStringLiteral("id"), requiredId(answer, QStringLiteral("id"))},
                                  {QStringLiteral("proprietario"), owner.toLongLong()}});
        m_session.exibirLog(QStringLiteral("Atualização Transportadora enviado com sucesso..."), LineColour::Green);
    };
    // An unknown carrier is no call to log: the vehicle goes on without it.
    call.logSuccess = [this] { return m_existeTransportadora; };
    call.logText = [](const JsonAnswer& answer) { return answer.field(QStringLiteral("id")); };
    call.logKey = [owner](const JsonAnswer&) { return owner; };
    call.pendingIdentificador = QStringLiteral("Consulta de Transportadora Pendente");
    call.failureText = QStringLiteral("Atenção! Falha na Consulta da Transportadora - ");
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

bool RavexVehicleSubmission::enviarVeiculoRavex(int idApi, const QVariantMap& row)
{
    Json body = Json::object();
    // When the carrier was not found, this is whatever id the owner's row already held, possibly
    // none.
    body["transportadoraId"] = utf8(fieldText(row, "TRANSPORTADORID"));
    body["tipoVeiculoId"] = utf8(fieldText(row, "TIPOVEICULOID"));
    body["frota"] = utf8(fieldText(row, "FROTA"));
    body["placa"] = utf8(fieldText(row, "PLACA"));
    body["peso"] = utf8(ravexNumber(row.value(QStringLiteral("PESO"))));
    body["cubagem"] = utf8(ravexNumber(row.value(QStringLiteral("CUBAGEM"))));
    body["tara"] = utf8(ravexNumber(row.value(QStringLiteral("TARA"))));
    // The axle count is the 2 or 3 that vehicleRow derives from the wheel type, not a column of
    // the vehicle.
    body["eixos"] = utf8(fieldText(row, "TIPO_RODADO"));
    body["spot"] = false;
    body["estrangeiro"] = false;
    const QString vehicle = fieldText(row, "CODIGO_EQUIPAMENTO");
    ResourceCall call;
    call.recurso = QStringLiteral("enviarVeiculo");
    call.progress = QStringLiteral("Enviando Veículo");
    call.body = QString::fromStdString(body.dump());
    call.onSuccess = [this, vehicle](const JsonAnswer& answer) {
        // Once this id is stored, the next dispatch of the vehicle ends before reaching this
        // request.
        m_session.database().run(
            QStringLiteral("UPDATE VALTO_FRO.EQUIPAMENTO SET ID_INTEGRACAO_RAVEX = :id\n"
                           " WHERE CODIGO_EQUIPAMENTO = :equipamento"),
            {{QStringLiteral("id"), ravexData(answer)}, {QStringLiteral("equipamento"), vehicle.toLongLong()}});
        m_session.exibirLog(QStringLiteral("Veículo enviado com sucesso..."), LineColour::Green);
    };
    call.logText = [](const JsonAnswer& answer) { return ravexData(answer); };
    call.logKey = [vehicle](const JsonAnswer&) { return vehicle; };
    call.pendingIdentificador = QStringLiteral("Envio de Veículo Pendente");
    call.failureText = QStringLiteral("Atenção! Falha no Envio do Veículo - ");
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call);
}

} // namespace routing::monitoring
