#include "routing_screen/core/selectable_list_model.h"

namespace routing {

SelectableListModel::SelectableListModel(QObject* parent)
    : RecordListModel(parent)
{}

bool SelectableListModel::isMarked(int row) const
{
    return value(row, markColumn()).toInt() == 1;
}

void SelectableListModel::setMark(int row, bool marked)
{
    applyMarks({row}, marked ? 1 : 0);
}

void SelectableListModel::applyMarks(const QList<int>& rows, int value)
{
    const int column = markColumn();
    if (column < 0 || rows.isEmpty())
        return;
    int first = rows.first();
    int last = first;
    for (int row : rows) {
        setValue(row, column, value < 0 ? (this->value(row, column).toInt() == 0 ? 1 : 0) : value);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    Q_EMIT dataChanged(index(first, column), index(last, column), {Qt::CheckStateRole, Qt::EditRole});
}

int SelectableListModel::markedCount() const
{
    return int(markedRows().size());
}

QList<int> SelectableListModel::markedRows() const
{
    QList<int> rows;
    for (int row = 0; row < rowCount(); ++row) {
        if (isMarked(row))
            rows << row;
    }
    return rows;
}

Qt::ItemFlags SelectableListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = RecordListModel::flags(index);
    if (index.isValid() && index.column() == markColumn())
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant SelectableListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.column() == markColumn()) {
        if (role == Qt::CheckStateRole)
            return isMarked(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return {};
    }
    if (role == Qt::ForegroundRole)
        return m_rowColor ? QVariant(m_rowColor(index.row())) : QVariant();
    return RecordListModel::data(index, role);
}

bool SelectableListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != markColumn())
        return false;
    if (role == Qt::CheckStateRole)
        setMark(index.row(), value.toInt() == Qt::Checked);
    else if (role == Qt::EditRole)
        setMark(index.row(), value.toInt() != 0);
    else
        return false;
    return true;
}

} // namespace routing
