#pragma once

#include <QVariantMap>

namespace routing::monitoring {

class MonitoringSession;

// The vehicles' "Enviar" with the Ravex layout (OperacaoEnviaCarga), once per marked vehicle: its type,
// its carrier (looked up by the owner's CNPJ/CPF) and the vehicle itself, each registered once.
class RavexVehicleSubmission {
public:
    explicit RavexVehicleSubmission(MonitoringSession& session);

    // The vehicle (CODIGO_EQUIPAMENTO) in hand; false when the dispatch stopped.
    bool OperacaoEnviaCarga(int idApi, const QString& integracao, qint64 vehicle);

private:
    QVariantMap vehicleType(qint64 vehicle);
    QVariantMap vehicleRow(qint64 vehicle);
    bool enviarTipoVeiculo(int idApi, const QVariantMap& type);
    bool localizarTransportadora(int idApi, const QVariantMap& row);
    bool enviarVeiculoRavex(int idApi, const QVariantMap& row);

    MonitoringSession& m_session;
    bool m_existeTransportadora = false;
};

} // namespace routing::monitoring
