#pragma once

#include "monitoring/core/integration_console.h"
#include "net/json_answer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QString>
#include <nlohmann/json.hpp>

namespace routing::monitoring {

class MonitoringSession;

// "&Processar Retorno" with the Ravex 2.0 layout (OperacaoRoteirizadorRetorno): the routes Ravex planned
// since the last complete run become route returns and load manifests of the company, each with the
// route's acceptable orders. Each route is stored in one transaction (its return, manifest, order rows and
// order updates), so a failure leaves the routes before it whole and nothing of its own.
class RavexRouteReturn {
public:
    explicit RavexRouteReturn(MonitoringSession& session);

    // The dispatcher; false when the run stopped, at a check or at a route with a refused order (its lines
    // say why). Failures abort with DispatchAbort.
    bool OperacaoRoteirizadorRetorno(int idApi, const QString& integracao);

    // The routes search's period: from the last complete run to now; the first run, without one, asks
    // the zero date's day (and finds nothing). Texts in ISO 8601 with milliseconds and Z, unconverted.
    struct Period {
        QDateTime start;
        QDateTime end;
        QDateTime next; // where a complete run leaves the pointer: the end, or now after the first run
    };
    static Period periodFrom(const QString& dataInicial, const QDateTime& now);
    static QString isoText(const QDateTime& moment);

private:
    bool obterRotas(int idApi);
    bool importRoutes(int idApi, const JsonAnswer& answer);
    void readStoredRoutesAndVehicles(const nlohmann::ordered_json& routes);
    bool importRoute(int idApi, const nlohmann::ordered_json& route);
    bool obterItensRota(int idApi);
    void linkOrders(const JsonAnswer& answer);
    void storeRoute(const QJsonArray& accepted);
    qint64 localizarVeiculoPlaca(const QString& placa);
    void writeRouteLogs(bool refusalsOnly);

    MonitoringSession& m_session;
    bool m_complete = true;                // no route stopped the run
    QString m_frete;                       // the company's FRETE_PADRAO, "0" when empty
    QString m_usuario;                     // the database session's user
    QHash<QString, qint64> m_storedRoutes; // Ravex route id -> its manifest
    QHash<QString, qint64> m_vehicles;     // plate as received -> the active vehicle
    // The route in hand, as its manifest is written.
    struct PlannedRoute {
        QString id;
        QString placa;    // as received
        QString distance; // metres
        qint64 veiculo = 0;
    };
    PlannedRoute m_route;
    bool m_itemsRefused = false; // an order of the route in hand was refused
    // The order rows' log rows of the route in hand, written once its transaction has ended (a refusal's
    // row also when the route fails).
    struct DeferredLog {
        bool refusal;
        LogEntry entry;
    };
    QList<DeferredLog> m_routeLogs;
};

// The route cancellation (OperacaoRoteirizadorCancelaRotas): the routes and then the orders of the route
// return in vidRetornoRoteirizador cancelled at Ravex.
class RavexRouteCancellation {
public:
    explicit RavexRouteCancellation(MonitoringSession& session);
    bool OperacaoRoteirizadorCancelaRotas(int idApi, const QString& integracao);

private:
    bool cancelarRota(int idApi);
    bool cancelarPedido(int idApi);

    MonitoringSession& m_session;
};

} // namespace routing::monitoring
