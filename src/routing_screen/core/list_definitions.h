#pragma once

#include <QList>
#include <QString>

namespace routing {

class RecordListModel;

// The columns a grid shows, in order; every other column of its list stays hidden in the model.
struct VisibleColumn {
    QString field;
    QString caption;
    bool filterable = true; // offers the header's filter menu
};

struct ListDefinition {
    QList<VisibleColumn> columns; // the selection box, when the list has one, is the column SELECIONADO
    bool selectable = false;
};

namespace lists {
const ListDefinition& pending();
const ListDefinition& inconsistent();
const ListDefinition& sent();
const ListDefinition& routed();
const ListDefinition& products();
// The "ID Ravex" column is shown for layout 4 only.
ListDefinition vehicles(bool idRavex);
const ListDefinition& initialLoadClients();
} // namespace lists

// Captions and the display formats of TOTAL_PESO ("##,##0.00") and TOTAL_QTDE ("##,##0").
void applyDefinition(RecordListModel& model, const ListDefinition& definition);

// The list as CSV (comma separated unless told otherwise, quoted where needed, CRLF): a header of the
// visible captions, then the values as the grid shows them; the selection box is left out.
QString toCsv(const RecordListModel& model, const ListDefinition& definition, QChar separator = QLatin1Char(','));

} // namespace routing
