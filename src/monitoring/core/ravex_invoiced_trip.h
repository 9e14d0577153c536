#pragma once

#include "monitoring/core/monitoring_session.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace routing {
class Database;
}

namespace routing::monitoring {

// The queries of an invoiced trip (company 0: any company), upper-case fields.
// Q_ViagemFaturada: empty when the trip is cancelled, a transshipment, or has a return note on an invoice.
QVariantMap Q_ViagemFaturada(Database& db, int company, qint64 trip, const QVariantMap& parameters);
// Q_Entregas: one row per order of the trip, the last loaded first.
QList<QVariantMap> Q_Entregas(Database& db, int company, qint64 trip);
// Q_NotasFiscais: the trip's active electronic invoices, each with its active CTe when it has one.
QList<QVariantMap> Q_NotasFiscais(Database& db, int company, qint64 trip, const QVariantMap& parameters);
// Q_ItensNotasFiscais: an invoice's items, in item order.
QList<QVariantMap> Q_ItensNotasFiscais(Database& db, qint64 trip, qint64 invoice);

// Ravex's invoiced trip ("X"): "Envia" registers the trip, one delivery per order, the invoices and their
// items, each once (its Ravex id written back to its own row); a repeated "Envia" registers only what is
// missing and notes the rest. "Cancela" cancels the trip at Ravex and clears every one of those ids.
class RavexInvoicedTrip {
public:
    explicit RavexInvoicedTrip(MonitoringSession& session);

    // OperacaoEnvia's chain after the checks and the authentication; false when it stopped (vErro or a
    // refusal). Members that abort throw DispatchAbort.
    bool send(int idApi);
    bool cancelarViagemFaturada(int idApi);

private:
    // A registration: the body posted, the id Ravex answers with written to the row just registered (by its
    // own key), the success line and the log row. A refusal shows the answer in red and gives refusalResult;
    // without one it is a failure like any other.
    struct Registration {
        QString recurso;
        AddressRule address;
        QString body;
        QString writeBack; // the statement (:id, :chave)
        QVariant key;
        QString registeredLine;
        QString logText;
        QString logKey;
        QString pending;
        QString failureText;
        std::optional<bool> refusalResult;
    };
    ResourceCall registration(const Registration& record, QString* registeredId = nullptr);
    bool callSettingError(int idApi, const ResourceCall& call);
    QVariantMap invoicedTrip();
    bool sendTrip(int idApi);
    bool sendDeliveries(int idApi);
    bool sendInvoices(int idApi);
    bool sendPendingItems(int idApi, const QVariantMap& invoice, const QString& invoiceId);

    bool localizarViagemFaturadaIdentificador(int idApi, const QVariantMap& trip);
    bool enviarViagemFaturada(int idApi, const QVariantMap& trip);
    // `registered` becomes true when Ravex has the delivery and this database gets its id back.
    // ordersAtThePoint: how many orders of the trip the delivery's reference point has.
    bool localizarEntrega(
        int idApi, const QString& tripId, const QVariantMap& delivery, int ordersAtThePoint, bool& registered);
    bool enviarEntrega(int idApi, const QString& tripId, const QVariantMap& delivery);
    bool enviarNotasFiscais(int idApi, const QVariantMap& invoice);
    bool
    enviarItensNotasFiscais(int idApi, const QVariantMap& invoice, const QString& invoiceId, const QVariantMap& item);

    MonitoringSession& m_session;
};

} // namespace routing::monitoring
