#pragma once

#include <QString>

namespace routing::monitoring {

class MonitoringSession;

// The action words the monitoring screen's buttons store, for the operations that work on one record.
inline const QString enviaPedidoAction = QStringLiteral("Envia Pedido");
inline const QString enviaCargaAction = QStringLiteral("Envia Carga");
inline const QString processaRetornoAction = QStringLiteral("Processa Retorno");
inline const QString cancelaRotaAction = QStringLiteral("Cancela Rota");
// The trip mode's buttons, for the trip (load manifest) in hand.
inline const QString enviaAction = QStringLiteral("Envia");
inline const QString resolveAction = QStringLiteral("Resolve");
inline const QString cancelaAction = QStringLiteral("Cancela");

// The operation of an action word run through the button handler for its record: "Envia Pedido" sends
// that order, "Envia Carga" that vehicle, "Processa Retorno" brings the company's routes back (record 0),
// "Cancela Rota" cancels that route return, "Envia", "Resolve" and "Cancela" work on that trip. True when it ended
// without a failure; false also for an action word no button runs for one record.
bool runOperation(MonitoringSession& session, const QString& actionWord, qint64 record);

} // namespace routing::monitoring
