/*
 * Turns a SpreadsheetSheet into XLSX through libxlsxwriter, or into legacy XLS by laying out every
 * byte itself. Both routes first check the format's limits and compute names and widths in
 * shapeWithin, and both reduce each QVariant to a Cell, so a value means the same in either
 * format. For XLS the worksheet is built before the globals, because writing its cells fills the
 * shared string table that the globals contain; compoundFile then wraps the two. Functions that
 * write to disk pass the finished bytes through a StagedFile, while xlsxContent returns them.
 * Exceeded limits and libxlsxwriter failures are thrown as Error.
 */
#include "spreadsheet_writer.h"

#include "shell/core/error.h"
#include "shell/core/staged_file.h"

#include <QByteArrayList>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <xlsxwriter.h>

namespace routing {
namespace {

// ---------------------------------------------------------------------------------------------------------------
// What a value becomes in a cell, whatever the file format.

enum class CellKind { Blank, Text, Number, Date, DateTime };

// A value reduced to what both formats can store. Text uses the text field, the other non-blank
// kinds use number; a date differs from a plain number only by its kind, which selects the display
// format.
struct Cell {
    CellKind kind = CellKind::Blank;
    QString text;
    double number = 0; // Excel serial number for dates
};

constexpr qsizetype maxCellText = 32767; // Excel refuses longer cell text
constexpr qsizetype maxSheetName = 31;
constexpr double maxColumnWidth = 255;
// Limits only the width fitted to cell contents; a longer caption or an explicit column width may
// exceed it.
constexpr qsizetype fittedWidthCap = 50;
constexpr const char* dateFormat = "dd/mm/yyyy";
constexpr const char* dateTimeFormat = "dd/mm/yyyy hh:mm:ss";

// Counts UTF-16 units and needs a limit of at least 1. With limit 31, an emoji occupying units 30
// and 31 is dropped whole and 30 units remain.
QString cutAt(const QString& text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    // Never keep half of a surrogate pair.
    return text.left(text.at(limit - 1).isHighSurrogate() ? limit - 1 : limit);
}

// Counting from 30 December 1899 matches Excel's serials from 1 March 1900 on, as Excel counts a
// 29 February 1900 that never existed. 1 January 2000 gives 36526.
double excelSerial(const QDate& date)
{
    return double(QDate(1899, 12, 30).daysTo(date));
}

// The time is a fraction of the day: 18:00 is 64,800,000 ms of 86,400,000, so 1 January 2000 at
// 18:00 gives 36526.75. Date and time are taken as the QDateTime shows them, without zone
// conversion.
double excelSerial(const QDateTime& dateTime)
{
    return excelSerial(dateTime.date()) + dateTime.time().msecsSinceStartOfDay() / 86'400'000.0;
}

// Empty text becomes Blank, for which neither writer stores a cell.
Cell textCell(const QString& text)
{
    return text.isEmpty() ? Cell{} : Cell{CellKind::Text, cutAt(text, maxCellText)};
}

Cell numberCell(double value)
{
    // NaN and infinities have no representation in either format.
    return std::isfinite(value) ? Cell{CellKind::Number, {}, value} : Cell{};
}

Cell dateCell(const QDate& date)
{
    return date.isValid() ? Cell{CellKind::Date, {}, excelSerial(date)} : Cell{};
}

Cell dateTimeCell(const QDateTime& dateTime)
{
    return dateTime.isValid() ? Cell{CellKind::DateTime, {}, excelSerial(dateTime)} : Cell{};
}

// Both writers and the width measurement call this, so a column is measured on the same cells that
// are written. Whatever cannot be represented (null, invalid date, NaN) ends up Blank instead of
// raising an error.
Cell toCell(const QVariant& value)
{
    // Typed nulls (as database NULLs arrive) must stay blank rather than turn into 0.
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QString:
        return textCell(value.toString());
    case QMetaType::QByteArray:
        return textCell(QString::fromUtf8(value.toByteArray()));
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        // Cells hold doubles, so integers beyond 2^53 are rounded; a Bool becomes 1 or 0.
        return numberCell(value.toDouble());
    case QMetaType::QDate:
        return dateCell(value.toDate());
    case QMetaType::QDateTime:
        return dateTimeCell(value.toDateTime());
    // Other types go out as their string form, a QTime for example; one without a string
    // conversion gives empty text and so a blank cell.
    default:
        return textCell(value.toString());
    }
}

// Estimates the characters a cell shows, for fitting widths. The date patterns are exactly as long
// as what they display: 10 for a date, 19 for a date with time.
qsizetype displayLength(const Cell& cell)
{
    switch (cell.kind) {
    case CellKind::Text:
        return cell.text.size();
    case CellKind::Number:
        return QString::number(cell.number, 'g', 15).size();
    case CellKind::Date:
        return qsizetype(qstrlen(dateFormat));
    case CellKind::DateTime:
        return qsizetype(qstrlen(dateTimeFormat));
    case CellKind::Blank:
        break;
    }
    return 0;
}

QString sheetName(const QString& requested)
{
    // The cut comes before the apostrophe checks because it may expose an apostrophe as the new
    // last character. The replacements swap one character for one, so the name stays within the
    // limit: "Jan/Fev" becomes "Jan_Fev".
    QString name = cutAt(requested, maxSheetName);
    for (QChar& c : name) {
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'_';
    }
    // Excel also rejects names that start or end with an apostrophe.
    if (name.startsWith(u'\''))
        name.front() = u'_';
    if (name.endsWith(u'\''))
        name.back() = u'_';
    return name.isEmpty() ? QStringLiteral("Planilha1") : name;
}

// Rows may be longer than the list of captions, so the widest row counts as well.
qsizetype columnCount(const SpreadsheetSheet& sheet)
{
    qsizetype count = sheet.columns.size();
    for (const QVariantList& row : sheet.rows)
        count = std::max(count, row.size());
    return count;
}

// count must be at least the length of the longest row, since longest is indexed by cell position;
// columnCount guarantees it.
QList<double> columnWidths(const SpreadsheetSheet& sheet, qsizetype count)
{
    QList<qsizetype> longest(count, 0);
    for (const QVariantList& row : sheet.rows) {
        for (qsizetype c = 0; c < row.size(); ++c)
            longest[c] = std::max(longest[c], displayLength(toCell(row[c])));
    }
    QList<double> widths;
    for (qsizetype c = 0; c < count; ++c) {
        // value() gives a default column where a row runs past the captions, so those columns are
        // fitted to their contents.
        const SpreadsheetColumn column = sheet.columns.value(c);
        // A caption of 6 characters over cells of up to 80 gives max(6, min(80, 50)) + 2 = 52; a
        // caption of 60 gives 62.
        const qsizetype fitted = std::max(column.caption.size(), std::min(longest[c], fittedWidthCap)) + 2;
        widths.append(std::min(column.width > 0 ? column.width : double(fitted), maxColumnWidth));
    }
    return widths;
}

// The checked facts about a sheet that the writers share. widths holds exactly one entry per
// column, and writeXlsxHeader indexes it on that basis.
struct SheetShape {
    QString name;
    qsizetype columns = 0;
    QList<double> widths;
};

// The later casts of rows and columns to lxw_row_t, lxw_col_t and quint16 are lossless only
// because these limits were enforced first. XLS, with 65536 rows, thus takes at most 65535 data
// rows.
SheetShape shapeWithin(const SpreadsheetSheet& sheet, qsizetype maxRows, qsizetype maxColumns, const QString& format)
{
    // The caption row counts towards the format's row limit.
    if (sheet.rows.size() + 1 > maxRows)
        throw Error(QStringLiteral("Limite de %1 linhas do formato %2 excedido.").arg(maxRows).arg(format));
    const qsizetype columns = columnCount(sheet);
    if (columns > maxColumns)
        throw Error(QStringLiteral("Limite de %1 colunas do formato %2 excedido.").arg(maxColumns).arg(format));
    return {sheetName(sheet.name), columns, columnWidths(sheet, columns)};
}

// ---------------------------------------------------------------------------------------------------------------
// Output is produced in a hidden file beside the target and given its name only once complete, so a failed export
// never leaves a truncated file behind nor touches the one already there.

template <typename Produce, typename Publish>
void writeStaged(const QString& intended, Produce produce, Publish publish)
{
    // An exception from produce or write leaves before publish is reached, so the target keeps
    // whatever it had.
    StagedFile staged(intended);
    const QByteArray bytes = produce();
    // Written through the file opened when it was reserved: its name is never opened again, so nothing
    // put in its place meanwhile can receive the workbook.
    staged.write(bytes);
    // The caller chooses how the file gets its name: replacing the target or under a new name.
    publish(staged);
}

// ---------------------------------------------------------------------------------------------------------------
// Office Open XML through libxlsxwriter.

struct XlsxFormats {
    // The workbook owns these formats and frees them when it is closed, so they must not be used
    // after workbook_close.
    lxw_format* caption = nullptr;
    lxw_format* date = nullptr;
    lxw_format* dateTime = nullptr;
};

// Returns null when the format cannot be allocated; fillXlsx tests all its formats together.
lxw_format* numberFormat(lxw_workbook* book, const char* pattern)
{
    lxw_format* format = workbook_add_format(book);
    if (format)
        format_set_num_format(format, pattern);
    return format;
}

// textFormat affects Text cells only: the caption format for row 0, null for data. Numbers and
// dates take their format from the kind.
lxw_error writeXlsxCell(lxw_worksheet* sheet,
                        qsizetype row,
                        qsizetype col,
                        const Cell& cell,
                        lxw_format* textFormat,
                        const XlsxFormats& formats)
{
    const auto r = lxw_row_t(row);
    const auto c = lxw_col_t(col);
    switch (cell.kind) {
    case CellKind::Text:
        // textCell has already cut the text to Excel's limit, so the library does not reject it
        // for its length.
        return worksheet_write_string(sheet, r, c, cell.text.toUtf8().constData(), textFormat);
    case CellKind::Number:
        return worksheet_write_number(sheet, r, c, cell.number, nullptr);
    case CellKind::Date:
        return worksheet_write_number(sheet, r, c, cell.number, formats.date);
    case CellKind::DateTime:
        return worksheet_write_number(sheet, r, c, cell.number, formats.dateTime);
    case CellKind::Blank:
        break;
    }
    return LXW_NO_ERROR;
}

lxw_error
writeXlsxHeader(lxw_worksheet* sheet, const SpreadsheetSheet& data, const SheetShape& shape, const XlsxFormats& formats)
{
    // Widths cover every column of the shape, including those that have data but no caption; the
    // captions below cover only the declared columns.
    for (qsizetype c = 0; c < shape.columns; ++c) {
        const auto col = lxw_col_t(c);
        if (const lxw_error e = worksheet_set_column(sheet, col, col, shape.widths[c], nullptr); e != LXW_NO_ERROR)
            return e;
    }
    for (qsizetype c = 0; c < data.columns.size(); ++c) {
        const Cell caption = textCell(data.columns[c].caption);
        if (const lxw_error e = writeXlsxCell(sheet, 0, c, caption, formats.caption, formats); e != LXW_NO_ERROR)
            return e;
    }
    return LXW_NO_ERROR;
}

lxw_error writeXlsxRows(lxw_worksheet* sheet, const SpreadsheetSheet& data, const XlsxFormats& formats)
{
    for (qsizetype r = 0; r < data.rows.size(); ++r) {
        const QVariantList& row = data.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            // Row 0 belongs to the captions, so data row r lands on r + 1. The first failing cell
            // ends the export.
            if (const lxw_error e = writeXlsxCell(sheet, r + 1, c, toCell(row[c]), nullptr, formats); e != LXW_NO_ERROR)
                return e;
        }
    }
    return LXW_NO_ERROR;
}

// Reports failures by return value instead of throwing, because produceXlsx still has to close the
// workbook afterwards.
lxw_error fillXlsx(lxw_workbook* book, const SpreadsheetSheet& data, const SheetShape& shape)
{
    const QByteArray name = shape.name.toUtf8();
    // Adding a sheet with a bad name would just return null and be reported below as lack of
    // memory; validating first keeps the precise error code.
    if (const lxw_error e = workbook_validate_sheet_name(book, name.constData()); e != LXW_NO_ERROR)
        return e;
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
    // With datesOnly, date-time cells are merely displayed as dates; their serial number keeps the
    // time fraction.
    const XlsxFormats formats{workbook_add_format(book),
                              numberFormat(book, dateFormat),
                              numberFormat(book, data.datesOnly ? dateFormat : dateTimeFormat)};
    if (!sheet || !formats.caption || !formats.date || !formats.dateTime)
        return LXW_ERROR_MEMORY_MALLOC_FAILED;
    if (data.boldCaptions)
        format_set_bold(formats.caption);
    if (const lxw_error e = writeXlsxHeader(sheet, data, shape, formats); e != LXW_NO_ERROR)
        return e;
    return writeXlsxRows(sheet, data, formats);
}

void produceXlsx(const QString& file, const SpreadsheetSheet& data, const SheetShape& shape)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(file).constData());
    if (!book)
        throw Error(QStringLiteral("Memória insuficiente para gerar o arquivo XLSX."));
    const lxw_error fillError = fillXlsx(book, data, shape);
    const lxw_error closeError = workbook_close(book); // also frees the workbook, so it runs even after a failure
    // The fill error is the earlier cause and takes precedence. The close error matters on its own
    // too, since libxlsxwriter assembles the file only while closing.
    const lxw_error e = fillError != LXW_NO_ERROR ? fillError : closeError;
    if (e != LXW_NO_ERROR)
        throw Error(QStringLiteral("Erro ao gerar o arquivo XLSX: %1").arg(QString::fromUtf8(lxw_strerror(e))));
}

// ---------------------------------------------------------------------------------------------------------------
// Legacy Excel 97-2003: BIFF8 records in the "Workbook" stream of an OLE2 compound file.

struct LeBytes {
    QByteArray data;

    // Each append returns the object, so a record body reads as a chain in field order. The method
    // name fixes the width written, whatever the argument's type: u16(0x0809) appends the bytes 09
    // 08.
    LeBytes& u8(quint8 v) { return put(v); }
    LeBytes& u16(quint16 v) { return put(v); }
    LeBytes& u32(quint32 v) { return put(v); }
    LeBytes& u64(quint64 v) { return put(v); }
    // Keeps the bit pattern of the double and sends it through the same byte ordering as the
    // integers.
    LeBytes& f64(double v) { return put(std::bit_cast<quint64>(v)); }
    LeBytes& raw(const QByteArray& bytes)
    {
        data.append(bytes);
        return *this;
    }
    LeBytes& zeros(qsizetype count)
    {
        data.append(count, '\0');
        return *this;
    }
    LeBytes& shortText(const QString& text); // 8-bit character count
    LeBytes& text(const QString& text);      // 16-bit character count
    qsizetype size() const { return data.size(); }

private:
    template <typename T> LeBytes& put(T v)
    {
        const T le = qToLittleEndian(v);
        data.append(reinterpret_cast<const char*>(&le), sizeof le);
        return *this;
    }
};

struct BiffText {
    QByteArray chars; // one byte per character when all fit in Latin-1, else UTF-16LE
    bool wide = false;
    // Counts UTF-16 units, not bytes; for wide text chars is twice as long.
    quint16 length = 0;
};

// "São" fits in Latin-1 and takes 3 bytes; "€" (U+20AC) does not and takes 2 bytes with wide set
// and length 1. One such character makes the whole string wide. The 16-bit length suffices because
// cell texts are cut to 32767 units beforehand.
BiffText biffText(const QString& text)
{
    const auto length = quint16(text.size());
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; }))
        return {text.toLatin1(), false, length};
    QByteArray utf16(text.size() * 2, Qt::Uninitialized);
    // The count is in 16-bit units, so this fills the whole uninitialized buffer.
    qToLittleEndian<quint16>(text.utf16(), text.size(), utf16.data());
    return {utf16, true, length};
}

// The count is a single byte, so the text must not exceed 255 units; it is used for the sheet
// name, at most 31, and the font name.
LeBytes& LeBytes::shortText(const QString& text)
{
    const BiffText t = biffText(text);
    return u8(quint8(t.length)).u8(t.wide).raw(t.chars);
}

LeBytes& LeBytes::text(const QString& text)
{
    const BiffText t = biffText(text);
    return u16(t.length).u8(t.wide).raw(t.chars);
}

namespace biff {
enum Record : quint16 {
    Bof = 0x0809,
    Eof = 0x000A,
    CodePage = 0x0042,
    Window1 = 0x003D,
    DateMode = 0x0022,
    Font = 0x0031,
    Format = 0x041E,
    Xf = 0x00E0,
    Style = 0x0293,
    BoundSheet = 0x0085,
    Sst = 0x00FC,
    Continue = 0x003C,
    ExtSst = 0x00FF,
    ColInfo = 0x007D,
    Dimensions = 0x0200,
    LabelSst = 0x00FD,
    Number = 0x0203,
    Window2 = 0x023E,
};
constexpr quint16 bofGlobals = 0x0005;
constexpr quint16 bofWorksheet = 0x0010;
// Limit for a record's body without its 4-byte header; longer content has to go on in Continue
// records, as SstRecords does.
constexpr qsizetype maxRecordData = 8224;
constexpr qsizetype maxRows = 65536;
constexpr qsizetype maxColumns = 256;
// Cell XFs follow the 15 style XFs every workbook must carry.
constexpr quint16 xfGeneral = 15;
// An XF is referred to by its position among the XF records, so these values hold only as long as
// appendFormatting writes them in this order.
constexpr quint16 xfCaption = 16;
constexpr quint16 xfDate = 17;
constexpr quint16 xfDateTime = 18;
constexpr quint16 firstCustomFormat = 164;
} // namespace biff

// Every BIFF record is a 2-byte type, a 2-byte body size that excludes this header, and the body.
// Callers must keep the body within maxRecordData; the assertion checks that in debug builds only.
void appendRecord(LeBytes& stream, quint16 type, const LeBytes& body = {})
{
    Q_ASSERT(body.size() <= biff::maxRecordData);
    stream.u16(type).u16(quint16(body.size())).raw(body.data);
}

// Opens a substream; the globals and the worksheet each start with this record and close with Eof.
void appendBof(LeBytes& stream, quint16 substream)
{
    appendRecord(stream, biff::Bof, LeBytes().u16(0x0600).u16(substream).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x0006));
}

// style: a style XF (no parent); otherwise a cell XF based on the Normal style. used: the attributes it sets.
LeBytes xfBody(quint16 font, quint16 format, bool style, quint8 used)
{
    return LeBytes()
        .u16(font)
        .u16(format)
        .u16(style ? 0xFFF5 : 0x0001)
        .u8(0x20)
        .u8(0)
        .u8(0)
        .u8(used)
        .u32(0)
        .u32(0)
        .u16(0x20C0);
}

void appendFormatting(LeBytes& stream)
{
    // Font 0 normal, font 1 bold. Bold also sets the legacy flag bit that older readers still go by.
    for (const bool bold : {false, true}) {
        // The loop order gives the fonts their indexes: false makes font 0, true makes font 1,
        // which the caption XF below refers to.
        const LeBytes font = LeBytes().u16(200).u16(bold ? 0x0001 : 0).u16(0x7FFF).u16(bold ? 700 : 400).u16(0);
        appendRecord(stream, biff::Font, LeBytes(font).u8(0).u8(0).u8(0).u8(0).shortText(QStringLiteral("Arial")));
    }
    // Format records carry their own id: 164 for dates and 165 for dates with time, the ids the
    // two date XFs use.
    appendRecord(stream, biff::Format, LeBytes().u16(biff::firstCustomFormat).text(QString::fromLatin1(dateFormat)));
    appendRecord(
        stream, biff::Format, LeBytes().u16(biff::firstCustomFormat + 1).text(QString::fromLatin1(dateTimeFormat)));
    // This one and the 14 from the loop fill indexes 0 to 14, so the four cell XFs that follow
    // land on 15 to 18, as the constants in biff expect.
    appendRecord(stream, biff::Xf, xfBody(0, 0, true, 0));
    for (int i = 1; i < biff::xfGeneral; ++i)
        appendRecord(stream, biff::Xf, xfBody(0, 0, true, 0xF4));
    appendRecord(stream, biff::Xf, xfBody(0, 0, false, 0));
    appendRecord(stream, biff::Xf, xfBody(1, 0, false, 0x08));
    appendRecord(stream, biff::Xf, xfBody(0, biff::firstCustomFormat, false, 0x04));
    appendRecord(stream, biff::Xf, xfBody(0, biff::firstCustomFormat + 1, false, 0x04));
    appendRecord(stream, biff::Style, LeBytes().u16(0x8000).u8(0).u8(0xFF)); // built-in Normal style on XF 0
}

// Where a string starts: streamPosition counts from the start of the Workbook stream, recordOffset
// from the start of its record, header included.
struct SstBucket {
    quint32 streamPosition;
    quint16 recordOffset;
};

// Lays the SST out over CONTINUE records: a string header is never split, a character never straddles two records,
// and a string carried over resumes behind its own encoding flag.
class SstRecords {
public:
    // The two totals open the first record, so they must be known before any string is added:
    // references counts the cells using the table, unique its distinct strings.
    SstRecords(LeBytes& stream, quint32 references, quint32 unique)
        : stream_(stream)
    {
        body_.u32(references).u32(unique);
    }

    SstBucket add(const BiffText& text)
    {
        const qsizetype unit = text.wide ? 2 : 1;
        // The 3-byte string header and at least one character must fit, otherwise the string
        // starts in a fresh record.
        if (room() < 3 + unit)
            flush();
        // The pending body is not in the stream yet: 4 stands for the header that flush() will put
        // before it. With 100 bytes in the stream and 8 in the body, the string starts at offset
        // 12, position 112. This has to follow the flush above, which changes both sizes.
        const qsizetype offset = 4 + body_.size();
        const SstBucket start{quint32(stream_.size() + offset), quint16(offset)};
        body_.u16(text.length).u8(text.wide);
        for (qsizetype done = 0;;) {
            // Rounds the room down to whole characters: 7 free bytes take 6 bytes of wide text. As
            // the first string of the table, 9000 Latin-1 characters put 8224 - 8 - 3 = 8213 in
            // the first record and 787 in a Continue.
            const qsizetype take = std::min(room() / unit * unit, text.chars.size() - done);
            body_.raw(text.chars.mid(done, take));
            done += take;
            if (done == text.chars.size())
                return start;
            flush();
            body_.u8(text.wide);
        }
    }

    void flush()
    {
        // The first flush writes the Sst record, later ones Continue records. The last body stays
        // pending until the caller flushes once more.
        appendRecord(stream_, type_, body_);
        type_ = biff::Continue;
        body_ = {};
    }

private:
    qsizetype room() const { return biff::maxRecordData - body_.size(); }

    LeBytes& stream_;
    LeBytes body_;
    quint16 type_ = biff::Sst;
};

// Keeps each distinct text once and gives cells its index. A text's index is its position in
// unique_, so entries may only be appended, never moved or removed.
class SharedStrings {
public:
    quint32 add(const QString& text)
    {
        ++references_;
        const auto next = quint32(unique_.size());
        // One lookup both finds and detects: stored indexes are all below next, so getting next
        // back means the text is new. Adding "A", "B", "A" returns 0, 1, 0, with 3 references and
        // 2 unique strings.
        const quint32 index = index_.value(text, next);
        if (index == next) {
            index_.insert(text, next);
            unique_.append(text);
        }
        return index;
    }

    void append(LeBytes& stream) const
    {
        // EXTSST lets Excel seek into the table; its buckets hold at least 8 strings and number at most 128.
        const auto perBucket = quint16(std::clamp<qsizetype>((unique_.size() + 127) / 128, 8, 0xFFFF));
        // Filled alongside the table because the string positions are known only as add() places
        // them. With 5000 strings, (5000 + 127) / 128 gives 40 per bucket and so 125 entries.
        LeBytes extSst;
        extSst.u16(perBucket);
        SstRecords records(stream, references_, quint32(unique_.size()));
        for (qsizetype i = 0; i < unique_.size(); ++i) {
            const SstBucket start = records.add(biffText(unique_[i]));
            if (i % perBucket == 0)
                extSst.u32(start.streamPosition).u16(start.recordOffset).u16(0);
        }
        // Writes out the last pending record; the ExtSst record must come after the complete
        // table.
        records.flush();
        appendRecord(stream, biff::ExtSst, extSst);
    }

private:
    QStringList unique_;
    QHash<QString, quint32> index_;
    quint32 references_ = 0;
};

// strings must already hold every text of the worksheet, since the table is written here in full.
QByteArray globalsSubstream(const QString& sheetName, const SharedStrings& strings)
{
    LeBytes stream;
    appendBof(stream, biff::bofGlobals);
    appendRecord(stream, biff::CodePage, LeBytes().u16(1200)); // UTF-16
    appendRecord(stream,
                 biff::Window1,
                 LeBytes().u16(0).u16(0).u16(0x5000).u16(0x3000).u16(0x0038).u16(0).u16(0).u16(1).u16(600));
    appendRecord(stream, biff::DateMode, LeBytes().u16(0)); // 1900 date system
    appendFormatting(stream);
    // Position of the first BoundSheet field, just past the 4-byte record header. It is written as
    // 0 and patched at the end, once the length of the globals, and so the worksheet's offset, is
    // known.
    const qsizetype sheetOffsetAt = stream.size() + 4;
    appendRecord(stream, biff::BoundSheet, LeBytes().u32(0).u8(0).u8(0).shortText(sheetName));
    strings.append(stream);
    appendRecord(stream, biff::Eof);
    // The worksheet substream starts right after the globals.
    qToLittleEndian(quint32(stream.size()), stream.data.data() + sheetOffsetAt);
    return stream.data;
}

// Text and plain numbers share the general format; captions bypass this and pass xfCaption
// themselves.
quint16 xfFor(CellKind kind)
{
    switch (kind) {
    case CellKind::Date:
        return biff::xfDate;
    case CellKind::DateTime:
        return biff::xfDateTime;
    default:
        return biff::xfGeneral;
    }
}

// Both record types begin with row, column and XF. Text is stored as an index into the shared
// table and registered there on the way; a Blank cell writes nothing.
void appendCell(LeBytes& stream, qsizetype row, qsizetype col, const Cell& cell, quint16 xf, SharedStrings& strings)
{
    const LeBytes where = LeBytes().u16(quint16(row)).u16(quint16(col)).u16(xf);
    if (cell.kind == CellKind::Text)
        appendRecord(stream, biff::LabelSst, LeBytes(where).u32(strings.add(cell.text)));
    else if (cell.kind != CellKind::Blank)
        appendRecord(stream, biff::Number, LeBytes(where).f64(cell.number));
}

void appendColumnWidths(LeBytes& stream, const QList<double>& widths)
{
    for (qsizetype c = 0; c < widths.size(); ++c) {
        // A width of 20 becomes 5120. The cap of 255 characters gives 65280, which still fits in
        // 16 bits.
        const auto width = quint16(std::lround(widths[c] * 256)); // in 1/256 of a character
        appendRecord(stream,
                     biff::ColInfo,
                     LeBytes().u16(quint16(c)).u16(quint16(c)).u16(width).u16(biff::xfGeneral).u16(0).u16(0));
    }
}

// Adds every text to strings as a side effect, which is why it has to run before globalsSubstream.
QByteArray worksheetSubstream(const SpreadsheetSheet& data, const SheetShape& shape, SharedStrings& strings)
{
    LeBytes stream;
    appendBof(stream, biff::bofWorksheet);
    appendColumnWidths(stream, shape.widths);
    // The upper bounds are exclusive: 10 data rows plus the caption row give 11.
    appendRecord(stream,
                 biff::Dimensions,
                 LeBytes().u32(0).u32(quint32(data.rows.size() + 1)).u16(0).u16(quint16(shape.columns)).u16(0));
    for (qsizetype c = 0; c < data.columns.size(); ++c)
        appendCell(stream, 0, c, textCell(data.columns[c].caption), biff::xfCaption, strings);
    for (qsizetype r = 0; r < data.rows.size(); ++r) {
        const QVariantList& row = data.rows[r];
        for (qsizetype c = 0; c < row.size(); ++c) {
            const Cell cell = toCell(row[c]);
            // The cell goes one row below its index, under the captions; shapeWithin ensures the
            // row still fits in 16 bits.
            appendCell(stream, r + 1, c, cell, xfFor(cell.kind), strings);
        }
    }
    appendRecord(stream, biff::Window2, LeBytes().u16(0x06B6).u16(0).u16(0).u16(0x0040).u16(0).u16(0).u16(0).u32(0));
    appendRecord(stream, biff::Eof);
    return stream.data;
}

// ---------------------------------------------------------------------------------------------------------------
// Compound file (v3, 512-byte sectors) holding the single "Workbook" stream. Sector order after the header: the
// stream, one directory sector, the FAT, then DIFAT sectors for FATs beyond the 109 the header can list.

namespace cfb {
constexpr qint64 sectorSize = 512;
// A sector id takes 4 bytes, so 512 / 4 = 128 fit in one sector.
constexpr quint32 idsPerSector = 128;
constexpr quint32 headerFatSlots = 109;
constexpr quint32 freeSector = 0xFFFFFFFF;
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 fatSector = 0xFFFFFFFD;
constexpr quint32 difatSector = 0xFFFFFFFC;
// Has the same value as freeSector but belongs to the directory, where it marks an absent link
// between entries.
constexpr quint32 noStream = 0xFFFFFFFF;
// Smaller streams would belong in the mini stream; padding the workbook up to this size avoids needing one.
constexpr qint64 miniStreamCutoff = 4096;

// Rounds up: 128 ids need one sector of 128, 129 need two.
quint32 ceilDiv(quint32 value, quint32 divisor)
{
    return (value + divisor - 1) / divisor;
}

// Sector counts and the positions that follow from them. Numbering starts behind the header, so
// sector n begins at byte (n + 1) * 512. header(), appendFat() and trailer() must all keep to this
// order.
struct Layout {
    quint32 streamSectors = 0;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;

    quint32 directorySector() const { return streamSectors; }
    quint32 firstFatSector() const { return streamSectors + 1; }
    quint32 firstDifatSector() const { return firstFatSector() + fatSectors; }
    quint32 sectorCount() const { return firstDifatSector() + difatSectors; }
};

Layout layoutFor(qint64 streamSize)
{
    // The FAT has to map its own sectors and the DIFAT's, so grow both until they settle.
    Layout layout{quint32((streamSize + sectorSize - 1) / sectorSize)};
    for (;;) {
        // For a stream of 127 sectors the first pass counts 128 with the directory and asks for 1
        // FAT sector; that makes 129, so the second pass asks for 2; the third finds 130 covered
        // by 2 and stops. The counts only grow, so the loop settles.
        const quint32 fat = ceilDiv(layout.sectorCount(), idsPerSector);
        // The header lists 109 FAT sectors; each DIFAT sector lists 127 more, its last id being
        // the link to the next one. The 110th FAT sector is thus the first to need a DIFAT sector.
        const quint32 difat = fat > headerFatSlots ? ceilDiv(fat - headerFatSlots, idsPerSector - 1) : 0;
        if (fat == layout.fatSectors && difat == layout.difatSectors)
            return layout;
        layout.fatSectors = fat;
        layout.difatSectors = difat;
    }
}

// Must fill exactly one sector: 76 bytes of fields and 109 FAT slots of 4 bytes make 512.
QByteArray header(const Layout& layout)
{
    LeBytes h;
    h.raw(QByteArray::fromHex("D0CF11E0A1B11AE1")).zeros(16).u16(0x003E).u16(0x0003).u16(0xFFFE).u16(9).u16(6);
    h.zeros(6).u32(0).u32(layout.fatSectors).u32(layout.directorySector()).u32(0).u32(miniStreamCutoff);
    h.u32(endOfChain).u32(0).u32(layout.difatSectors ? layout.firstDifatSector() : endOfChain);
    h.u32(layout.difatSectors);
    for (quint32 i = 0; i < headerFatSlots; ++i)
        h.u32(i < layout.fatSectors ? layout.firstFatSector() + i : freeSector);
    return h.data;
}

// An empty name makes the free entry the directory sector is padded with.
void appendDirectoryEntry(LeBytes& out, const QString& name, quint8 type, quint32 child, quint32 start, quint64 size)
{
    // Each entry is 128 bytes, so four fill the directory sector. The name has a fixed field of 64
    // bytes including its terminator, which allows at most 31 characters.
    LeBytes utf16;
    for (const QChar c : name)
        utf16.u16(c.unicode());
    // The recorded length includes the terminating zero, supplied by the padding: "Workbook" gives
    // 8 * 2 + 2 = 18.
    const auto nameBytes = quint16(name.isEmpty() ? 0 : utf16.size() + 2);
    out.raw(utf16.data).zeros(64 - utf16.size()).u16(nameBytes).u8(type).u8(name.isEmpty() ? 0 : 1);
    out.u32(noStream).u32(noStream).u32(child).zeros(16 + 4 + 8 + 8).u32(start).u64(size);
}

void appendFat(LeBytes& out, const Layout& layout)
{
    // Entry i of the FAT holds the sector that follows sector i. A stream of 8 sectors writes 1 to
    // 7 here, and its last sector gets the end mark below.
    for (quint32 i = 1; i < layout.streamSectors; ++i)
        out.u32(i);
    out.u32(endOfChain).u32(endOfChain); // end of the stream, then the lone directory sector
    for (quint32 i = 0; i < layout.fatSectors; ++i)
        out.u32(fatSector);
    for (quint32 i = 0; i < layout.difatSectors; ++i)
        out.u32(difatSector);
    // Fills up the last FAT sector, so that the table takes exactly the sectors the layout gave
    // it.
    for (quint32 i = layout.sectorCount(); i < layout.fatSectors * idsPerSector; ++i)
        out.u32(freeSector);
}

void appendDifat(LeBytes& out, const Layout& layout)
{
    for (quint32 d = 0; d < layout.difatSectors; ++d) {
        for (quint32 slot = 0; slot < idsPerSector - 1; ++slot) {
            // Continues where the header's list stops: the first DIFAT sector begins with FAT
            // sector 109, the second with 109 + 127 = 236.
            const quint32 fat = headerFatSlots + d * (idsPerSector - 1) + slot;
            out.u32(fat < layout.fatSectors ? layout.firstFatSector() + fat : freeSector);
        }
        // The last id of each DIFAT sector links to the next one or ends the chain.
        out.u32(d + 1 < layout.difatSectors ? layout.firstDifatSector() + d + 1 : endOfChain);
    }
}

QByteArray trailer(const Layout& layout, qint64 streamSize)
{
    LeBytes t;
    // Entries are referred to by position: the root is entry 0 and names entry 1, the Workbook
    // below, as its child.
    appendDirectoryEntry(t, QStringLiteral("Root Entry"), 5, 1, endOfChain, 0);
    // The stream starts at sector 0, directly behind the header. Two free entries then complete
    // the sector of four.
    appendDirectoryEntry(t, QStringLiteral("Workbook"), 2, noStream, 0, quint64(streamSize));
    appendDirectoryEntry(t, {}, 0, noStream, 0, 0);
    appendDirectoryEntry(t, {}, 0, noStream, 0, 0);
    // The FAT and then the DIFAT must follow the directory in this order, because Layout computes
    // their sector numbers that way.
    appendFat(t, layout);
    appendDifat(t, layout);
    return t.data;
}
} // namespace cfb

QByteArray compoundFile(const QByteArrayList& workbook)
{
    qint64 size = 0;
    for (const QByteArray& part : workbook)
        size += part.size();
    // A short workbook is declared with the padded size: 3000 bytes are recorded as 4096. The
    // added zeros lie behind the worksheet's Eof record.
    const qint64 streamSize = std::max(size, cfb::miniStreamCutoff);
    const cfb::Layout layout = cfb::layoutFor(streamSize);
    // Fills the last sector, so the directory begins on a sector boundary: 5000 bytes take 10
    // sectors and get 120 zeros.
    const QByteArray padding(layout.streamSectors * cfb::sectorSize - size, '\0');
    return (QByteArrayList{cfb::header(layout)} + workbook + QByteArrayList{padding, cfb::trailer(layout, streamSize)})
        .join();
}

} // namespace

namespace {

// libxlsxwriter writes by name only: into a folder of this process's alone (mode 0700), then read back.
QByteArray produceXlsxChecked(const SpreadsheetSheet& sheet)
{
    // The limits come from the library's own constants, so a sheet that is too large fails before
    // a workbook is created.
    const SheetShape shape = shapeWithin(sheet, LXW_ROW_MAX, LXW_COL_MAX, QStringLiteral("XLSX"));
    // Removed with its contents when the function is left, also by an exception. The QFile below
    // is declared later and so is closed first.
    const QTemporaryDir privateFolder;
    if (!privateFolder.isValid())
        throw Error(QStringLiteral("Não foi possível criar a pasta temporária: %1").arg(privateFolder.errorString()));
    const QString path = privateFolder.filePath(QStringLiteral("planilha.xlsx"));
    // Closes the workbook before returning, so the file is complete when it is read back.
    produceXlsx(path, sheet, shape);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível ler o arquivo XLSX gerado: %1").arg(file.errorString()));
    return file.readAll();
}

} // namespace

void writeXlsx(const QString& path, const SpreadsheetSheet& sheet)
{
    writeStaged(
        path, [&] { return produceXlsxChecked(sheet); }, [&](StagedFile& staged) { staged.publishReplacing(path); });
}

QByteArray xlsxContent(const SpreadsheetSheet& sheet)
{
    return produceXlsxChecked(sheet);
}

QString writeXlsxAsNew(const std::function<QString(int)>& nameFor, const SpreadsheetSheet& sheet)
{
    // Set by the publish step, so a name is returned only when publishing did not throw.
    // nameFor(0) merely says where the file is staged.
    QString published;
    writeStaged(
        nameFor(0),
        [&] { return produceXlsxChecked(sheet); },
        [&](StagedFile& staged) { published = staged.publishNew(nameFor); });
    return published;
}

void writeXls(const QString& path, const SpreadsheetSheet& sheet)
{
    // The limits are checked before any file is reserved, so an oversized sheet leaves no trace on
    // disk.
    const SheetShape shape = shapeWithin(sheet, biff::maxRows, biff::maxColumns, QStringLiteral("XLS"));
    SharedStrings strings;
    // Kept as a separate step to force the order: the globals stand first in the file but need the
    // string table that this call fills.
    const QByteArray worksheet = worksheetSubstream(sheet, shape, strings);
    const QByteArrayList workbook{globalsSubstream(shape.name, strings), worksheet};
    writeStaged(
        path, [&] { return compoundFile(workbook); }, [&](StagedFile& staged) { staged.publishReplacing(path); });
}

} // namespace routing
