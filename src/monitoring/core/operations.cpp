/*
 * Picks the operation object for an action word and hands a lambda that calls it to the session's
 * button handler, which supplies the API id and integration code. Order, trip and route return are
 * put into the session field their operation reads before runButton is called; the vehicle is
 * passed as an argument instead. The operation objects are locals captured by reference, which
 * works because runButton returns the dispatcher's result before they go out of scope.
 */
#include "monitoring/core/operations.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/ravex_orders.h"
#include "monitoring/core/ravex_routes.h"
#include "monitoring/core/ravex_vehicles.h"
#include "monitoring/core/trip_operations.h"
#include "shell/core/run_journal.h"

namespace routing::monitoring {

bool runOperation(MonitoringSession& session, const QString& actionWord, qint64 record)
{
    if (actionWord == enviaPedidoAction) {
        session.vSequencialPedido = double(record);
        RavexOrderSubmission submission(session);
        return session.runButton(actionWord, record, [&session, &submission](int idApi, const QString& code) {
            const bool sent = submission.OperacaoEnviaPedido(idApi, code);
            // Only a successful send counts as an order, and only while a button's journal row
            // exists.
            if (RunJournal* journal = session.journal(); sent && journal)
                journal->countOrders(1);
            return sent;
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
    if (actionWord == enviaAction || actionWord == resolveAction || actionWord == cancelaAction) {
        session.vSequencialRomaneio = double(record);
        TripOperations trip(session);
        // The three trip buttons differ only in the member function called, so its pointer is
        // chosen once; the enclosing test leaves only "Cancela" for the last branch.
        const auto dispatcher = actionWord == enviaAction     ? &TripOperations::OperacaoEnvia
                                : actionWord == resolveAction ? &TripOperations::OperacaoResolve
                                                              : &TripOperations::OperacaoCancela;
        return session.runButton(actionWord, record, [&trip, dispatcher](int idApi, const QString& code) {
            return (trip.*dispatcher)(idApi, code);
        });
    }
    return false;
}

} // namespace routing::monitoring
