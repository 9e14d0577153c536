#pragma once

#include "routing_screen/widgets/routing_screen_actions.h"

#include <QString>
#include <functional>

namespace routing {

// "&Processar Retorno" and the "Roteirizados" tab's buttons of the routing screen.
class RouteReturnActions : public RoutingScreenActions {
public:
    // What "&Processar Retorno" hands to trip monitoring with the Ravex 2.0 layout, whose routes come from
    // the monitoring service; without it the button says the operation is not available there.
    using RavexReturn = std::function<void(TF_IntegracaoPedidosRoteirizacao&)>;
    explicit RouteReturnActions(RavexReturn ravexReturn = {})
        : m_ravexReturn(std::move(ravexReturn))
    {}

    void gerar(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao&) override {}

    // B_ProcessarRetornoClick: the layout's importer on the file the user picks.
    void processarRetorno(TF_IntegracaoPedidosRoteirizacao& screen) override;
    void detalhesRota(TF_IntegracaoPedidosRoteirizacao& screen) override;
    void excluirRota(TF_IntegracaoPedidosRoteirizacao& screen) override;
    // Saves the selected return's file in the temporary folder and opens it with the desktop's program.
    void visualizarArquivoRetorno(TF_IntegracaoPedidosRoteirizacao& screen) override;

    // Layout 2: the period's routes from Visilog's route service; false when it has none.
    static bool importVisilogRoutes(TF_IntegracaoPedidosRoteirizacao& screen);

    static const QString question;
    static const QString noCompany;
    static const QString fileFilter;

private:
    RavexReturn m_ravexReturn;
};

} // namespace routing
