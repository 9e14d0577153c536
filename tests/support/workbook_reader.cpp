#include "support/workbook_reader.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace routing::test {

namespace {

const char* const script = R"(
import json, sys, xlrd
path = sys.argv[1]
book = xlrd.open_workbook(path, formatting_info=path.lower().endswith('.xls'))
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
    if hasattr(sheet, 'colinfo_map'):
        widths = [sheet.colinfo_map[c].width if c in sheet.colinfo_map else 0 for c in range(sheet.ncols)]
    sheets.append({'name': sheet.name, 'rows': rows, 'widths': widths})
print(json.dumps({'sheets': sheets}))
)";

} // namespace

QString pythonWithXlrd()
{
    static const QString found = [] {
        const QStringList candidates{qEnvironmentVariable("ROUTING_TEST_PYTHON"),
                                     QStandardPaths::findExecutable(QStringLiteral("python3")),
                                     QStringLiteral("/usr/bin/python3")};
        for (const QString& python : candidates) {
            if (python.isEmpty())
                continue;
            QProcess probe;
            probe.start(python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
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
        QTest::qFail(qPrintable(QStringLiteral("xlrd could not read %1: %2")
                                    .arg(path, QString::fromUtf8(python.readAllStandardError()))),
                     __FILE__,
                     __LINE__);
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace routing::test
