#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;

namespace routing {

class Ui;

// Writes every row of a grid's model (the given columns, in order) to a spreadsheet file the user
// picks: .xlsx or legacy .xls by the name's extension, values in their own types.
void ExportaGridExcel(Ui& ui, const QAbstractItemModel& model, const QList<int>& columns);

} // namespace routing
