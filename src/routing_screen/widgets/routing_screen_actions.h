#pragma once

namespace routing {

class TF_IntegracaoPedidosRoteirizacao;

// What the screen's action buttons start; the dispatch, route-return and initial-load subsystems
// provide it. Without one, the buttons do nothing.
class RoutingScreenActions {
public:
    virtual ~RoutingScreenActions() = default;
    // "&Gerar" (the dispatch or re-dispatch run).
    virtual void gerar(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    // "Enviar", which "&Gerar" reads for layout 4.
    virtual void enviaPedidoMonitoramento(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    virtual void processarRetorno(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    virtual void gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    virtual void gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    virtual void gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
};

} // namespace routing
