#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

namespace routing {

class Database;
class RecordListModel;

// Orders sent to the planner that still wait for a manifest ("Enviados" highlights them; the command
// line's orders sent --stale lists them).
namespace stale_orders {

// How many days a sent order may wait for its manifest: [routing] stale_days of the settings file, 2 when
// it is not given or not a whole number of days.
int staleDays();

// Of a sent list's rows, those whose order was last sent more than days ago (by the server's clock) and
// has no manifest yet, with the time it was sent. An order whose send time was never recorded (sent before
// the module kept it) is left out, and so is every row while the module's table of send times is missing.
QHash<int, QDateTime> waitingRows(Database& db, const RecordListModel& sent, int days);

// What the row of such an order says.
QString note(const QDateTime& sentAt);

// Leaves in the list only the rows of the orders that wait.
void keepWaiting(Database& db, RecordListModel& sent, int days);

} // namespace stale_orders
} // namespace routing
