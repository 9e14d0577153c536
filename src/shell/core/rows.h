#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

struct pg_result;

namespace routing {

// The rows a statement returned, read with a cursor that starts before the first row. Values come
// typed as the host's screens always read them: integers as int (64-bit ones as qlonglong, or
// qulonglong when not negative), numeric and floating columns as double, dates, times and
// timestamps as QDate, QTime and QDateTime (local time), bytea as QByteArray, anything else as
// text; a NULL is a null value of the column's type. Copies share the same result.
class Rows {
public:
    Rows() = default;
    // Takes ownership of a result of libpq.
    explicit Rows(pg_result* result);

    bool next();
    bool first() { return seek(0); }
    bool last() { return seek(size() - 1); }
    bool seek(int row);
    // Whether the cursor stands on a row.
    bool isValid() const { return m_row >= 0 && m_row < size(); }
    int at() const { return m_row; }

    int size() const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    qint64 affectedRows() const;

    int columnCount() const;
    // The column's name as the server gives it (lower case unless the statement quoted it).
    QString columnName(int column) const;
    // A column found by name without regard to case; -1 when there is none.
    int columnIndex(QStringView name) const;

    // The current row's value; an invalid value outside the row or for a column that does not exist.
    QVariant value(int column) const;
    QVariant value(QStringView name) const { return value(columnIndex(name)); }
    bool isNull(int column) const;
    // A value of any row, the cursor left where it is.
    QVariant valueAt(int row, int column) const;
    // The current row's text, exactly as the server wrote it (empty for NULL).
    QString text(int column) const;
    // The current row by upper-case column name; empty outside a row.
    QVariantMap row() const;

private:
    std::shared_ptr<pg_result> m_result;
    int m_row = -1;
};

} // namespace routing
