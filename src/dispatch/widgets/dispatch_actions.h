#pragma once

#include "routing_screen/widgets/routing_screen_actions.h"

#include <QString>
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
    // The operations still to come say so rather than doing nothing.
    void gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao& screen) override;
    void gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen) override;
    void gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao& screen) override;

private:
    SefazCheck m_sefazCheck;
};

} // namespace routing
