/*
 * Carries out what the routing screen's buttons for the dispatch and the initial load ask for.
 * gerar picks the orders list by the open tab and hands it to a DispatchRun; the products and
 * vehicles loads share loadMarked, which receives their differing steps as functions, and the
 * clients load goes its own way. Between clicks just the SEFAZ check given at construction is
 * kept: the lists, the parameters and the company are read from the screen each time.
 */
#include "dispatch/widgets/dispatch_actions.h"

#include "dispatch/core/dispatch_run.h"
#include "dispatch/core/initial_load.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/progress.h"
#include "shell/core/ui.h"

#include <QScopeGuard>
#include <QTabWidget>

namespace routing {

DispatchActions::DispatchActions(SefazCheck sefazCheck)
    : m_sefazCheck(std::move(sefazCheck))
{}

void DispatchActions::gerar(TF_IntegracaoPedidosRoteirizacao& screen)
{
    using Screen = TF_IntegracaoPedidosRoteirizacao;
    ProgressDisplay& progress = screen.progress();
    // The panel is started before the tab is looked at, so each return below has to hide it.
    progress.start();
    const int tab = screen.pgPedidos()->currentIndex();
    if (tab != Screen::Pendentes && tab != Screen::Enviados) {
        progress.hide();
        return;
    }
    const bool redispatch = tab == Screen::Enviados;
    DispatchContext context{screen.database(), screen.ui(), progress};
    // The dispatch searches once at its end; the re-dispatch shows the sent list anew after its ledger rows.
    DispatchRun run(context, [&screen, redispatch] {
        if (redispatch)
            screen.B_LocalizarClick();
    });
    const ListGrid* grid =
        screen.grid(redispatch ? QStringLiteral("cxGridEnviadosDBTV") : QStringLiteral("cxGridPendentesDBTV"));
    // The query and the grid's model must belong to the same tab, as must the flag, since the run
    // gets all three as one set of inputs.
    DispatchInputs inputs{screen.companyKey(),
                          screen.Q_Parametros(),
                          redispatch ? &screen.Q_PedidosEnviados() : &screen.Q_Pedidos(),
                          grid->model(),
                          redispatch};
    try {
        // The check is tested before it is called, because calling an empty std::function throws.
        // Without one the pending orders are dispatched unchecked.
        if (!redispatch && m_sefazCheck && !m_sefazCheck(screen)) {
            progress.hide();
            return;
        }
        run.run(inputs);
        if (!redispatch)
            screen.B_LocalizarClick();
    } catch (...) {
        // The panel goes away for an exception of any type, which then passes on unchanged. The
        // search after the run is skipped in that case.
        progress.hide();
        throw;
    }
    progress.hide();
}

namespace {

// Asks, keeps the grid's current row for the end, fills the key lists from the marks (refusing when
// none is marked) and writes the file.
void loadMarked(TF_IntegracaoPedidosRoteirizacao& screen,
                const QString& question,
                const QString& gridName,
                const std::function<int()>& fillKeys,
                const QString& noneMarked,
                const std::function<void(DispatchContext&)>& write)
{
    Ui& ui = screen.ui();
    if (!ui.confirm(question))
        return;
    ListGrid* grid = screen.grid(gridName);
    // The row is noted now and set again on each way out from here, an exception included,
    // whatever filling the keys or writing does to the grid's position.
    const auto back = qScopeGuard([grid, row = grid->currentListRow()] { grid->setCurrentListRow(row); });
    ProgressDisplay& progress = screen.progress();
    progress.start();
    if (fillKeys() < 1) {
        ui.error(noneMarked);
        progress.hide();
        return;
    }
    DispatchContext context{screen.database(), ui, progress};
    write(context);
}

} // namespace

void DispatchActions::gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao& screen)
{
    // The write step is not handed the marked groups as an argument, so the key lists must have
    // been filled just before it; loadMarked keeps that order.
    loadMarked(
        screen,
        productsLoadQuestion,
        QStringLiteral("cxGridProdutos"),
        [&screen] { return routing_lists::ClausulaProdutosSelecionados(screen.database(), screen.qryProdutos()); },
        noProductMarked,
        [&screen](DispatchContext& context) {
            initial_load::writeProducts(context, screen.Q_Parametros(), screen.companyKey());
        });
}

void DispatchActions::gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen)
{
    // Same course as the products load, but the writer takes no company key.
    loadMarked(
        screen,
        vehiclesLoadQuestion,
        QStringLiteral("cxGridVeiculos"),
        [&screen] { return routing_lists::ClausulaVeiculosSelecionados(screen.database(), screen.qryVeiculos()); },
        noVehicleMarked,
        [&screen](DispatchContext& context) { initial_load::writeVehicles(context, screen.Q_Parametros()); });
}

// No question and no progress panel: the clients of the list as it was last read, then the list read
// again for the period in the edits.
void DispatchActions::gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao& screen)
{
    DispatchContext context{screen.database(), screen.ui(), screen.progress()};
    initial_load::writeClients(
        context, screen.Q_Parametros(), screen.companyKey(), screen.clientsFrom(), screen.clientsTo());
    // Stays after the writing: reading the list first would replace the clients that are to be
    // written.
    screen.CarregaClientesCarga();
}

} // namespace routing
