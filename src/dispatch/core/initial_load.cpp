/*
 * Writes a company's product, vehicle and client files into its export folder, each as one
 * journaled run. The three public functions only pick a writer and pass it, as a lambda, to one
 * shared helper. That helper opens the journal, finds the folder, runs the writer and records
 * either the file's path or a failure before handing back the writer's result.
 */
#include "dispatch/core/initial_load.h"

#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"
#include "shell/core/run_journal.h"

#include <QDir>
#include <functional>

namespace routing::initial_load {

namespace {

bool roadnet(const QVariantMap& parameters)
{
    return routing_lists::layoutCode(parameters) == LayoutRules::Roadnet;
}

// One initial load, journaled with the file it wrote.
ExportResult journaled(DispatchContext& context,
                       const QVariantMap& parameters,
                       const QString& operation,
                       const std::function<ExportResult(DispatchContext& watched, const QString& folder)>& write)
{
    RunJournal journal(context.db, &context.ui);
    // The writer gets the journal's ui in place of the caller's, so what it shows passes through
    // the journal; database and progress stay the caller's own.
    DispatchContext watched{context.db, journal.ui(), context.progress};
    const QString folder = dispatch_files::exportFolder(parameters);
    journal.begin(parameters.value(QStringLiteral("CODIGO_EMPRESA")).toInt(), operation);
    const ExportResult result = journal.guard([&] { return write(watched, folder); });
    // A writer that returns without having written a file counts as a failed run, yet the caller
    // still gets the result and has to check written itself.
    if (result.written)
        journal.wrote(QDir(folder).filePath(result.path));
    else
        journal.fail(QStringLiteral("O arquivo não foi gravado."));
    journal.end();
    return result;
}

} // namespace

ExportResult writeProducts(DispatchContext& context, const QVariantMap& parameters, int company)
{
    return journaled(context,
                     parameters,
                     run_operation::productsLoad,
                     [&parameters, company](DispatchContext& watched, const QString& folder) {
                         return roadnet(parameters) ? dispatch_files::writeRoadnetProdutos(watched, folder)
                                                    : dispatch_files::writeRemessaProduto(watched, folder, company, 1);
                     });
}

ExportResult writeVehicles(DispatchContext& context, const QVariantMap& parameters)
{
    return journaled(
        context, parameters, run_operation::vehiclesLoad, [](DispatchContext& watched, const QString& folder) {
            return dispatch_files::writeRemessaVeiculo(watched, folder);
        });
}

ExportResult
writeClients(DispatchContext& context, const QVariantMap& parameters, int company, const QDate& from, const QDate& to)
{
    // The dates are captured by reference, which holds because journaled calls the lambda before
    // it returns; keeping the lambda for later would leave them dangling.
    return journaled(
        context,
        parameters,
        run_operation::clientsLoad,
        [&parameters, company, &from, &to](DispatchContext& watched, const QString& folder) {
            const auto [sql, params] = routing_lists::initialLoadClientsQuery(watched.db, company, from, to);
            return dispatch_files::writeRemessaCliente(watched, folder, company, {sql, params}, roadnet(parameters));
        });
}

} // namespace routing::initial_load
