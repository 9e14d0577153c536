/*
 * Serves one table to views from either of two stores: a query result whose cells are decoded on
 * request, or rows built in memory. Reads check the in-memory rows first, then the cells changed
 * over the result, then the result itself, so each loader must empty the store it does not use.
 * Captions and masks are keyed by field name and outlive a reload.
 */
#include "shell/core/record_list_model.h"

#include "shell/core/formatting.h"

namespace routing {

RecordListModel::RecordListModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void RecordListModel::load(const Rows& query)
{
    QStringList fields;
    for (int i = 0; i < query.columnCount(); ++i)
        fields << query.columnName(i).toUpper();
    beginResetModel();
    setFields(fields);
    m_result = query;
    // Rows left from setRows() would hide the new result, since value() and rowCount() prefer
    // m_rows whenever it is not empty.
    m_rows.clear();
    m_open = true;
    endResetModel();
}

void RecordListModel::setRows(const QStringList& fields, const QVector<QVariantList>& rows)
{
    QStringList upper;
    for (const QString& field : fields)
        upper << field.toUpper();
    beginResetModel();
    setFields(upper);
    // With an empty rows argument the model falls back to m_result, so the old result has to go or
    // its rows would show under the new fields.
    m_result = Rows();
    m_rows = rows;
    m_open = true;
    endResetModel();
}

// Drops the rows but keeps the field names, so the columns and their headers remain.
void RecordListModel::clear()
{
    beginResetModel();
    m_result = Rows();
    m_changed.clear();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

void RecordListModel::setFields(const QStringList& fields)
{
    m_fields = fields;
    // Filled from the last field to the first, because insert() replaces an earlier entry: for A,
    // B, A the index of A ends as 0. Changed cells are dropped below, as their keys are positions
    // in the old list.
    m_fieldIndex.clear();
    // The first of two fields of the same name is the one found, as a list's search always did.
    for (int i = int(fields.size()) - 1; i >= 0; --i)
        m_fieldIndex.insert(fields.at(i), i);
    m_changed.clear();
}

int RecordListModel::fieldIndex(const QString& name) const
{
    // The fields are kept in capitals, as the callers mostly name them: those are found as they are.
    const auto found = m_fieldIndex.constFind(name);
    // Only a name that fails the exact lookup pays for the conversion to capitals; -1 means no
    // such field.
    return found != m_fieldIndex.constEnd() ? *found : m_fieldIndex.value(name.toUpper(), -1);
}

QVariant RecordListModel::value(int row, const QString& field) const
{
    const int column = fieldIndex(field);
    return column < 0 ? QVariant() : value(row, column);
}

QVariant RecordListModel::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_fields.size())
        return {};
    if (!m_rows.isEmpty())
        return m_rows.at(row).at(column);
    if (!m_changed.isEmpty()) {
        // The key holds the row in its upper 32 bits and the column in the lower ones: row 2,
        // column 3 is 8589934595.
        const auto changed = m_changed.constFind(cellKey(row, column));
        if (changed != m_changed.constEnd())
            return *changed;
    }
    return m_result.valueAt(row, column);
}

// The row and column must lie within the list, as nothing here checks them. No dataChanged is
// emitted, so a subclass that needs views to refresh has to signal it itself.
void RecordListModel::setValue(int row, int column, const QVariant& value)
{
    if (!m_rows.isEmpty())
        m_rows[row][column] = value;
    else
        m_changed.insert(cellKey(row, column), value);
}

void RecordListModel::setCaption(const QString& field, const QString& caption)
{
    m_captions.insert(field.toUpper(), caption);
}

void RecordListModel::setMask(const QString& field, const QString& mask)
{
    m_masks.insert(field.toUpper(), mask);
}

int RecordListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : (m_rows.isEmpty() ? m_result.size() : int(m_rows.size()));
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant value = this->value(index.row(), index.column());
    if (role == Qt::EditRole)
        return value;
    if (role == Qt::TextAlignmentRole && value.typeId() == QMetaType::Double)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const QString mask = m_masks.value(m_fields.at(index.column()));
    if (!mask.isEmpty() && !value.isNull())
        return formatMasked(value.toDouble(), mask);
    return displayText(value);
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_fields.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_captions.value(m_fields.at(section), m_fields.at(section));
}

} // namespace routing
