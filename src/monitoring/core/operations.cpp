#include "monitoring/core/operations.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring/core/ravex_vehicles.h"

namespace routing::monitoring {

bool runOperation(MonitoringSession& session, const QString& actionWord, qint64 record)
{
    if (actionWord == enviaPedidoAction) {
        session.vSequencialPedido = double(record);
        RavexOrderSubmission submission(session);
        return session.runButton(actionWord, record, [&submission](int idApi, const QString& code) {
            return submission.OperacaoEnviaPedido(idApi, code);
        });
    }
    if (actionWord == enviaCargaAction) {
        RavexVehicleSubmission submission(session);
        return session.runButton(actionWord, record, [&submission, record](int idApi, const QString& code) {
            return submission.OperacaoEnviaCarga(idApi, code, record);
        });
    }
    return false;
}

} // namespace routing::monitoring
