/*
 * Wraps a libpq result in text format and turns its cells into typed QVariants on each read. The
 * column's type oid picks the Qt type through columnType(), which serves both the NULLs and the
 * decoding, so the two agree on a column's type except for non-negative 64-bit integers. Copies
 * share the result but each has its own cursor, which runs from -1 (before the first row) to
 * size() (past the last).
 */
#include "shell/core/rows.h"

#include <QDateTime>
#include <cmath>
#include <libpq-fe.h>
#include <limits>

namespace routing {

namespace {

// Type oids of the server's built-in types (pg_type.dat).
enum : Oid {
    boolOid = 16,
    byteaOid = 17,
    int8Oid = 20,
    int2Oid = 21,
    int4Oid = 23,
    float4Oid = 700,
    float8Oid = 701,
    dateOid = 1082,
    timeOid = 1083,
    timestampOid = 1114,
    timestamptzOid = 1184,
    timetzOid = 1266,
    numericOid = 1700,
};

QMetaType columnType(Oid type)
{
    switch (type) {
    case boolOid:
        return QMetaType(QMetaType::Bool);
    case byteaOid:
        return QMetaType(QMetaType::QByteArray);
    case int8Oid:
        return QMetaType(QMetaType::LongLong);
    case int2Oid:
    case int4Oid:
        return QMetaType(QMetaType::Int);
    case float4Oid:
    case float8Oid:
    case numericOid:
        return QMetaType(QMetaType::Double);
    case dateOid:
        return QMetaType(QMetaType::QDate);
    case timeOid:
    case timetzOid:
        return QMetaType(QMetaType::QTime);
    case timestampOid:
    case timestamptzOid:
        return QMetaType(QMetaType::QDateTime);
    default:
        return QMetaType(QMetaType::QString);
    }
}

// The names compared below are the server's spellings of its special float and numeric values.
// Text that is neither a number nor one of them gives a null double instead of 0.
QVariant doubleValue(const QByteArray& text)
{
    bool ok = false;
    const double number = text.toDouble(&ok);
    if (ok)
        return number;
    if (text == "NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (text == "Infinity")
        return std::numeric_limits<double>::infinity();
    if (text == "-Infinity")
        return -std::numeric_limits<double>::infinity();
    return QVariant(QMetaType(QMetaType::Double));
}

QVariant byteaValue(const char* text)
{
    size_t length = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
    // PQunescapeBytea returns null when it cannot allocate; the cell then reads as a null byte
    // array.
    if (!bytes)
        return QVariant(QMetaType(QMetaType::QByteArray));
    // QByteArray copies the bytes here, so libpq's buffer can be freed right after.
    QByteArray result(reinterpret_cast<const char*>(bytes), qsizetype(length));
    PQfreemem(bytes);
    return result;
}

QVariant decoded(Oid type, const char* raw, int length)
{
    // fromRawData does not copy: text points into the libpq result and must not outlive this call,
    // so each branch returns a value of its own. raw must also end in a zero byte, as PQgetvalue's
    // does, because byteaValue() takes no length.
    const QByteArray text = QByteArray::fromRawData(raw, length);
    switch (columnType(type).id()) {
    case QMetaType::Bool:
        return text == "t";
    case QMetaType::QByteArray:
        return byteaValue(raw);
    case QMetaType::LongLong:
        // Negative ones signed, the others unsigned, as the host's screens have always received them.
        if (text.startsWith('-'))
            return text.toLongLong();
        // The variant's type therefore differs within one column: 5 comes as qulonglong and -5 as
        // qlonglong.
        return text.toULongLong();
    case QMetaType::Int:
        return text.toInt();
    case QMetaType::Double:
        return doubleValue(text);
    case QMetaType::QDate:
        return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QTime:
        return QTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    case QMetaType::QDateTime:
        // A timestamptz carries an offset and is converted: "2024-05-01 12:00:00+00" reads as
        // 09:00 on a workstation at UTC-3. A plain timestamp has no offset, is parsed as local
        // time and stays as it is.
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toLocalTime();
    default:
        return QString::fromUtf8(raw, length);
    }
}

} // namespace

// The last copy to go away calls PQclear. A null result is accepted and behaves as one with no
// rows and no columns.
Rows::Rows(pg_result* result)
    : m_result(result, PQclear)
{}

// The cursor stops at size(), so further calls after the end keep returning false.
bool Rows::next()
{
    if (m_row < size())
        ++m_row;
    return isValid();
}

// A row out of range still moves the cursor, to the nearer end: on 3 rows, seek(7) leaves it at 3
// and seek(-4) at -1, from where next() reaches the first row.
bool Rows::seek(int row)
{
    if (row < 0 || row >= size()) {
        m_row = row < 0 ? -1 : size();
        return false;
    }
    m_row = row;
    return true;
}

int Rows::size() const
{
    return m_result ? PQntuples(m_result.get()) : 0;
}

// PQcmdTuples gives text, which is empty for a statement that reports no count; that converts to
// 0.
qint64 Rows::affectedRows() const
{
    return m_result ? QByteArray(PQcmdTuples(m_result.get())).toLongLong() : 0;
}

int Rows::columnCount() const
{
    return m_result ? PQnfields(m_result.get()) : 0;
}

QString Rows::columnName(int column) const
{
    if (column < 0 || column >= columnCount())
        return {};
    return QString::fromUtf8(PQfname(m_result.get(), column));
}

// When several columns share a name, the first is found.
int Rows::columnIndex(QStringView name) const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (name.compare(columnName(i), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant Rows::value(int column) const
{
    return valueAt(m_row, column);
}

QVariant Rows::valueAt(int row, int column) const
{
    if (row < 0 || row >= size() || column < 0 || column >= columnCount())
        return {};
    const Oid type = PQftype(m_result.get(), column);
    // PQgetvalue gives an empty string for a NULL, so NULL is tested first to keep the two apart.
    if (PQgetisnull(m_result.get(), row, column))
        return QVariant(columnType(type));
    return decoded(type, PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column));
}

// A position outside the result counts as NULL, which lets text() use this as its only bounds
// check.
bool Rows::isNull(int column) const
{
    return !isValid() || column < 0 || column >= columnCount() || PQgetisnull(m_result.get(), m_row, column);
}

QString Rows::text(int column) const
{
    if (isNull(column))
        return {};
    return QString::fromUtf8(PQgetvalue(m_result.get(), m_row, column), PQgetlength(m_result.get(), m_row, column));
}

QVariantMap Rows::row() const
{
    QVariantMap result;
    if (!isValid())
        return result;
    // For columns of the same name the last one stays in the map, unlike a lookup through
    // columnIndex(), which finds the first.
    for (int i = 0; i < columnCount(); ++i)
        result.insert(columnName(i).toUpper(), value(i));
    return result;
}

} // namespace routing
