#pragma once

#include "routing_screen/widgets/routing_screen_actions.h"

namespace routing {

// What the routing screen hands to trip monitoring with the Ravex layout: "Enviar" of the order under the
// cursor and the vehicles' "Enviar", each through the monitoring screen in its driven mode.
class MonitoringActions : public RoutingScreenActions {
public:
    void gerar(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao&) override {}
    void gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao&) override {}

    // EnviaPedidoMonitoramento.
    void enviaPedidoMonitoramento(TF_IntegracaoPedidosRoteirizacao& screen) override;
    // btnCargaVeiculosClick with the Ravex layout: every marked vehicle sent, then the list reopened.
    void gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen) override;
    // "&Processar Retorno" with the Ravex layout, once asked and the company checked: the routes brought
    // back, then the screen's lists searched again.
    void processaRetorno(TF_IntegracaoPedidosRoteirizacao& screen);
};

} // namespace routing
