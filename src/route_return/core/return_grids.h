#pragma once

#include "route_return/core/return_import.h"
#include "routing_screen/core/list_definitions.h"

namespace routing {
class RecordListModel;
}

namespace routing::route_return::grids {

// The importer windows' inconsistency list: "Pedido", "Placa", "Mensagem".
const ListDefinition& inconsistencies();
void fill(RecordListModel& model, const QList<Inconsistency>& rows);
// What an analysis found for each order line.
const ListDefinition& analysis();
void fill(RecordListModel& model, const QList<AnalysedLine>& rows);
// The details window's manifests and their orders; the "ID Ravex" columns for layout 4 only.
ListDefinition manifests(bool idRavex);
ListDefinition orders(bool idRavex);

} // namespace routing::route_return::grids
