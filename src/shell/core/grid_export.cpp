/*
 * Copies the chosen columns of a grid's model into a one-sheet table in memory and hands it to the
 * writer that the file name's extension selects. The user's answers come first: a dismissed file
 * dialogue or a refused overwrite ends the export before any cell is read.
 */
#include "shell/core/grid_export.h"

#include "shell/core/error.h"
#include "shell/core/spreadsheet_writer.h"
#include "shell/core/ui.h"

#include <QAbstractItemModel>
#include <QFileInfo>

namespace routing {

namespace {

SpreadsheetSheet sheetFromModel(const QAbstractItemModel& model, const QList<int>& columns)
{
    SpreadsheetSheet sheet;
    sheet.name = QStringLiteral("Sheet1");
    for (int column : columns)
        sheet.columns << SpreadsheetColumn{model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()};
    sheet.rows.reserve(model.rowCount());
    for (int row = 0; row < model.rowCount(); ++row) {
        QVariantList values;
        values.reserve(columns.size());
        // The edit role gives the typed value instead of the grid's formatted text, so masks do
        // not reach the sheet.
        for (int column : columns)
            values << model.data(model.index(row, column), Qt::EditRole);
        sheet.rows << values;
    }
    return sheet;
}

} // namespace

void ExportaGridExcel(Ui& ui, const QAbstractItemModel& model, const QList<int>& columns)
{
    const QString fileName = ui.saveFileName(QStringLiteral("Exportar dados do grid"),
                                             QStringLiteral("Excel XLSX (*.xlsx);;Excel XLS (*.xls)"),
                                             QStringLiteral("Null"));
    if (fileName.isEmpty())
        return;
    if (QFileInfo::exists(fileName) && !ui.confirm(QStringLiteral("Arquivo já existe. Deseja substituí-lo?")))
        return;
    // Capitals make "lista.xlsx" and "lista.XLSX" choose the same writer. Only the part after the
    // last dot counts, and a name without one gives "." alone, which ends in the throw below.
    const QString extension = QLatin1Char('.') + QFileInfo(fileName).suffix().toUpper();
    if (extension == QLatin1String(".XLS"))
        writeXls(fileName, sheetFromModel(model, columns));
    else if (extension == QLatin1String(".XLSX"))
        writeXlsx(fileName, sheetFromModel(model, columns));
    else
        throw Error(QStringLiteral("Extensão de arquivo não suportada!"));
    ui.information(QStringLiteral("Exportação do grid concluída."));
}

} // namespace routing
