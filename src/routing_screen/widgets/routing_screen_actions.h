#pragma once

#include "routing_screen/core/layout_rules.h"

namespace routing {

class TF_IntegracaoPedidosRoteirizacao;

// What the screen's action buttons start; the dispatch, route-return and initial-load subsystems
// provide it. Without one, the buttons do nothing; an operation a provider leaves alone does nothing.
class RoutingScreenActions {
public:
    virtual ~RoutingScreenActions() = default;
    // "&Gerar" (the dispatch or re-dispatch run).
    virtual void gerar(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    // "Enviar", which "&Gerar" reads for layout 4.
    virtual void enviaPedidoMonitoramento(TF_IntegracaoPedidosRoteirizacao&) {}
    virtual void processarRetorno(TF_IntegracaoPedidosRoteirizacao&) {}
    virtual void gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    virtual void gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    virtual void gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao& screen) = 0;
    // The "Roteirizados" tab's buttons, on the selected return.
    virtual void detalhesRota(TF_IntegracaoPedidosRoteirizacao&) {}
    virtual void excluirRota(TF_IntegracaoPedidosRoteirizacao&) {}
    virtual void visualizarArquivoRetorno(TF_IntegracaoPedidosRoteirizacao&) {}
    // "Diagnóstico": the site check of the screen's company.
    virtual void diagnostico(TF_IntegracaoPedidosRoteirizacao&) {}
};

} // namespace routing
