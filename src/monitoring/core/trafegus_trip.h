#pragma once

#include "net/json_answer.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace routing {
class Database;
}

namespace routing::monitoring {

class MonitoringSession;

// Q_BuscaAjudanteRomaneio: the trip's crew (carrier, driver, the delivery assistants, the vehicle), upper-case
// fields; the "first" assistant is the first of the two the trip names. Empty when there is no such trip.
QVariantMap Q_BuscaAjudanteRomaneio(Database& db, int company, qint64 trip);

// What the trip document of one trip is made of (the trip, its origin, its delivery places, each with its
// transport documents and their invoices).
struct TrafegusTripData {
    QVariantMap trip;          // Q_InserirViagemTrafegus; empty when the trip cannot go (see tripData)
    QVariantMap header;        // the first row of Q_Romaneio
    QVariantMap origin;        // Q_OrigemEmpresaTrafegus
    QList<QVariantMap> places; // Q_LocalEntregaTrafegus, in loading order, each with its "CONHECIMENTOS"
    QString routeCode;         // "rota_codigo"
    QString routeDescription;  // "rota_descricao"
};

// The trip document InserirViagem posts (indented JSON); the forecast starts 600 seconds after `nowUtc` and
// ends a day after it.
QString trafegusTripDocument(const TrafegusTripData& data, const QDateTime& nowUtc);

// Trafegus's trip ("T"): "Envia" makes sure the vehicle, the driver, the first delivery assistant and the
// carrier exist at Trafegus (registering what is missing and keeping the codes Trafegus gives), inserts the
// trip document and makes the trip effective; "Resolve" makes a scheduled trip effective; "Cancela" cancels it.
// Every request carries HTTP Basic and the "X-App-Trafegus" header (MonitoringSession::Autenticacao).
class TrafegusTrip {
public:
    explicit TrafegusTrip(MonitoringSession& session);

    // OperacaoEnvia's chain after the checks and the authentication; false when anything failed or was
    // refused (vErro).
    bool send(int idApi);
    bool AtualizarViagem(int idApi, const QString& recurso);
    bool CancelarViagem(int idApi, const QString& recurso);

    // The screen's trip as InserirViagem reads it.
    TrafegusTripData tripData();

private:
    struct Record;
    bool tripReady(const TrafegusTripData& data);
    bool buscar(int idApi, const Record& record);
    bool enviar(int idApi, const Record& record);
    std::function<bool(int status, const JsonAnswer& answer)>
    failure(const QString& body, const QString& pending, bool stops);
    bool InserirViagem(int idApi, const TrafegusTripData& data);
    bool changeStatus(int idApi, const QString& recurso, int trafegusStatus);
    Record vehicle(const TrafegusTripData& data) const;
    Record driver(const TrafegusTripData& data) const;
    Record assistant(const QVariantMap& crew) const;
    Record carrier(const TrafegusTripData& data) const;
    void storeCode(const char* statement, const QString& code, const QVariant& key);

    MonitoringSession& m_session;
    std::optional<int> m_refusedStatus; // of the first refusal of a send, which the handler logs
};

} // namespace routing::monitoring
