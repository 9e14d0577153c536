#pragma once

#include "routing_screen/widgets/routing_screen_actions.h"

#include <functional>

namespace routing {

// "&Gerar" on the routing screen: the dispatch run on "Pendentes" (after the SEFAZ check), the
// re-dispatch run on "Enviados".
class DispatchActions : public RoutingScreenActions {
public:
    // The check that may unmark pending orders before they are dispatched.
    using SefazCheck = std::function<void(TF_IntegracaoPedidosRoteirizacao&)>;
    explicit DispatchActions(SefazCheck sefazCheck = {});

    void gerar(TF_IntegracaoPedidosRoteirizacao& screen) override;
    void enviaPedidoMonitoramento(TF_IntegracaoPedidosRoteirizacao&) override {}
    void processarRetorno(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao&) override {}

private:
    SefazCheck m_sefazCheck;
};

} // namespace routing
