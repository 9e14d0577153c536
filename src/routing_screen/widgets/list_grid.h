#pragma once

#include "routing_screen/core/list_definitions.h"

#include <QTableView>

namespace routing {

class ColumnFilterProxy;
class RecordListModel;

// A grid over one of the screen's lists: the definition's columns in order (the rest hidden), and
// the user's per-column filter from the header's context menu.
class ListGrid : public QTableView {
    Q_OBJECT
public:
    ListGrid(const QString& objectName, RecordListModel* list, const ListDefinition& definition, QWidget* parent);
    // A grid of a window's .ui file, shown empty until setList() gives it its list.
    explicit ListGrid(QWidget* parent = nullptr);

    void setList(RecordListModel* list, const ListDefinition& definition);
    void setDefinition(const ListDefinition& definition);
    RecordListModel* list() const { return m_list; }
    ColumnFilterProxy* filter() const { return m_filter; }
    // Source column of a field, -1 when the list does not have it.
    int sourceColumn(const QString& field) const;
    // The list's row under the cursor (-1 when none), and the cursor put back on a list row (when the list
    // still has it and the filter shows it).
    int currentListRow() const;
    void setCurrentListRow(int row);
    // Whether the header's filter menu is offered for that source column.
    bool offersFilter(int column) const;

private:
    void applyColumns();
    void showFilterMenu(const QPoint& at);

    RecordListModel* m_list = nullptr;
    ColumnFilterProxy* m_filter;
    ListDefinition m_definition;
};

} // namespace routing
