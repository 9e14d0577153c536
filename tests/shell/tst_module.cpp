// The module's entry points as the host drives them: attaching, opening the screen modally (with the
// clock check) or not, and where unhandled errors end.

#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/unhandled.h"
#include "shell/widgets/module.h"
#include "shell/widgets/tf_erro.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace routing;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

// Plays the host's part towards Module: hands it a connection through DBSync, opens the screen
// modally or not, and throws errors through guarded. Fixture gives the module a ScriptedUi and a
// screen factory, then attaches the test database, so its tests begin with an attached module. A
// modal opening compares the server's clock with a replaceable workstation clock and may end in
// the warning below, while a modeless one skips that check. The destructor of Module matters too:
// it takes back the translations and destroys the screen that was kept.
const QString clockWarning = QStringLiteral("Data/hora do servidor é muito diferente do computador local.");

struct Fixture {
    // Declared before the module, so the database is destroyed after the module that uses it.
    TestDatabase db;
    // Owned by the module; this plain pointer is valid only as long as the module lives.
    ScriptedUi* ui;
    std::unique_ptr<Module> module;

    Fixture()
    {
        auto scripted = std::make_unique<ScriptedUi>();
        // Taken before the move below, after which scripted is empty.
        ui = scripted.get();
        module = std::make_unique<Module>(std::move(scripted));
        module->setScreenFactory(
            [](Module& m) -> QWidget* { return new TF_IntegracaoPedidosRoteirizacao(m.database(), m.ui()); });
        QSqlDatabase connection = db.connection();
        module->DBSync(&connection);
    }
};

} // namespace

class TestModule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void qtDialogsSpeakPortuguese_data()
    {
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("context");
        QTest::newRow("button") << "Cancel"
                                << "QPlatformTheme";
        QTest::newRow("print preview") << "Print Preview"
                                       << "QPrintPreviewDialog";
        QTest::newRow("file dialog") << "File &name:"
                                     << "QFileDialog";
    }
    void qtDialogsSpeakPortuguese()
    {
        QFETCH(QString, english);
        QFETCH(QString, context);
        // No Module exists yet, so the English text comes back unchanged. This shows that the
        // later translation comes from the module itself.
        QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), english);
        {
            Module module(std::make_unique<ScriptedUi>());
            const QString translated = QCoreApplication::translate(qPrintable(context), qPrintable(english));
            QVERIFY2(translated != english, qPrintable(translated));
            // For this one text a real standard button is built as well, to see that the
            // translation reaches the widget.
            if (english == QLatin1String("Cancel")) {
                QDialogButtonBox buttons(QDialogButtonBox::Cancel);
                QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancelar"));
            }
        }
        // LibExit leaves the host's application as it found it.
        QCOMPARE(QCoreApplication::translate(qPrintable(context), qPrintable(english)), english);
    }

    void clocksAgreeWithinThreeHours_data()
    {
        QTest::addColumn<qint64>("serverAheadSeconds");
        QTest::addColumn<bool>("agree");
        QTest::newRow("same") << qint64(0) << true;
        QTest::newRow("2:59 ahead") << qint64(2 * 3600 + 59 * 60) << true;
        QTest::newRow("2:59 behind") << -qint64(2 * 3600 + 59 * 60) << true;
        QTest::newRow("exactly 3 hours ahead") << qint64(3 * 3600) << true;
        QTest::newRow("exactly 3 hours behind") << -qint64(3 * 3600) << true;
        // The limit is inclusive: 3 hours is 10800 seconds and still agrees, 10801 does not.
        QTest::newRow("3 hours and a second ahead") << qint64(3 * 3600 + 1) << false;
        QTest::newRow("3:01 behind") << -qint64(3 * 3600 + 60) << false;
    }
    void clocksAgreeWithinThreeHours()
    {
        QFETCH(qint64, serverAheadSeconds);
        QFETCH(bool, agree);
        // Half past eleven at night, so that 2:59 ahead falls at 02:29 on the next day. Comparing
        // times of day without the date would fail here.
        const QDateTime workstation(QDate(2026, 12, 15), QTime(23, 30));
        QCOMPARE(clocksAgree(workstation.addSecs(serverAheadSeconds), workstation), agree);
    }

    void modalOpeningChecksTheClocks_data()
    {
        QTest::addColumn<qint64>("workstationAheadSeconds");
        QTest::addColumn<bool>("opens");
        // These rows stay a minute away from the limit on either side, because the server's clock
        // moves on between reading it below and the check in openScreen. The exact limit is
        // covered by clocksAgreeWithinThreeHours, where both times are fixed.
        QTest::newRow("2:59 ahead") << qint64(2 * 3600 + 59 * 60) << true;
        QTest::newRow("2:59 behind") << -qint64(2 * 3600 + 59 * 60) << true;
        QTest::newRow("3:01 ahead") << qint64(3 * 3600 + 60) << false;
        QTest::newRow("3:01 behind") << -qint64(3 * 3600 + 60) << false;
    }
    void modalOpeningChecksTheClocks()
    {
        QFETCH(qint64, workstationAheadSeconds);
        QFETCH(bool, opens);
        Fixture f;
        f.db.setServerClockOffset(-5 * 3600); // the server's own clock is what counts, not the database host's
        // Read after the offset is set, so the workstation times are measured from the shifted
        // server clock.
        const QDateTime server = f.module->database().DataHoraServidor();
        f.module->setWorkstationClock([=] { return server.addSecs(workstationAheadSeconds); });
        // A QPointer turns null when its widget is destroyed, which is how the end of the test
        // sees that the screen was freed.
        QPointer<QWidget> shown;
        f.ui->onModal = [&](QWidget* window) {
            shown = window;
            return 1;
        };
        f.module->openScreen(true);
        QCOMPARE(f.ui->modalWindows,
                 opens ? QStringList{QStringLiteral("TF_IntegracaoPedidosRoteirizacao")} : QStringList());
        QCOMPARE(f.ui->texts(MessageKind::Warning), opens ? QStringList() : QStringList{clockWarning});
        // Modal screens are freed when the call ends, shown or not.
        QVERIFY(!shown);
        QVERIFY(!f.module->currentScreen());
    }

    void modelessOpeningSkipsTheClockCheckAndKeepsTheScreen()
    {
        Fixture f;
        // Years away from the server's time, so a clock check would surely warn; the empty list of
        // messages shows that none was made.
        f.module->setWorkstationClock([] { return QDateTime(QDate(2001, 1, 1), QTime(0, 0)); });
        f.module->openScreen(false);
        f.module->openScreen(false);
        QPointer<QWidget> second = f.module->currentScreen();
        QVERIFY(second && second->isVisible());
        QCOMPARE(second->windowTitle(), QStringLiteral("Integração Roteirização"));
        QVERIFY(f.ui->shown.isEmpty());
        second->close();
        // Closing a modeless screen does not destroy it. That happens when the module goes, as the
        // two lines below check.
        QVERIFY(second); // only hidden
        f.module.reset();
        QVERIFY(!second);
    }

    void unhandledErrorsGoToTheErrorWindowOnceAttached()
    {
        // Builds the module by hand because Fixture already calls DBSync, and the first half needs
        // a module without a connection.
        TestDatabase db;
        auto scripted = std::make_unique<ScriptedUi>();
        ScriptedUi* ui = scripted.get();
        Module module(std::move(scripted));
        // Before a database is attached the error comes up as a plain message; after DBSync the
        // same kind of error opens TF_Erro and keeps its text as the technical message.
        guarded([] { throw Error(QStringLiteral("antes do DBSync")); });
        QCOMPARE(ui->texts(MessageKind::Error), QStringList{QStringLiteral("antes do DBSync")});

        QSqlDatabase connection = db.connection();
        module.DBSync(&connection);
        guarded([] { throw Error(QStringLiteral("depois do DBSync")); });
        QCOMPARE(ui->modalWindows, QStringList{QStringLiteral("TF_Erro")});
        QCOMPARE(module.errorWindow().sMensagemTecnica(), QStringLiteral("depois do DBSync"));
    }
};

QTEST_MAIN(TestModule)
#include "tst_module.moc"
