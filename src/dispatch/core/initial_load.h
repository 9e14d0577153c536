#pragma once

#include "dispatch/core/dispatch_files.h"

namespace routing::initial_load {

// The "Carga Inicial" files, in the company's export folder; nothing of them goes to the ledger.
// The active products of the families and groups in keys 3 and 4: REMESSA_PRODUTO in its initial-load
// variant, Roadnet's REMESSA_PRODUTO for layout 5.
ExportResult writeProducts(DispatchContext& context, const QVariantMap& parameters, int company);
// The active vehicles of key 2: REMESSA_VEICULO.
ExportResult writeVehicles(DispatchContext& context, const QVariantMap& parameters);
// The clients list of that period: REMESSA_CLIENTE, in its Roadnet variant for layout 5.
ExportResult
writeClients(DispatchContext& context, const QVariantMap& parameters, int company, const QDate& from, const QDate& to);

} // namespace routing::initial_load
