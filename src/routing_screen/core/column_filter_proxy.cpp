/*
 * Hides the rows whose shown text differs from the filter set on a column; each change of the
 * filters makes Qt test the rows again through filterAcceptsRow.
 */
#include "routing_screen/core/column_filter_proxy.h"

namespace routing {

ColumnFilterProxy::ColumnFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent)
{}

void ColumnFilterProxy::setColumnFilter(int sourceColumn, const QString& shownText)
{
    if (shownText.isEmpty())
        m_filters.remove(sourceColumn);
    else
        m_filters.insert(sourceColumn, shownText);
    invalidateFilter();
}

void ColumnFilterProxy::clearFilters()
{
    m_filters.clear();
    invalidateFilter();
}

bool ColumnFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // A row must match every filtered column exactly, case included; with no filters the loop is
    // skipped and the row is accepted.
    for (auto it = m_filters.cbegin(); it != m_filters.cend(); ++it) {
        const QModelIndex cell = sourceModel()->index(sourceRow, it.key(), sourceParent);
        if (cell.data(Qt::DisplayRole).toString() != it.value())
            return false;
    }
    return true;
}

} // namespace routing
