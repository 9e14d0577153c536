#pragma once

// What the dispatch tests share: company 20 of fixture.sql with a layout and an export folder of the test's
// own, and no marks left in the key lists.

#include "dispatch/widgets/dispatch_actions.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace routing::test {

inline void loadDispatchCompany(const TestDatabase& testDb, int layout, const QString& folder)
{
    testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/fixture.sql"));
    testDb.exec(QStringLiteral("DELETE FROM valto.clausula_in"));
    testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = :l, "
                               "caminho_gravacao_arquivo_exp = :f"),
                {{QStringLiteral("l"), layout}, {QStringLiteral("f"), folder}});
    QDir().mkpath(folder); // the generic planner's and Visilog's files need it to exist
}

// The routing screen shown for company 20 with the dispatch's actions.
struct DispatchScreenFixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    DispatchActions actions;
    QTemporaryDir dir;
    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> screen;

    explicit DispatchScreenFixture(int layout)
    {
        db.attach(testDb.connection());
        loadDispatchCompany(testDb, layout, folder());
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(20)"));
        screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>(db, ui);
        screen->setActions(&actions);
        screen->show();
    }
    QString folder() const { return dir.filePath(QStringLiteral("exportacao")); }
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
};

} // namespace routing::test
