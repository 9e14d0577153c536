#pragma once

// What the monitoring tests share: a progress pane that records its lines, the Ravex login in a settings
// file of the test's own, and the console resources of API 1 at routing-sim's Ravex paths.

#include "monitoring/core/integration_console.h"
#include "monitoring/core/monitoring_session.h"
#include "net/http_transport.h"
#include "shell/core/database.h"
#include "support/scoped_settings.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QStringList>
#include <functional>
#include <memory>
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
    db.run(QStringLiteral(
               "INSERT INTO valto_mat.integracao_recurso (id_integracao_api, nome_recurso, stored_procedure) "
               "SELECT 1, r.nome, :base || r.caminho FROM (VALUES ('Authenticate', 'token'), "
               "('enviarGrupoReferencia', 'grupo-referencia'), ('enviarPontoReferencia', 'ponto-referencia'), "
               "('enviarProdutos', 'produto'), ('enviarPedido', 'pedido'), "
               "('enviarItensPedido', 'pedido/:id_pedido/item'), ('enviarTipoVeiculo', 'tipo-veiculo'), "
               "('localizarTransportadora', 'transportadora/cnpj/'), ('enviarVeiculo', 'veiculo'), "
               "('obterRotas', 'rota?'), ('obterItensRota', 'rota/:id_rota/itens'), "
               "('cancelarRota', 'roteirizacao/:roteiro_integracao_ravex/cancelar'), "
               "('cancelarPedido', 'roteirizacao/:roteiro_integracao_ravex/pedidos/cancelar'), "
               "('localizarViagemFaturadaIdentificador', 'viagemfaturada/identificador/'), "
               "('enviarViagemFaturada', 'viagemfaturada'), "
               "('localizarEntrega', 'viagemfaturada/:id_viagem_monitoramento/entrega/:id_integracao_ravex_pedido'), "
               "('enviarEntregas', 'viagemfaturada/:id_viagem_monitoramento/entrega'), "
               "('enviarNotasFiscais', 'viagemfaturada/:id_viagem_monitoramento/entrega/:id_entrega_monitoramento/"
               "notafiscal'), "
               "('enviarItensNotasFiscais', 'viagemfaturada/:id_viagem_monitoramento/entrega/"
               ":id_entrega_monitoramento/notafiscal/:id_integracao_monitoramento_nota/item'), "
               "('cancelarViagemFaturada', 'viagemfaturada/:id_viagem_monitoramento/cancelar')) r(nome, caminho)"),
           {{QStringLiteral("base"), QString(simBaseUrl + QStringLiteral("/ravex/api/"))}});
}

// Company 1 of fixture.sql (and the scripts given) and routing-sim with the scenario given; the session
// of the monitoring screen once startSession ran.
struct SessionFixture {
    TestDatabase testDb;
    Database db;
    HttpTransport transport;
    RecordedPane pane;
    SimRunner sim;
    std::unique_ptr<monitoring::MonitoringSession> session;

    explicit SessionFixture(const nlohmann::ordered_json& scenario, const QStringList& scripts = {})
        : sim(scenario)
    {
        db.attach(testDb.connection());
        for (const QString& script : QStringList{QStringLiteral("fixture.sql")} + scripts)
            testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/monitoring/") + script);
    }
    // Company 1's session after its start-up.
    void startSession(WorkstationClock clock = systemClock())
    {
        session = std::make_unique<monitoring::MonitoringSession>(db, transport, pane, std::move(clock));
        session->vCodigoEmpresa = 1;
        session->FormShow();
    }
};

// Ravex's scenario, login and console resources.
struct RavexFixture : SessionFixture {
    RavexLoginSettings login{QStringLiteral("ravex.api"), QStringLiteral("pw#1")};

    explicit RavexFixture(const nlohmann::ordered_json& failures = nlohmann::ordered_json::object(),
                          const nlohmann::ordered_json& extra = nlohmann::ordered_json::object(),
                          const QStringList& scripts = {})
        : SessionFixture(ravexScenario(failures, extra), scripts)
    {
        insertRavexResources(db, sim.baseUrl());
    }
};

} // namespace routing::test
