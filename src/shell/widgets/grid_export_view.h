#pragma once

class QTableView;

namespace routing {

class Ui;

// Exports what a grid holds: its columns in their visible order, hidden ones left out, every row.
void ExportaGridExcel(Ui& ui, const QTableView& grid);

} // namespace routing
