#pragma once

#include "routing_screen/core/list_definitions.h"

#include <QDate>
#include <QStringList>

namespace routing {

class Database;
class RecordListModel;

// The journal of runs as the "Histórico" window and `routing history` show it.
namespace run_history {

// The operations the filter offers; a monitoring entry stands for every monitoring operation.
QStringList operations();
// The columns, in order.
const ListDefinition& definition();
// The company's runs begun in the period of whole days, newest first; operation (empty for all) keeps
// the runs whose operation begins with it. Each run's files are one text: direction, name, size and
// SHA-256 of each, separated by " | ".
void load(
    Database& db, int company, const QDate& from, const QDate& to, const QString& operation, RecordListModel& model);

} // namespace run_history
} // namespace routing
