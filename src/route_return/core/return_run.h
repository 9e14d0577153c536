#pragma once

#include "route_return/core/planner_records.h"
#include "route_return/core/return_checks.h"
#include "route_return/core/return_import.h"
#include "shell/core/progress.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <functional>
#include <optional>

namespace routing::route_return {

// What an importer writes into an accepted order beyond its manifest.
enum class OrderFields {
    Manifest,
    LoadingOrder,    // Roadnet: ORDEM_CARREGAMENTO
    MonitoringRoute, // PathFind's monitoring layout: ROTA_MONITORAMENTO_*
};

// One order line of a planner's file.
struct OrderLine {
    int number = 0;     // line of the file
    QString checkPlate; // the route's plate: checks and inconsistencies
    QString rowPlate;   // the line's plate: the route return order row
    FileNumber order;
    QString loadingOrder; // as read
    // Monitoring layout.
    QString monitoringCode;
    QString pointOfInterest;
};

// The part every file import shares: the route return, a manifest per route, the order checks, the
// accepted orders, the inconsistencies and the run counter. Orders and vehicles are read once, up
// front, with the orders locked until the transaction ends (so a second session importing the same
// orders waits and then finds them routed); the rows go out in one statement per table.
class ReturnRun {
public:
    ReturnRun(Database& db, const ImportSettings& settings, PlateRule plates, OrderFields fields);

    // Writes the route return row and reads the orders and vehicles the file names. routes is how many
    // manifests the file may open (their keys are drawn together).
    void begin(const QString& fileName, const QList<FileNumber>& orders, const QStringList& plates, int routes);

    // A new manifest for a route; records "Veículo não cadastrado." when its plate has no active vehicle.
    void openRoute(const QString& label, const QString& plate, const FileNumber& km, const FileNumber& toll);
    bool hasRoute() const { return !m_manifests.isEmpty(); }
    qint64 currentManifest() const;
    qint64 currentVehicle() const;
    void setPolyline(const QString& text);
    // The vehicle of a plate (0 when none is active), recording "Veículo não cadastrado." when none is.
    qint64 lookUpVehicle(const QString& plate);

    // Checks 1 to 4; false when the line is rejected (recorded and counted). A line before the first
    // route that passes checks 1 to 3 has no manifest to join and ends the run.
    bool checkOrder(const OrderLine& line);
    // A planner's own rejection after the common checks; withRow records an inconsistency for it.
    void rejectLine(const OrderLine& line, const QString& reason, bool withRow);
    void accept(const OrderLine& line, const FileNumber& loadingOrder);
    // A failure of a route itself (the toll expense) of that manifest: order 0, counted.
    void recordRouteFailure(qint64 manifest, const QString& plate, const QString& reason);
    // Work of the current route that needs its manifest written (the toll expense): done by finish(),
    // right after the manifests, so it never points at a manifest that is not there yet.
    void afterManifests(std::function<void()> step) { m_afterManifests << std::move(step); }
    void recordUnreadableLine(int lineNumber);
    // PathFind lists its manifests under key 2 for the re-sequencing.
    void listManifestsForResequencing() { m_listManifests = true; }
    void setMonitoringRouteId(const QString& routeId) { m_routeId = routeId; }

    int counter() const { return m_counter; }
    int linesChecked() const { return m_linesChecked; }
    int routeCount() const { return int(m_manifests.size()); }
    int acceptedCount() const { return int(m_acceptedRows.size()); }
    qint64 returnKey() const { return m_returnKey; }
    // Writes the manifests, then what waited for them, the accepted orders and the scratch keys.
    void finish();

    QList<Inconsistency> inconsistencies() const { return m_inconsistencies; }
    QList<AnalysedLine> analysis() const { return m_analysis; }
    Database& database() const { return m_db; }
    // The sequence a key is drawn from: an analysis draws from a copy that goes with its transaction.
    QString sequence(const QString& name) const;
    const ImportSettings& settings() const { return m_settings; }

private:
    struct Manifest {
        qint64 key = 0;
        QString label;
        qint64 vehicle = 0;
        QString km;
        QString toll;
        QString polyline;
        bool hasPolyline = false;
        QList<qint64> orders;
    };

    void record(const QVariant& order, const QString& plate, const QString& reason);
    void record(const QVariant& order, const QString& plate, const QString& reason, qint64 manifest);
    void analyse(const OrderLine& line, const QString& result);
    void writeManifests();
    void writeAcceptedOrders();
    void writeScratchKeys();

    Database& m_db;
    ImportSettings m_settings;
    std::optional<ThrottledProgress> m_progress;
    int m_linesChecked = 0;
    PlateRule m_plates;
    OrderFields m_fields;
    qint64 m_returnKey = 0;
    QList<qint64> m_manifestKeys;
    QList<Manifest> m_manifests;
    OrderChecks m_orders;
    VehicleLookup m_vehicles;
    QJsonArray m_acceptedRows;
    QList<qint64> m_clearedOrders; // rejected by checks 1 to 3: their stored inconsistencies go
    QList<Inconsistency> m_inconsistencies;
    QList<AnalysedLine> m_analysis;
    QString m_routeId;
    bool m_listManifests = false;
    int m_counter = 0;
    QList<std::function<void()>> m_afterManifests;
};

} // namespace routing::route_return
