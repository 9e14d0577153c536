#include "shell/core/record_list_model.h"

#include "shell/core/formatting.h"

namespace routing {

RecordListModel::RecordListModel(QObject* parent)
    : QAbstractTableModel(parent)
{}

void RecordListModel::load(Rows& query)
{
    beginResetModel();
    m_fields.clear();
    m_rows.clear();
    for (int i = 0; i < query.columnCount(); ++i)
        m_fields << query.columnName(i).toUpper();
    while (query.next()) {
        QVariantList row;
        row.reserve(m_fields.size());
        for (int i = 0; i < m_fields.size(); ++i)
            row << query.value(i);
        m_rows << row;
    }
    m_open = true;
    endResetModel();
}

void RecordListModel::setRows(const QStringList& fields, const QVector<QVariantList>& rows)
{
    beginResetModel();
    m_fields.clear();
    for (const QString& field : fields)
        m_fields << field.toUpper();
    m_rows = rows;
    m_open = true;
    endResetModel();
}

void RecordListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

int RecordListModel::fieldIndex(const QString& name) const
{
    return m_fields.indexOf(name.toUpper());
}

QVariant RecordListModel::value(int row, const QString& field) const
{
    const int column = fieldIndex(field);
    return column < 0 ? QVariant() : m_rows.at(row).at(column);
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
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant& value = m_rows.at(index.row()).at(index.column());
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
