/*
 * Collects the model's column numbers in the order the user sees them, without the hidden ones,
 * and hands them with the grid's model to another overload.
 */
#include "shell/widgets/grid_export_view.h"

#include "shell/core/grid_export.h"

#include <QHeaderView>
#include <QTableView>

namespace routing {

void ExportaGridExcel(Ui& ui, const QTableView& grid)
{
    QList<int> columns;
    const QHeaderView* header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid.isColumnHidden(logical))
            columns << logical;
    }
    ExportaGridExcel(ui, *grid.model(), columns);
}

} // namespace routing
