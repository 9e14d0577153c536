#pragma once

#include <QHash>
#include <QSortFilterProxyModel>

namespace routing {

// The user's grid filter: per column, the shown text a row must have. Rows it hides still belong to
// the list (and count for the key lists); only what the grid shows changes.
class ColumnFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit ColumnFilterProxy(QObject* parent = nullptr);

    // An empty value removes the column's filter.
    void setColumnFilter(int sourceColumn, const QString& shownText);
    void clearFilters();
    bool hasFilters() const { return !m_filters.isEmpty(); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QHash<int, QString> m_filters;
};

} // namespace routing
