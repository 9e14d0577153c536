#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace routing {
class Database;
}

namespace routing::monitoring {

class MonitoringSession;

// Q_Romaneio: the trip header, one row per order of the trip (the header shows the first), upper-case
// fields. Empty when the company has no such trip (or it has no vehicle).
QList<QVariantMap> Q_Romaneio(Database& db, int company, qint64 trip);

// PathFind's trip release: the loading confirmed, the release asked for and consulted, the release
// reverted; each keeps the trip's monitoring status (0 to 3).
class PathFindTrip {
public:
    explicit PathFindTrip(MonitoringSession& session);

    bool ConfirmarCarregamento(int idApi, const QString& recurso);
    bool LiberarViagem(int idApi, const QString& recurso);
    // True also while the release is pending at PathFind (a highlight line says so).
    bool ConsultarLiberacaoViagem(int idApi, const QString& recurso);
    // True also when PathFind answers with a status other than "REVERTED" (a red line says so).
    bool ReverterLiberacaoViagem(int idApi, const QString& recurso);

private:
    QString routeId() const;

    MonitoringSession& m_session;
};

// The trip mode's "Envia", "Resolve" and "Cancela" for the screen's trip, per integration code.
class TripOperations {
public:
    explicit TripOperations(MonitoringSession& session);

    bool OperacaoEnvia(int idApi, const QString& integracao);
    bool OperacaoResolve(int idApi, const QString& integracao);
    bool OperacaoCancela(int idApi, const QString& integracao);

private:
    bool checked(int idApi, const QString& integracao);

    MonitoringSession& m_session;
    int m_status = 0; // the trip status the checks read
};

} // namespace routing::monitoring
