#pragma once

#include "dispatch/core/dispatch_files.h"
#include "shell/core/spreadsheet_writer.h"

namespace routing {

// Visilog's two workbooks of a dispatch: "Pedidos_xls" and "Clientes_xls", titles in row 1, the
// widths and cell types Visilog reads. They keep the ".xls" name and are written in today's format.
namespace visilog {

SpreadsheetSheet ordersSheet(const QList<TPedidoRastreador>& orders);
SpreadsheetSheet clientsSheet(const QList<TClienteRastreador>& clients);

// Names the workbook "PED"/"CLI" + time stamp + ".xls" in the export folder (with _1, _2, ... when an
// earlier file holds that name, which is never replaced) and writes it. The path is the bare file
// name; a failed save shows its message and leaves no file.
ExportResult writeOrders(DispatchContext& context, const QString& folder, const QList<TPedidoRastreador>& orders);
ExportResult writeClients(DispatchContext& context, const QString& folder, const QList<TClienteRastreador>& clients);

} // namespace visilog
} // namespace routing
