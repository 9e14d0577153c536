#pragma once

// The routing screen with the Ravex layout and the monitoring actions, on a database of its own and
// against routing-sim, for the tests of the monitoring screen as the routing screen opens it.

#include "monitoring/widgets/monitoring_actions.h"
#include "monitoring/widgets/tf_integracao_monitoramento_viagens.h"
#include "monitoring_support.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "support/scripted_ui.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QDate>
#include <memory>

namespace routing::test {

struct MonitoringScreenFixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    MonitoringActions actions;
    SimRunner sim;
    RavexLoginSettings login{QStringLiteral("ravex.api"), QStringLiteral("pw#1")};
    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> screen;
    QString shownText;

    explicit MonitoringScreenFixture(const nlohmann::ordered_json& failures = nlohmann::ordered_json::object(),
                                     const nlohmann::ordered_json& extra = nlohmann::ordered_json::object())
        : sim(ravexScenario(failures, extra))
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/monitoring/fixture.sql"));
        insertRavexResources(db, sim.baseUrl());
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(1)"));
        screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>(db, ui);
        screen->setActions(&actions);
        screen->show();
        screen->setPeriod(QDate(2026, 12, 1), QDate(2026, 12, 31));
        screen->B_LocalizarClick();
        ui.onModal = [this](QWidget* window) {
            shownText = qobject_cast<TF_IntegracaoMonitoramentoViagens*>(window)->progressText();
            return 0;
        };
    }
};

} // namespace routing::test
