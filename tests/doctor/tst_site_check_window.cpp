// The screen's "Diagnóstico": the site check of the screen's company on the host's session, its lines in a
// window that copies them, and the session's company as it was before.

#include "demo_site.h"
#include "doctor/widgets/site_check_window.h"
#include "support/scripted_ui.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace routing;
using namespace routing::test;

// Opens the site check on a demo site and reads the window from inside its modal call, through the
// handler of ScriptedUi. The session starts on company 1 while the check is asked for company 3,
// so a company left switched afterwards would show. The handler keeps the text and the summary in
// local variables, which are compared once the call has returned.
class TestSiteCheckWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheCompanysCheckAndCopiesIt()
    {
        DemoSite site;
        // Causes one known error, which the summary must count as 1.
        site.db.setServerClockOffset(600);
        Database db;
        db.attach(site.db.connection());
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(1)"));
        ScriptedUi ui;
        QString shown;
        QString summary;
        // Must be set before showSiteCheck, which runs it; the widgets are found by object name,
        // so renaming one breaks the test.
        ui.onModal = [&](QWidget* window) {
            shown = window->findChild<QPlainTextEdit*>(QStringLiteral("memoDiagnostico"))->toPlainText();
            summary = window->findChild<QLabel*>(QStringLiteral("lblResumo"))->text();
            window->findChild<QPushButton*>(QStringLiteral("B_Copiar"))->click();
            return 0;
        };
        showSiteCheck(db, ui, 3, nullptr);
        QCOMPARE(ui.modalWindows, QStringList{QStringLiteral("SiteCheckWindow")});
        QVERIFY2(shown.contains(QStringLiteral("OK    Empresa 3: pasta de exportação: ")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("Empresa 2")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("ERRO  Relógio: o relógio do servidor está ")), qPrintable(shown));
        QVERIFY2(summary.contains(QStringLiteral(" 1 com erro, 0 com aviso.")), qPrintable(summary));
        QCOMPARE(ui.clipboard, shown);
        QCOMPARE(db.EmpresaAtual(), 1);
        db.detach();
    }
};

// Widgets need a QApplication, which the guiless main of the CLI tests does not create.
QTEST_MAIN(TestSiteCheckWindow)
#include "tst_site_check_window.moc"
