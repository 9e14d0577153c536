/*
 * Sets up the routing screen on a test database and drives it through its real buttons. Building a
 * Fixture loads the SQL data, applies the layout and company, and opens the screen on the routed
 * tab with yesterday and today as its period. A test then writes a file with write(), hands its
 * path to processarRetorno() and counts the stored returns with returns(). Dialogs are answered
 * from queues in ui, so answers must be queued before the click that asks for them.
 */
#pragma once

// The routing screen with the route return's actions on a database of its own, for the tests of
// "&Processar Retorno" and the "Roteirizados" tab.

#include "route_return/widgets/route_return_actions.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QDate>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>

namespace routing::test {

using Screen = TF_IntegracaoPedidosRoteirizacao;

// Fields are plate, distance, loading order, date, order and route number.
const QStringList cleanFile{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                            QStringLiteral("ABC-1234;1;2;2026-11-20;3002;1")};
// Order 3007 is cancelled or refused in the fixture data, so this file is rejected.
const QStringList rejectedFile{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                               QStringLiteral("ABC-1234;1;2;2026-11-20;3007;1")};

struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    RouteReturnActions actions;
    QTemporaryDir dir;
    std::unique_ptr<Screen> screen;

    explicit Fixture(int layout = 5, int company = 30, const QString& setup = {})
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/route_return/fixture.sql"));
        // Runs after the fixture data and before the screen exists, so the screen is built on the
        // changed rows.
        if (!setup.isEmpty())
            testDb.exec(setup);
        testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = :l"),
                    {{QStringLiteral("l"), layout}});
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(:e)"), {{QStringLiteral("e"), company}});
        screen = std::make_unique<Screen>(db, ui);
        screen->setActions(&actions);
        screen->show();
        screen->setPeriod(QDate::currentDate().addDays(-1), QDate::currentDate());
        screen->pgPedidos()->setCurrentIndex(Screen::Roteirizados);
        screen->B_LocalizarClick();
    }

    QString write(const QStringList& lines)
    {
        // One fixed name: a second write replaces the first file.
        const QString path = dir.filePath(QStringLiteral("rotas.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(lines.join(QStringLiteral("\r\n")).toLatin1());
        return path;
    }

    void processarRetorno(const QString& file, bool answer = true)
    {
        ui.confirmAnswers << answer;
        if (!file.isEmpty())
            ui.fileNames << file;
        screen->findChild<QToolButton*>(QStringLiteral("B_ProcessarRetorno"))->click();
    }

    int returns() { return db.value(QStringLiteral("SELECT count(*) FROM valto_ven.retorno_roteirizador")).toInt(); }
    QPushButton* button(const QString& name) { return screen->findChild<QPushButton*>(name); }
};

} // namespace routing::test
