#pragma once

#include "route_return/core/planner_records.h"
#include "route_return/core/return_import.h"

#include <QHash>
#include <QJsonArray>
#include <QStringList>
#include <optional>

namespace routing {
class Database;
}

namespace routing::route_return {

// How an importer compares a plate with the vehicles' plates (both sides alike).
enum class PlateRule {
    Roadnet,  // trimmed, every "-" and blank removed
    PathFind, // trimmed, every "-" made a blank
    Visilog,  // not trimmed, every "-" and blank removed
};
QString comparablePlate(const QString& plate, PlateRule rule);

extern const QString vehicleMissing;

// The orders an answer names, read once with their rows locked until the transaction ends (in key
// order, so two imports of the same orders queue instead of deadlocking), and checks 1 to 3 on them.
class OrderChecks {
public:
    void read(Database& db, int company, const QList<FileNumber>& orders);
    // Why checks 1 to 3 reject the order (an order routed earlier in the same run counts as routed);
    // empty when they pass.
    QString rejection(std::optional<qint64> order) const;
    void routed(qint64 order, qint64 manifest) { m_routedHere.insert(order, manifest); }

private:
    struct State {
        qint64 manifest = 0;
        QString situacao;
    };
    QHash<qint64, State> m_orders;
    QHash<qint64, qint64> m_routedHere;
};

// codigoVeiculo over the plates an answer names, read once: the first active vehicle of each.
class VehicleLookup {
public:
    void read(Database& db, PlateRule rule, const QStringList& plates);
    // 0 when no active vehicle has the plate.
    qint64 vehicle(const QString& plate) const;

private:
    PlateRule m_rule = PlateRule::Roadnet;
    QHash<QString, qint64> m_vehicles; // by comparable plate
};

// The sequence a run draws a key from: in an analysis, a copy that goes with its transaction, so the
// real numbers stay unused.
QString runSequence(Database& db, ImportMode mode, const QString& name);

// Rows for a statement that reads them with JSON_TO_RECORDSET.
QString jsonText(const QJsonArray& rows);

} // namespace routing::route_return
