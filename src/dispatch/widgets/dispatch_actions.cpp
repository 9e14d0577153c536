#include "dispatch/widgets/dispatch_actions.h"

#include "dispatch/core/dispatch_run.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/progress.h"
#include "shell/core/ui.h"

#include <QTabWidget>

namespace routing {

DispatchActions::DispatchActions(SefazCheck sefazCheck)
    : m_sefazCheck(std::move(sefazCheck))
{}

void DispatchActions::gerar(TF_IntegracaoPedidosRoteirizacao& screen)
{
    using Screen = TF_IntegracaoPedidosRoteirizacao;
    ProgressDisplay& progress = screen.progress();
    progress.show();
    progress.setPosition(0);
    progress.setLabel({});
    progress.repaint();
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
    DispatchInputs inputs{screen.companyKey(),
                          screen.Q_Parametros(),
                          redispatch ? &screen.Q_PedidosEnviados() : &screen.Q_Pedidos(),
                          grid->model(),
                          redispatch};
    try {
        if (!redispatch && m_sefazCheck)
            m_sefazCheck(screen);
        run.run(inputs);
        if (!redispatch)
            screen.B_LocalizarClick();
    } catch (...) {
        progress.hide();
        throw;
    }
    progress.hide();
}

void DispatchActions::gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao& screen)
{
    screen.ui().information(notAvailableMessage(QStringLiteral("Gerar Carga")));
}

void DispatchActions::gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen)
{
    screen.ui().information(notAvailableMessage(QStringLiteral("Gerar Carga")));
}

void DispatchActions::gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao& screen)
{
    screen.ui().information(notAvailableMessage(QStringLiteral("Gerar Carga")));
}

} // namespace routing
