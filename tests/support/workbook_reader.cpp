/*
 * Reads a workbook by running an embedded Python script in a child process and parsing the JSON it
 * prints. The interpreter is searched for once and must be able to import xlrd. Any failure of the
 * child fails the current test, with its stderr in the message.
 */
#include "support/workbook_reader.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace routing::test {

namespace {

// The content, not the file extension, decides the format: a zip is .xlsx, anything else .xls.
// xlrd offers formatting only for .xls, where widths come in 1/256 of a character; for .xlsx they
// are taken from the sheet's XML, found by its position in the book. There min and max count from
// 1, so min="2" max="4" fills indexes 1 to 3, cut off at the last used column. A column without a
// width entry gets 0.
const char* const script = R"py(
import json, sys, xlrd
path = sys.argv[1]
import zipfile
is_zip = zipfile.is_zipfile(path)
book = xlrd.open_workbook(path, formatting_info=not is_zip)
sheets = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        cells = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            value = cell.value
            if cell.ctype == xlrd.XL_CELL_DATE:
                y, mo, d, h, mi, s = xlrd.xldate_as_tuple(value, book.datemode)
                value = '%04d-%02d-%02dT%02d:%02d:%02d' % (y, mo, d, h, mi, s)
            cells.append({'type': cell.ctype, 'value': value})
        rows.append(cells)
    widths = []
    if not is_zip and hasattr(sheet, 'colinfo_map'):
        widths = [sheet.colinfo_map[c].width / 256.0 if c in sheet.colinfo_map else 0 for c in range(sheet.ncols)]
    elif is_zip:
        import zipfile, re
        xml = zipfile.ZipFile(path).read('xl/worksheets/sheet%d.xml' % (len(sheets) + 1)).decode('utf-8')
        widths = [0.0] * sheet.ncols
        for first, last, width in re.findall(r'<col min="(\d+)" max="(\d+)" width="([0-9.]+)"', xml):
            for c in range(int(first) - 1, min(int(last), sheet.ncols)):
                widths[c] = float(width)
    sheets.append({'name': sheet.name, 'rows': rows, 'widths': widths})
print(json.dumps({'sheets': sheets}))
)py";

} // namespace

QString pythonWithXlrd()
{
    // Initialised once per process, so an empty result is remembered too.
    static const QString found = [] {
        const QStringList candidates{qEnvironmentVariable("ROUTING_TEST_PYTHON"),
                                     QStandardPaths::findExecutable(QStringLiteral("python3")),
                                     QStringLiteral("/usr/bin/python3")};
        for (const QString& python : candidates) {
            if (python.isEmpty())
                continue;
            QProcess probe;
            probe.start(python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
            // Importing is tried because a python3 on the PATH may lack xlrd; a candidate that
            // cannot start fails here as well.
            if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return python;
        }
        return QString();
    }();
    return found;
}

QJsonObject readWorkbook(const QString& path)
{
    QProcess python;
    python.start(pythonWithXlrd(), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(60000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        // qFail() records the failure but does not leave the test function, so the caller goes on
        // with the empty object.
        QTest::qFail(qPrintable(QStringLiteral("xlrd could not read %1: %2")
                                    .arg(path, QString::fromUtf8(python.readAllStandardError()))),
                     __FILE__,
                     __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace routing::test
