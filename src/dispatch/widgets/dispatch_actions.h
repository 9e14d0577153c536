#pragma once

#include "routing_screen/widgets/routing_screen_actions.h"

#include <QString>
#include <functional>

namespace routing {

// "&Gerar" on the routing screen: the dispatch run on "Pendentes" (after the SEFAZ check), the
// re-dispatch run on "Enviados"; and the initial load's files.
class DispatchActions : public RoutingScreenActions {
public:
    // The check that may unmark pending orders before they are dispatched.
    // False when the check was cancelled: then nothing is dispatched.
    using SefazCheck = std::function<bool(TF_IntegracaoPedidosRoteirizacao&)>;
    explicit DispatchActions(SefazCheck sefazCheck = {});

    void gerar(TF_IntegracaoPedidosRoteirizacao& screen) override;
    // The initial load's "Gerar Carga" buttons: the company's export files of the marked product groups,
    // the marked vehicles and the clients list.
    void gerarCargaProdutos(TF_IntegracaoPedidosRoteirizacao& screen) override;
    void gerarCargaVeiculos(TF_IntegracaoPedidosRoteirizacao& screen) override;
    void gerarCargaClientes(TF_IntegracaoPedidosRoteirizacao& screen) override;

private:
    SefazCheck m_sefazCheck;
};

} // namespace routing
