#pragma once

// What the monitoring tests share: a progress pane that records its lines, the Ravex login in a settings
// file of the test's own, and the console resources of API 1 at routing-sim's Ravex paths.

#include "monitoring/core/integration_console.h"
#include "shell/core/database.h"
#include "support/scoped_settings.h"

#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>

namespace routing::test {

class RecordedPane : public monitoring::ProgressPane {
public:
    void exibirLog(const QString& texto, monitoring::LineColour cor) override
    {
        lines << monitoring::colourClass(cor) + QStringLiteral(": ") + texto;
        if (onLine)
            onLine(lines.last());
    }
    QStringList lines;
    std::function<void(const QString& line)> onLine; // a fault to cause at a given moment
};

// Points ROUTING_SETTINGS at a file holding the [ravex] login while it lives.
class RavexLoginSettings : public ScopedSettings {
public:
    RavexLoginSettings(const QString& username, const QString& password)
        : ScopedSettings({{QStringLiteral("ravex/username"), username}, {QStringLiteral("ravex/password"), password}})
    {}
};

// routing-sim's Ravex with the login above, a token, one known carrier, and the failures (and other keys)
// given.
inline nlohmann::ordered_json ravexScenario(const nlohmann::ordered_json& failures = nlohmann::ordered_json::object(),
                                            const nlohmann::ordered_json& extra = nlohmann::ordered_json::object())
{
    nlohmann::ordered_json ravex{{"username", "ravex.api"},
                                 {"password", "pw#1"},
                                 {"token", "TK-SECRET-1"},
                                 {"failures", failures},
                                 {"carriers", {{"44555666000177", "TR-9"}}}};
    ravex.update(extra);
    return nlohmann::ordered_json{{"ravex", ravex}};
}

inline void insertRavexResources(Database& db, const QString& simBaseUrl)
{
    db.run(
        QStringLiteral("INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, stored_procedure) "
                       "SELECT 1, r.nome, :base || r.caminho FROM (VALUES ('Authenticate', 'token'), "
                       "('enviarGrupoReferencia', 'grupo-referencia'), ('enviarPontoReferencia', 'ponto-referencia'), "
                       "('enviarProdutos', 'produto'), ('enviarPedido', 'pedido'), "
                       "('enviarItensPedido', 'pedido/:id_pedido/item'), ('enviarTipoVeiculo', 'tipo-veiculo'), "
                       "('localizarTransportadora', 'transportadora/cnpj/'), ('enviarVeiculo', 'veiculo'), "
                       "('obterRotas', 'rota?'), ('obterItensRota', 'rota/:id_rota/itens'), "
                       "('cancelarRota', 'roteirizacao/:roteiro_integracao_ravex/cancelar'), "
                       "('cancelarPedido', 'roteirizacao/:roteiro_integracao_ravex/pedidos/cancelar')) r(nome, caminho)"),
        {{QStringLiteral("base"), QString(simBaseUrl + QStringLiteral("/ravex/api/"))}});
}

} // namespace routing::test
