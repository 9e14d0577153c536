/*
 * Carries out the routing screen's monitoring actions by pressing buttons of a
 * TF_IntegracaoMonitoramentoViagens window by program. An action opens the window with
 * drivenScreen, sets the order or vehicle key in the session where one is needed, calls the
 * button's method and hands the window to showModally, which destroys it after the user has read
 * the lines. The list concerned is then read again to show what changed.
 */
#include "monitoring/widgets/monitoring_actions.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"
#include "routing_screen/core/column_filter_proxy.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/progress.h"
#include "shell/core/ui.h"

#include <QFrame>
#include <QScopeGuard>
#include <memory>

namespace routing {

namespace {

// The pending list's current row (the first when none is current), as the dataset's cursor is.
qint64 orderUnderTheCursor(TF_IntegracaoPedidosRoteirizacao& screen)
{
    const ListGrid* grid = screen.grid(QStringLiteral("cxGridPendentesDBTV"));
    QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        current = grid->model()->index(0, 0);
    if (!current.isValid())
        return 0;
    // The grid's index counts filtered rows while Q_Pedidos counts source rows: with the first two
    // orders filtered out, view row 0 is source row 2. An empty grid has already returned 0 as the
    // key.
    const int row = grid->filter()->mapToSource(current).row();
    return screen.Q_Pedidos().value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong();
}

// The monitoring screen in its driven mode: the company, the operations panel hidden, shown (start-up).
std::unique_ptr<TF_IntegracaoMonitoramentoViagens> drivenScreen(TF_IntegracaoPedidosRoteirizacao& screen)
{
    auto window = std::make_unique<TF_IntegracaoMonitoramentoViagens>(screen.database(), screen.ui(), &screen);
    // Has to be set before show(), which runs the window's FormShow through its show event and may
    // read the trip header for this company.
    window->session().vCodigoEmpresa = screen.companyKey();
    window->pnlRomaneio()->hide();
    window->pnlOperacoes()->hide();
    window->show();
    return window;
}

// The user reads the lines, then the screen goes.
void showModally(TF_IntegracaoPedidosRoteirizacao& screen, std::unique_ptr<TF_IntegracaoMonitoramentoViagens> window)
{
    // Qt applies a change of modality only to a hidden window, and this one has been visible while
    // the operation ran.
    window->hide();
    screen.ui().execModal(window.get());
}

} // namespace

void MonitoringActions::enviaPedidoMonitoramento(TF_IntegracaoPedidosRoteirizacao& screen)
{
    screen.progress().start();
    auto window = drivenScreen(screen);
    window->session().vSequencialPedido = double(orderUnderTheCursor(screen));
    window->btnEnviaPedidosClick();
    showModally(screen, std::move(window));
    screen.B_LocalizarClick();
}

void MonitoringActions::processaRetorno(TF_IntegracaoPedidosRoteirizacao& screen)
{
    auto window = drivenScreen(screen);
    window->btnProcessaRetornoClick();
    showModally(screen, std::move(window));
    screen.B_LocalizarClick();
}

void MonitoringActions::gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen)
{
    Ui& ui = screen.ui();
    if (!ui.confirm(vehiclesLoadQuestion))
        return;
    ListGrid* grid = screen.grid(QStringLiteral("cxGridVeiculos"));
    // The row is captured now and selected again on leaving, by the early return below as well as
    // after the reload.
    const auto back = qScopeGuard([grid, row = grid->currentListRow()] { grid->setCurrentListRow(row); });
    screen.progress().start();
    SelectableListModel& vehicles = screen.qryVeiculos();
    if (routing_lists::ClausulaVeiculosSelecionados(screen.database(), vehicles) < 1) {
        ui.error(noVehicleMarked);
        screen.hideProgress();
        return;
    }
    auto window = drivenScreen(screen);
    // One window serves the whole loop, so the lines of the marked vehicles gather in one pane and
    // the user closes it once.
    for (int row : vehicles.markedRows()) {
        window->session().vCodigoEquipamento = vehicles.value(row, QStringLiteral("CODIGO")).toDouble();
        window->btnEnviaCargaClick();
    }
    showModally(screen, std::move(window));
    // Reopening the list clears its marks.
    vehicles.clear();
    routing_lists::loadVehicles(screen.database(), vehicles);
}

} // namespace routing
