#include "monitoring/core/operations.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring/core/ravex_routes.h"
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
    if (actionWord == processaRetornoAction) {
        RavexRouteReturn routes(session);
        return session.runButton(actionWord, record, [&routes](int idApi, const QString& code) {
            return routes.OperacaoRoteirizadorRetorno(idApi, code);
        });
    }
    if (actionWord == cancelaRotaAction) {
        session.vidRetornoRoteirizador = double(record);
        RavexRouteCancellation cancellation(session);
        return session.runButton(actionWord, record, [&cancellation](int idApi, const QString& code) {
            return cancellation.OperacaoRoteirizadorCancelaRotas(idApi, code);
        });
    }
    return false;
}

} // namespace routing::monitoring
