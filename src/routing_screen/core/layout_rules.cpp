/*
 * Turns a layout code into the captions, tabs and buttons the routing screen offers. Each case
 * starts from the header's defaults and states only what differs, so a new field needs a sensible
 * default there.
 */
#include "routing_screen/core/layout_rules.h"

namespace routing {

LayoutRules LayoutRules::forCode(int code)
{
    LayoutRules rules;
    rules.code = code;
    switch (code) {
    case Generic:
        rules.caption = QStringLiteral("Integração Pedidos Roteirizador");
        return rules;
    case Visilog:
        rules.caption = QStringLiteral("Integração Pedidos - Visilog");
        rules.processarRetorno = rules.roteirizadosTab = true;
        return rules;
    case PathFind:
        rules.caption = QStringLiteral("Integração Pedidos Pathfind");
        rules.processarRetorno = rules.roteirizadosTab = rules.cargaInicialTab = true;
        return rules;
    case Ravex:
        rules.caption = QStringLiteral("Integração Pedidos Ravex 2.0");
        rules.processarRetorno = rules.roteirizadosTab = rules.cargaInicialTab = true;
        // These two tabs are shown by default, so this is the one case that switches something
        // off; veiculosTab stays on.
        rules.produtosTab = rules.clientesTab = false;
        rules.idRavexColumn = rules.enviar = true;
        return rules;
    case Roadnet:
        // Its "Veículos" sub-tab goes away only when the user enters the initial-load tab.
        rules.caption = QStringLiteral("Integração Pedidos Roadnet");
        rules.processarRetorno = rules.roteirizadosTab = rules.cargaInicialTab = true;
        return rules;
    // None and unknown codes end here with the default flags; rules.code still holds the code as
    // given.
    default:
        rules.caption = QStringLiteral("Integração Roteirização");
        return rules;
    }
}

} // namespace routing
