#include "dispatch/core/initial_load.h"

#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"

namespace routing::initial_load {

namespace {

bool roadnet(const QVariantMap& parameters)
{
    return routing_lists::layoutCode(parameters) == LayoutRules::Roadnet;
}

} // namespace

ExportResult writeProducts(DispatchContext& context, const QVariantMap& parameters, int company)
{
    const QString folder = dispatch_files::exportFolder(parameters);
    return roadnet(parameters) ? dispatch_files::writeRoadnetProdutos(context, folder)
                               : dispatch_files::writeRemessaProduto(context, folder, company, 1);
}

ExportResult writeVehicles(DispatchContext& context, const QVariantMap& parameters)
{
    return dispatch_files::writeRemessaVeiculo(context, dispatch_files::exportFolder(parameters));
}

ExportResult
writeClients(DispatchContext& context, const QVariantMap& parameters, int company, const QDate& from, const QDate& to)
{
    const auto [sql, params] = routing_lists::initialLoadClientsQuery(context.db, company, from, to);
    return dispatch_files::writeRemessaCliente(
        context, dispatch_files::exportFolder(parameters), company, {sql, params}, roadnet(parameters));
}

} // namespace routing::initial_load
