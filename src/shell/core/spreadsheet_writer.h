#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

namespace routing {

struct SpreadsheetColumn {
    QString caption;
    double width = 0; // in characters; 0 derives it from the caption and the data
};

struct SpreadsheetSheet {
    QString name;                     // cut to 31 characters, []:*?/\ replaced
    QList<SpreadsheetColumn> columns; // their captions fill the first (bold) row
    QList<QVariantList> rows;         // one entry per record, typed values
    // Presentation of the .xlsx format (the .xls writer keeps bold captions and full date-times).
    bool boldCaptions = true;
    bool datesOnly = false; // a QDateTime is shown "dd/mm/yyyy" too (its time stays in the value)
};

// Values are written by type: strings as text; integers, floating point and bool (0/1) as numbers; QDate as a
// "dd/mm/yyyy" date and QDateTime as a "dd/mm/yyyy hh:mm:ss" date-time; null, invalid or empty values leave the
// cell blank. Text is cut at 32767 characters, the cell limit of both formats. The file at path is replaced only once
// the new one is complete; on failure it is left untouched and an Error says why.
void writeXlsx(const QString& path, const SpreadsheetSheet& sheet);
void writeXls(const QString& path, const SpreadsheetSheet& sheet);
// The bytes of an .xlsx workbook, for a file the caller writes and names itself.
QByteArray xlsxContent(const SpreadsheetSheet& sheet);
// Writes an .xlsx workbook under the first name of nameFor(0), nameFor(1), ... that no file holds, never replacing
// one; returns that name.
QString writeXlsxAsNew(const std::function<QString(int)>& nameFor, const SpreadsheetSheet& sheet);

} // namespace routing
