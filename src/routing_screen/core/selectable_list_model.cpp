/*
 * Adds two in-memory layers to a record list: a 0/1 mark kept as an ordinary field of each row,
 * and per-row notes kept beside the rows. Check box edits arriving through setData() and calls to
 * setMark() both end in applyMarks(), which writes the values and sends one change notice. data()
 * turns the mark into a check state and the notes into background and tooltip, and leaves what it
 * does not handle to the base list. Notes are keyed by row number, so they cannot outlive a model
 * reset.
 */
#include "routing_screen/core/selectable_list_model.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

namespace routing {

SelectableListModel::SelectableListModel(QObject* parent)
    : RecordListModel(parent)
{
    // The notes belong to the rows they were given for.
    connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_rowNotes.clear(); });
}

void SelectableListModel::setRowNotes(const QHash<int, QString>& notes)
{
    // The new set replaces the old one whole, so the notice covers all rows: one that lost its
    // note must repaint too. An empty list sends none, having no valid corner indexes.
    m_rowNotes = notes;
    if (rowCount() > 0)
        Q_EMIT dataChanged(
            index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole, Qt::ToolTipRole});
}

QColor SelectableListModel::attentionColor()
{
    // The command line has no palette, and never draws a row.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QColor(184, 214, 235);
    const QPalette palette = QGuiApplication::palette();
    const QColor base = palette.color(QPalette::Base);
    const QColor highlight = palette.color(QPalette::Highlight);
    // Blends channel by channel: a base of 1.0 under a highlight of 0.2 gives 0.65 + 0.07 = 0.72.
    const auto mix = [](float under, float over) { return under * 0.65f + over * 0.35f; };
    return QColor::fromRgbF(mix(base.redF(), highlight.redF()),
                            mix(base.greenF(), highlight.greenF()),
                            mix(base.blueF(), highlight.blueF()));
}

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
        // Inverting reads the row's present value, so a row listed twice ends where it began: 0
        // becomes 1, then 0 again.
        setValue(row, column, value < 0 ? (this->value(row, column).toInt() == 0 ? 1 : 0) : value);
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // The notice spans the lowest to the highest row given: for {7, 2, 5} it covers 2 to 7, and
    // the untouched rows between merely repaint.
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
        // The mark shows as a check box; its display text is empty so that no 0 or 1 is drawn
        // beside it.
        if (role == Qt::CheckStateRole)
            return isMarked(index.row()) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::DisplayRole)
            return {};
    }
    if (role == Qt::ForegroundRole)
        return m_rowColor ? QVariant(m_rowColor(index.row())) : QVariant();
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
        const auto note = m_rowNotes.constFind(index.row());
        if (note == m_rowNotes.constEnd())
            return {};
        return role == Qt::ToolTipRole ? QVariant(*note) : QVariant(QBrush(attentionColor()));
    }
    return RecordListModel::data(index, role);
}

bool SelectableListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != markColumn())
        return false;
    // A check state must equal Qt::Checked to mark the row, while an edited value marks it when it
    // is anything but 0.
    if (role == Qt::CheckStateRole)
        setMark(index.row(), value.toInt() == Qt::Checked);
    else if (role == Qt::EditRole)
        setMark(index.row(), value.toInt() != 0);
    else
        return false;
    return true;
}

} // namespace routing
