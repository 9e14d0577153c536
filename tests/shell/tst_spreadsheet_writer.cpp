/*
 * Checks the .xls and .xlsx writers by having them write workbooks to temporary folders, reading
 * the files back through xlrd in a Python child process, and comparing the JSON it prints with the
 * input. One sample sheet is written and read once per format in initTestCase, which must succeed
 * first because the shape, bold, typed cell, string and width tests look only at that cached
 * result. The remaining tests write their own files in fresh folders and cover replacing a file,
 * failing without side effects, and the .xls row limit. Expected values are tied to the sample by
 * row and column position, so a change to the sample has to be carried into the tests that index
 * it.
 */
#include "shell/core/error.h"
#include "shell/core/spreadsheet_writer.h"
#include "support/workbook_reader.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>

using routing::SpreadsheetColumn;
using routing::SpreadsheetSheet;

namespace {

// Reads a workbook back with xlrd, an implementation independent of ours, and prints it as JSON. Each cell becomes
// [ctype, value, number format, bold]; dates come as xldate_as_tuple. Only the first max_rows rows and the last one
// are listed.
constexpr const char* readerScript = R"py(
import io, json, sys, zipfile
import xml.etree.ElementTree as ET
import xlrd

path, max_rows = sys.argv[1], int(sys.argv[2])
is_xls = path.endswith('.xls')
log = io.StringIO()
book = xlrd.open_workbook(path, formatting_info=is_xls, logfile=log)
sheet = book.sheet_by_index(0)
M = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'

def column_index(ref):
    letters = ''.join(ch for ch in ref if ch.isalpha())
    index = 0
    for ch in letters:
        index = index * 26 + ord(ch) - 64
    return index - 1

def xlsx_styles():
    with zipfile.ZipFile(path) as archive:
        styles = ET.fromstring(archive.read('xl/styles.xml'))
        worksheet = ET.fromstring(archive.read('xl/worksheets/sheet1.xml'))
    formats = {int(f.get('numFmtId')): f.get('formatCode') for f in styles.iter(M + 'numFmt')}
    bold = [font.find(M + 'b') is not None for font in styles.find(M + 'fonts')]
    xfs = [(formats.get(int(xf.get('numFmtId', '0')), 'General'), bold[int(xf.get('fontId', '0'))])
           for xf in styles.find(M + 'cellXfs')]
    cells = {}
    for row in worksheet.iter(M + 'row'):
        for cell in row:
            cells[(int(row.get('r')) - 1, column_index(cell.get('r')))] = xfs[int(cell.get('s', '0'))]
    widths = {}
    for col in worksheet.iter(M + 'col'):
        for index in range(int(col.get('min')) - 1, int(col.get('max'))):
            widths[index] = float(col.get('width'))
    return lambda r, c: cells.get((r, c)), widths

def xls_styles():
    def style(r, c):
        xf = book.xf_list[sheet.cell_xf_index(r, c)]
        font = book.font_list[xf.font_index]
        return book.format_map[xf.format_key].format_str, font.bold == 1 and font.weight >= 700
    return style, {c: info.width / 256 for c, info in sheet.colinfo_map.items()}

style, widths = xls_styles() if is_xls else xlsx_styles()

def describe(r, c):
    cell = sheet.cell(r, c)
    if cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return [cell.ctype, None, None, None]
    value = cell.value
    if cell.ctype == xlrd.XL_CELL_DATE:
        value = list(xlrd.xldate_as_tuple(value, book.datemode))
    number_format, bold = style(r, c)
    return [cell.ctype, value, number_format, bold]

print(json.dumps({
    'log': log.getvalue(),
    'sheets': book.sheet_names(),
    'nrows': sheet.nrows,
    'ncols': sheet.ncols,
    'rows': [[describe(r, c) for c in range(sheet.ncols)] for r in range(min(sheet.nrows, max_rows))],
    'last': [describe(sheet.nrows - 1, c) for c in range(sheet.ncols)] if sheet.nrows else [],
    'widths': [widths.get(c) for c in range(sheet.ncols)],
}))
)py";

// These numbers are xlrd's own ctype codes, which the script passes through as element 0 of a
// cell, so they must not be renumbered.
enum CellType { Empty = 0, Text = 1, Number = 2, Date = 3, Blank = 6 };

// Count of handwritten rows at the top of sampleSheet. Tests use it to find the generated rows, so
// it must change together with that list: generated row i sits at sheet row 1 + 3 + i, the 1 being
// the caption row.
constexpr int fixedRows = 3;
constexpr int generatedRows = 3000; // enough distinct text to spread the .xls string table over CONTINUE records
// Compared literally with the format code stored in the file, not with a rendered date.
const QString dateFormat = QStringLiteral("dd/mm/yyyy");
const QString dateTimeFormat = QStringLiteral("dd/mm/yyyy hh:mm:ss");
const QString general = QStringLiteral("General");

using Writer = void (*)(const QString&, const SpreadsheetSheet&);

// Anything other than "xls" selects the .xlsx writer, so a mistyped format would not be noticed
// here.
Writer writerFor(const QString& format)
{
    return format == QLatin1String("xls") ? routing::writeXls : routing::writeXlsx;
}

// What the writer said when it failed; empty when it wrote the file.
QString failureOf(Writer writer, const QString& path, const SpreadsheetSheet& sheet)
{
    // Only routing::Error becomes a message; another exception type would escape to the caller.
    // Callers take an empty string as success, so the writers' errors need non-empty text.
    try {
        writer(path, sheet);
        return {};
    } catch (const routing::Error& e) {
        return e.message();
    }
}

// Runs the script in a child process and returns true only if the process ended normally, its
// output parsed as JSON and xlrd logged nothing. On false, why holds the reason. Rows from maxRows
// onwards are left out of "rows", so cellAt can reach only rows below that number; the final row
// is available separately under "last".
bool readBack(const QString& python, const QString& path, int maxRows, QJsonObject* book, QString* why)
{
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), QString::fromUtf8(readerScript), path, QString::number(maxRows)});
    // The wait comes first because exit status and code mean something only once the process has
    // ended. It allows 300000 ms, five minutes, and also returns false if the interpreter could
    // not be started.
    if (!reader.waitForFinished(300000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        *why = QStringLiteral("xlrd could not read %1: %2").arg(path, QString::fromUtf8(reader.readAllStandardError()));
        return false;
    }
    QJsonParseError parseError;
    *book = QJsonDocument::fromJson(reader.readAllStandardOutput(), &parseError).object();
    if (parseError.error != QJsonParseError::NoError) {
        *why = parseError.errorString();
        return false;
    }
    *why = book->value(QLatin1String("log")).toString(); // xlrd reports structural problems here
    // A workbook that opens but makes xlrd log a warning therefore counts as unreadable, although
    // book has already been filled in.
    return why->isEmpty();
}

// Row 0 is the caption row and columns count from 0. The result is [ctype, value, number format,
// bold]; an index outside the listed rows gives an empty array.
QJsonArray cellAt(const QJsonObject& book, int row, int column)
{
    return book[QLatin1String("rows")][row][column].toArray();
}

// Brings a JSON value into the form the expected values use: an array becomes QList<int> as in
// dateTuple, a string stays a string, and anything else becomes a double. JSON has a single number
// type, which is why expected integers are written as 42.0 and not 42.
QVariant comparable(const QJsonValue& value)
{
    if (value.isArray()) {
        QList<int> parts;
        for (const QJsonValue& part : value.toArray())
            parts.append(part.toInt());
        return QVariant::fromValue(parts);
    }
    return value.isString() ? QVariant(value.toString()) : QVariant(value.toDouble());
}

// Same six parts and order as xldate_as_tuple, so a plain date such as 15 March 2024 is {2024, 3,
// 15, 0, 0, 0}.
QVariant dateTuple(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QVariant::fromValue(QList<int>{year, month, day, hour, minute, second});
}

// The phrase has 48 characters, so seven copies give 336 and are cut to 300; six would give only
// 288. The length is above 255, so it cannot be stored in a single byte.
QString longText()
{
    return QStringLiteral("Observação sobre a entrega em São João del-Rei; ").repeated(7).left(300);
}

// The number makes each text distinct. Odd i adds an em dash and ő, which lie outside Latin-1;
// even i stays within it. For i = 5 the result is "Ação nº 5 — " followed by five ő. When the
// remainder is 0, as for i = 0 or 37, the text ends in a space, so the comparison also shows that
// trailing spaces survive.
QString generatedText(int i)
{
    // Alternate 8-bit and UTF-16 strings of varying length so record splits land inside both kinds.
    return i % 2 ? QStringLiteral("Ação nº %1 — %2").arg(i).arg(QString(i % 37, u'ő'))
                 : QStringLiteral("Ação nº %1 %2").arg(i).arg(QString(i % 41, u'ç'));
}

// Just two values over all generated rows, both also present in the first column of the fixed
// rows, so the same string occurs in many cells. Multiples of 3 give "Ação", the others "São
// João".
QString repeatedText(int i)
{
    return i % 3 ? QStringLiteral("São João") : QStringLiteral("Ação");
}

// Has to return the same content on each call, since writesCaptionRowInBold calls it again to get
// the expected captions. Changing the rows affects fixedRows, the cases in writesTypedCells_data
// and the widths in sizesColumns.
SpreadsheetSheet sampleSheet()
{
    SpreadsheetSheet sheet;
    // 36 characters, including : / [ ] * and ?, which Excel does not accept in sheet names.
    // writesSheetShape expects these as underscores and the name cut to 31 characters, which drops
    // "Minas".
    sheet.name = QStringLiteral("Rotas: 03/2024 [entregas]*? Sé/Minas");
    for (const char* caption :
         {"Descrição", "Quantidade", "Valor", "Saldo", "Data", "Data e hora", "Observação", "Ativo"})
        sheet.columns.append({QString::fromUtf8(caption)});
    // The only explicit width; the other columns are left for the writer to size from their
    // content.
    sheet.columns[2].width = 14.5;
    // The first row holds ordinary values and the second other numeric types and a typed null. The
    // third holds awkward input: a uint above the signed 32-bit range, UTF-8 bytes, NaN, an
    // invalid date, an empty string and a text of 40000 characters.
    sheet.rows = {
        {QStringLiteral("São João"),
         42,
         1234.56,
         -987.25,
         QDate(2024, 3, 15),
         QDateTime(QDate(2024, 3, 15), QTime(14, 30, 45)),
         QVariant(),
         true},
        {QStringLiteral("Ação"),
         qlonglong(9007199254740),
         1.5f,
         QVariant(QMetaType::fromType<double>()),
         QDate(1999, 12, 31),
         QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
         longText(),
         false},
        {QStringLiteral("Preço € — Łódź 日本"),
         uint(4000000000u),
         QByteArray("Tributação"),
         std::numeric_limits<double>::quiet_NaN(),
         QDate(),
         QString(),
         QString(40000, u'ã'),
         qulonglong(123)},
    };
    // Only columns 0, 1 and 6 are filled; {} is an invalid QVariant, which leaves the cell empty.
    for (int i = 0; i < generatedRows; ++i)
        sheet.rows.append({generatedText(i), i, {}, {}, {}, {}, repeatedText(i), {}});
    return sheet;
}

SpreadsheetSheet smallSheet(const QString& text)
{
    return {QStringLiteral("Plan"), {{QStringLiteral("Nome")}}, {{text}}};
}

// One column beyond what the format holds: 256 for .xls and 16384 for .xlsx. Only the data row is
// widened while the single caption stays, so the writer has to check row lengths and not just the
// column list.
SpreadsheetSheet tooWideSheet(const QString& format)
{
    const qsizetype columns = format == QLatin1String("xls") ? 257 : 16385;
    SpreadsheetSheet sheet = smallSheet(QStringLiteral("x"));
    sheet.rows[0] = QVariantList(columns, 1);
    return sheet;
}

// Names and contents of everything in a folder, hidden files included.
QMap<QString, QByteArray> snapshot(const QString& path)
{
    // Keyed by name, so two snapshots are equal only if names and file contents both match.
    // Subfolders appear with empty content and are not descended into.
    QMap<QString, QByteArray> entries;
    const QDir dir(path);
    // Hidden entries are included so that a leftover temporary file with a leading dot would show
    // up too.
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(info.absoluteFilePath());
        entries.insert(info.fileName(),
                       info.isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return entries;
}

void addFormats()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("xls") << QStringLiteral("xls");
    QTest::newRow("xlsx") << QStringLiteral("xlsx");
}

} // namespace

// Qt Test runs initTestCase first and calls a slot's _data partner before the slot, which then
// runs once per data row.
class TestSpreadsheetWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writesSheetShape_data() { addFormats(); }
    void writesSheetShape();
    void writesCaptionRowInBold_data() { addFormats(); }
    void writesCaptionRowInBold();
    void writesTypedCells_data();
    void writesTypedCells();
    void keepsEveryString_data() { addFormats(); }
    void keepsEveryString();
    void sizesColumns_data() { addFormats(); }
    void sizesColumns();
    void replacesExistingFile_data() { addFormats(); }
    void replacesExistingFile();
    void failureLeavesFolderUntouched_data();
    void failureLeavesFolderUntouched();
    void xlsRowLimit_data();
    void xlsRowLimit();

private:
    // Interpreter able to import xlrd, set once in initTestCase and reused for later reads.
    QString python_;
    // Holds the two sample workbooks and is deleted with the test object. Tests that inspect a
    // folder's contents create their own, so these files do not get in the way.
    QTemporaryDir dir_;
    QHash<QString, QJsonObject> sample_; // the sample sheet as read back, per format
};

// If a check fails here, Qt Test does not run the test functions, so they can rely on python_ and
// both entries of sample_.
void TestSpreadsheetWriter::initTestCase()
{
    python_ = routing::test::pythonWithXlrd();
    QVERIFY2(!python_.isEmpty(),
             "python3 with the xlrd module (Debian package python3-xlrd) is required; "
             "ROUTING_TEST_PYTHON may point at a suitable interpreter");
    QVERIFY(dir_.isValid());
    const SpreadsheetSheet sheet = sampleSheet();
    for (const QString format : {"xls", "xlsx"}) {
        const QString path = dir_.filePath(QStringLiteral("amostra.") + format);
        const QString error = failureOf(writerFor(format), path, sheet);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QString why;
        // The row limit is effectively switched off because keepsEveryString looks at all the
        // rows; the script takes the smaller of this limit and the real row count.
        QVERIFY2(readBack(python_, path, std::numeric_limits<int>::max(), &sample_[format], &why), qPrintable(why));
    }
}

void TestSpreadsheetWriter::writesSheetShape()
{
    QFETCH(QString, format);
    const QJsonObject& book = sample_[format];
    QCOMPARE(book[QLatin1String("sheets")].toArray(), QJsonArray{QStringLiteral("Rotas_ 03_2024 _entregas___ Sé_")});
    // 1 caption row + 3 fixed rows + 3000 generated rows = 3004.
    QCOMPARE(book[QLatin1String("nrows")].toInt(), 1 + fixedRows + generatedRows);
    QCOMPARE(book[QLatin1String("ncols")].toInt(), 8);
}

void TestSpreadsheetWriter::writesCaptionRowInBold()
{
    QFETCH(QString, format);
    const QJsonObject& book = sample_[format];
    const QList<SpreadsheetColumn> columns = sampleSheet().columns;
    for (int c = 0; c < columns.size(); ++c) {
        const QJsonArray cell = cellAt(book, 0, c);
        QCOMPARE(cell[0].toInt(), int(Text));
        QCOMPARE(cell[1].toString(), columns[c].caption);
        QVERIFY2(cell[3].toBool(), qPrintable(columns[c].caption));
    }
    // Guards against a writer that makes everything bold, which the loop above would accept.
    QCOMPARE(cellAt(book, 1, 0)[3].toBool(), false);
}

// Covers the 24 cells of the three fixed rows in both formats, giving 48 data rows. Row numbers
// start at 1 because row 0 holds the captions.
void TestSpreadsheetWriter::writesTypedCells_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("numberFormat");

    struct Case {
        const char* name;
        int row;
        int column;
        CellType type;
        QVariant value;
        QString numberFormat;
    };
    // Booleans are expected as the numbers 1 and 0, not as a boolean cell type. Cases of type
    // Empty leave value and format unset because the test returns before comparing them.
    const QList<Case> cases{
        {"accented text", 1, 0, Text, QStringLiteral("São João"), general},
        {"int", 1, 1, Number, 42.0, general},
        {"double", 1, 2, Number, 1234.56, general},
        {"negative", 1, 3, Number, -987.25, general},
        {"date", 1, 4, Date, dateTuple(2024, 3, 15), dateFormat},
        {"date-time", 1, 5, Date, dateTuple(2024, 3, 15, 14, 30, 45), dateTimeFormat},
        {"null", 1, 6, Empty, {}, {}},
        {"true", 1, 7, Number, 1.0, general},
        {"short accented text", 2, 0, Text, QStringLiteral("Ação"), general},
        {"qlonglong", 2, 1, Number, 9007199254740.0, general},
        {"float", 2, 2, Number, 1.5, general},
        {"typed null", 2, 3, Empty, {}, {}},
        {"date of another century", 2, 4, Date, dateTuple(1999, 12, 31), dateFormat},
        {"date-time at midnight", 2, 5, Date, dateTuple(2000, 1, 1), dateTimeFormat},
        {"300 characters", 2, 6, Text, longText(), general},
        {"false", 2, 7, Number, 0.0, general},
        {"text beyond Latin-1", 3, 0, Text, QStringLiteral("Preço € — Łódź 日本"), general},
        {"uint", 3, 1, Number, 4000000000.0, general},
        {"UTF-8 bytes", 3, 2, Text, QStringLiteral("Tributação"), general},
        {"NaN", 3, 3, Empty, {}, {}},
        {"invalid date", 3, 4, Empty, {}, {}},
        {"empty text", 3, 5, Empty, {}, {}},
        {"text over the cell limit is cut", 3, 6, Text, QString(32767, u'ã'), general},
        {"qulonglong", 3, 7, Number, 123.0, general},
    };
    for (const char* format : {"xls", "xlsx"}) {
        for (const Case& c : cases)
            QTest::addRow("%s: %s", format, c.name)
                << QString::fromLatin1(format) << c.row << c.column << int(c.type) << c.value << c.numberFormat;
    }
}

void TestSpreadsheetWriter::writesTypedCells()
{
    QFETCH(QString, format);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, type);
    QFETCH(QVariant, value);
    QFETCH(QString, numberFormat);

    const QJsonArray cell = cellAt(sample_[format], row, column);
    const int actualType = cell[0].toInt();
    // Both forms pass: the cell may be absent from the file or stored with a style but no value.
    if (type == Empty) {
        QVERIFY2(actualType == Empty || actualType == Blank, qPrintable(QString::number(actualType)));
        return;
    }
    QCOMPARE(actualType, type);
    QCOMPARE(comparable(cell[1]), value);
    QCOMPARE(cell[2].toString(), numberFormat);
}

// Walks all the generated rows, so a string damaged or shifted where the string table is split is
// found wherever it happens. The number in column 1 confirms that the row itself is the right one.
void TestSpreadsheetWriter::keepsEveryString()
{
    QFETCH(QString, format);
    const QJsonObject& book = sample_[format];
    for (int i = 0; i < generatedRows; ++i) {
        // i = 0 is row 4 and i = 2999 is row 3003, the last one.
        const int row = 1 + fixedRows + i;
        QCOMPARE(cellAt(book, row, 0)[1].toString(), generatedText(i));
        QCOMPARE(cellAt(book, row, 1)[1].toDouble(), double(i));
        QCOMPARE(cellAt(book, row, 6)[1].toString(), repeatedText(i));
    }
}

// A computed width is the longest text plus 2. "Quantidade" has 10 characters but 9007199254740
// has 13, giving 15; -987.25 gives 7 + 2 = 9; a date gives 10 + 2 = 12 and a date-time 19 + 2 =
// 21. Long text is capped at 50, giving 52.
void TestSpreadsheetWriter::sizesColumns()
{
    QFETCH(QString, format);
    // Explicit width for "Valor"; the others fit caption and data, data counting for at most 50 characters.
    const QList<double> expected{52, 15, 14.5, 9, 12, 21, 52, 7};
    const QJsonArray widths = sample_[format][QLatin1String("widths")].toArray();
    QCOMPARE(widths.size(), expected.size());
    for (int c = 0; c < expected.size(); ++c) {
        // .xlsx stores widths with the padding Excel adds, a fraction of a character.
        const double actual = widths[c].toDouble();
        // The half-open range accepts that padding but not a width one whole character too large.
        // A column with no stored width reads as 0 and fails.
        QVERIFY2(actual >= expected[c] && actual < expected[c] + 1,
                 qPrintable(QStringLiteral("column %1: %2, expected %3").arg(c).arg(actual).arg(expected[c])));
    }
}

void TestSpreadsheetWriter::replacesExistingFile()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("relatorio.") + format);
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("conteúdo anterior, bem maior que nada") > 0);
    // Closing flushes the old content to disk before the writer replaces the file.
    existing.close();

    const QString error = failureOf(writerFor(format), path, smallSheet(QStringLiteral("Nova versão")));
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QJsonObject book;
    QString why;
    QVERIFY2(readBack(python_, path, 10, &book, &why), qPrintable(why));
    QCOMPARE(cellAt(book, 1, 0)[1].toString(), QStringLiteral("Nova versão"));
    // A single entry proves that the writer left no temporary or backup file beside the result.
    QCOMPARE(snapshot(dir.path()).keys(), QStringList{QStringLiteral("relatorio.") + format});
}

// The expected text is a prefix of the message. The first two cases end with the system's reason
// in its POSIX wording; the third has no %1 and checks only the opening words, as the limit
// differs by format. Its target is the existing file, whose old content must survive.
void TestSpreadsheetWriter::failureLeavesFolderUntouched_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("tooWide");
    QTest::addColumn<QString>("says"); // %1: the target's full path
    for (const char* format : {"xls", "xlsx"}) {
        const QString f = QString::fromLatin1(format);
        QTest::addRow("%s: missing folder", format) << f << QStringLiteral("nao-existe/saida.") + f << false
                                                    << "Não foi possível criar o arquivo %1: No such file or directory";
        QTest::addRow("%s: target is a folder", format)
            << f << QStringLiteral("pasta.") + f << false << "Não foi possível gravar o arquivo %1: Is a directory";
        QTest::addRow("%s: too many columns", format) << f << QStringLiteral("existente.") + f << true << "Limite de";
    }
}

void TestSpreadsheetWriter::failureLeavesFolderUntouched()
{
    QFETCH(QString, format);
    QFETCH(QString, target);
    QFETCH(bool, tooWide);
    QFETCH(QString, says);
    QTemporaryDir dir;
    // A folder carrying the target's exact name, extension included, so that writing the file
    // itself is what fails.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("pasta.") + format));
    QFile existing(dir.filePath(QStringLiteral("existente.") + format));
    QVERIFY(existing.open(QIODevice::WriteOnly) && existing.write("planilha anterior") > 0);
    existing.close();
    // Taken after the setup and before the write, so a later difference can come only from the
    // writer.
    const QMap<QString, QByteArray> before = snapshot(dir.path());

    const SpreadsheetSheet sheet = tooWide ? tooWideSheet(format) : smallSheet(QStringLiteral("Ação"));
    const QString error = failureOf(writerFor(format), dir.filePath(target), sheet);
    QVERIFY(!error.isEmpty());
    // The operation and the file in the user's language, then the system's own reason.
    QVERIFY2(error.startsWith(says.contains(QLatin1String("%1")) ? says.arg(dir.filePath(target)) : says),
             qPrintable(error));
    QCOMPARE(snapshot(dir.path()), before);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nao-existe"))));
}

void TestSpreadsheetWriter::xlsRowLimit_data()
{
    QTest::addColumn<int>("dataRows");
    QTest::addColumn<bool>("fits");
    // The caption row takes one of the 65536 rows. The fitting sheet is also big enough (19 MB) for the compound
    // file to chain two DIFAT sectors.
    QTest::newRow("65535 data rows fit") << 65535 << true;
    QTest::newRow("65536 data rows do not") << 65536 << false;
}

// Runs on both sides of the limit: 65535 data rows plus the caption row make exactly 65536, and
// one more must be refused.
void TestSpreadsheetWriter::xlsRowLimit()
{
    QFETCH(int, dataRows);
    QFETCH(bool, fits);
    constexpr int columns = 16;
    SpreadsheetSheet sheet;
    sheet.name = QStringLiteral("Grande");
    for (int c = 0; c < columns; ++c)
        sheet.columns.append({QStringLiteral("C%1").arg(c)});
    for (int r = 0; r < dataRows; ++r) {
        QVariantList row;
        // Gives each cell its own number, so a misplaced cell is detectable: row 2, column 3 holds
        // 2 * 16 + 3 = 35.
        for (int c = 0; c < columns; ++c)
            row.append(r * columns + c);
        sheet.rows.append(row);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("grande.xls"));

    const QString error = failureOf(routing::writeXls, path, sheet);
    QCOMPARE(error.isEmpty(), fits);
    if (!fits) {
        QCOMPARE(error, QStringLiteral("Limite de 65536 linhas do formato XLS excedido."));
        // The folder started out empty, so a refused sheet must not leave even a partial file
        // behind.
        QVERIFY(snapshot(dir.path()).isEmpty());
        return;
    }
    QJsonObject book;
    QString why;
    // One listed row keeps the JSON small for a sheet of about a million cells; the final row
    // still arrives under "last".
    QVERIFY2(readBack(python_, path, 1, &book, &why), qPrintable(why));
    QCOMPARE(book[QLatin1String("nrows")].toInt(), 65536);
    QCOMPARE(book[QLatin1String("ncols")].toInt(), columns);
    const QJsonArray last = book[QLatin1String("last")].toArray();
    // With 65535 data rows the last cell must hold 65534 * 16 + 15 = 1048559, which shows that the
    // data reaches the end of the sheet unshifted.
    for (int c = 0; c < columns; ++c)
        QCOMPARE(last[c][1].toDouble(), double((dataRows - 1) * columns + c));
}

// Creates a QCoreApplication, so the test runs without a display. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSpreadsheetWriter)
#include "tst_spreadsheet_writer.moc"
