/*
 * Shows a record list through a filter proxy, with the columns a definition names, in its order.
 * setList() joins list, proxy and view, and must come before the methods that read the list;
 * setDefinition() may then change the columns at will. Callers speak in row numbers of the list,
 * while the view speaks in proxy indexes, so the cursor methods translate between the two. Column
 * numbers are used unchanged on both sides.
 */
#include "routing_screen/widgets/list_grid.h"

#include "routing_screen/core/column_filter_proxy.h"
#include "shell/core/record_list_model.h"

#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <algorithm>

namespace routing {

namespace {
constexpr int maxFilterValues = 200;
const QString markField = QStringLiteral("SELECIONADO");
} // namespace

ListGrid::ListGrid(const QString& objectName, RecordListModel* list, const ListDefinition& definition, QWidget* parent)
    : ListGrid(parent)
{
    setObjectName(objectName);
    setList(list, definition);
}

ListGrid::ListGrid(QWidget* parent)
    : QTableView(parent)
    , m_filter(new ColumnFilterProxy(this))
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(20);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, &ListGrid::showFilterMenu);
}

void ListGrid::setList(RecordListModel* list, const ListDefinition& definition)
{
    m_list = list;
    m_filter->setSourceModel(list);
    setModel(m_filter);
    // A reset can bring other fields and makes the column widths out of date, so the layout is
    // worked out again after each one.
    connect(list, &QAbstractItemModel::modelReset, this, &ListGrid::applyColumns);
    setDefinition(definition);
}

void ListGrid::setDefinition(const ListDefinition& definition)
{
    // The definition is kept because applyColumns() needs it again after later resets, when no
    // caller passes it.
    m_definition = definition;
    applyDefinition(*m_list, definition);
    applyColumns();
}

int ListGrid::sourceColumn(const QString& field) const
{
    return m_list->fieldIndex(field);
}

int ListGrid::currentListRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_filter->mapToSource(current).row() : -1;
}

void ListGrid::setCurrentListRow(int row)
{
    if (row < 0 || row >= m_list->rowCount())
        return;
    // A row the filter hides has no proxy index; the cursor then stays where it is. Otherwise it
    // keeps its column and changes row.
    const QModelIndex shown = m_filter->mapFromSource(m_list->index(row, 0));
    if (shown.isValid())
        setCurrentIndex(shown.siblingAtColumn(currentIndex().isValid() ? currentIndex().column() : 0));
}

void ListGrid::applyColumns()
{
    QHeaderView* header = horizontalHeader();
    QList<int> order;
    // Fields the list does not have are skipped, so before a first load the order may be empty and
    // the columns all hidden.
    for (const VisibleColumn& column : std::as_const(m_definition.columns)) {
        const int source = sourceColumn(column.field);
        if (source >= 0)
            order << source;
    }
    for (int column = 0; column < m_list->columnCount(); ++column)
        setColumnHidden(column, !order.contains(column));
    // Sections are placed from left to right, so a move never disturbs those already set: with
    // sections 0 1 2 3 and order {2, 0}, the first move gives 2 0 1 3 and the second changes
    // nothing.
    for (int visual = 0; visual < order.size(); ++visual)
        header->moveSection(header->visualIndex(order[visual]), visual);
    resizeColumnsToContents();
    const int mark = sourceColumn(markField);
    // Must follow the resize, which would overwrite the fixed width.
    if (mark >= 0)
        setColumnWidth(mark, 24);
}

bool ListGrid::offersFilter(int column) const
{
    // The column is -1 when the click falls beside the last section.
    if (column < 0 || column == sourceColumn(markField))
        return false;
    return std::none_of(m_definition.columns.cbegin(), m_definition.columns.cend(), [&](const VisibleColumn& visible) {
        return !visible.filterable && sourceColumn(visible.field) == column;
    });
}

void ListGrid::showFilterMenu(const QPoint& at)
{
    const int column = horizontalHeader()->logicalIndexAt(at);
    if (!offersFilter(column))
        return;
    QStringList values;
    QSet<QString> seen;
    // Values come from the list itself, not from the filtered rows, so a filtered column still
    // offers its other values. Collecting stops at maxFilterValues distinct texts, taken in list
    // order.
    for (int row = 0; row < m_list->rowCount() && values.size() < maxFilterValues; ++row) {
        const QString text = m_list->data(m_list->index(row, column), Qt::DisplayRole).toString();
        if (!seen.contains(text)) {
            seen.insert(text);
            values << text;
        }
    }
    values.sort();
    QMenu menu(this);
    menu.addAction(QStringLiteral("(Todos)"), this, [this, column] { m_filter->setColumnFilter(column, {}); });
    menu.addSeparator();
    for (const QString& value : std::as_const(values)) {
        if (!value.isEmpty())
            menu.addAction(value, this, [this, column, value] { m_filter->setColumnFilter(column, value); });
    }
    menu.exec(horizontalHeader()->mapToGlobal(at));
}

} // namespace routing
