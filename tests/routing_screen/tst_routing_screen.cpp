// The routing integration screen driven through its handlers, offscreen, with scripted dialogs:
// what the layout code changes, which list a search reloads, marking with a grid filter, colours,
// printing, and the CLI printing the same rows.

#include "routing_screen/core/column_filter_proxy.h"
#include "routing_screen/core/list_definitions.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_historico_execucoes.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "shell/core/run_journal.h"
#include "shell/core/unhandled.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace routing;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

// The same period is written out again as the text arguments of the CLI test, 01/11/2026 and
// 30/11/2026, so a change here has to be made there as well.
const QDate novemberFirst(2026, 11, 1);
const QDate novemberLast(2026, 11, 30);

// Member order matters: members are destroyed in reverse, so the screen goes first, then the
// scripted dialogs and the database it was built with, and the test database last.
struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    std::unique_ptr<TF_IntegracaoPedidosRoteirizacao> screen;

    // The layout code is written to company 10's parameter row whichever company is passed. With
    // company 11 or 12, the layout argument therefore has no bearing on what the screen finds for
    // that company.
    explicit Fixture(int company = 10, int layout = 3)
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/routing_screen/fixture.sql"));
        testDb.exec(
            QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = :l WHERE codigo_empresa = 10"),
            {{QStringLiteral("l"), layout}});
        // The screen's constructor is given no company, so the session's company has to be set
        // before the screen is built.
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(:c)"), {{QStringLiteral("c"), company}});
        screen = std::make_unique<TF_IntegracaoPedidosRoteirizacao>(db, ui);
        screen->show();
        // This has to follow show(), because showing the screen sets the period from the server
        // date and would overwrite November.
        screen->setPeriod(novemberFirst, novemberLast);
    }

    QToolButton* button(const char* name) const { return screen->findChild<QToolButton*>(QLatin1String(name)); }
    ListGrid* grid(const char* name) const { return screen->grid(QLatin1String(name)); }
    // isHidden() tells whether the button itself was hidden. isVisible() would also be false
    // whenever a parent or an inactive tab page is not on display.
    bool processarRetornoShown() const { return !button("B_ProcessarRetorno")->isHidden(); }
};

// The values are the sub-tab positions in pgPedidos(), and the CLI test also uses them as indexes
// into its array of lists. Their order must match both.
enum Tab { Pendentes, Inconsistentes, Enviados, Roteirizados };

// Reads the marks from the whole list, not from the grid's filtered view, and returns the order
// numbers in list order. A comparison with a fixed list thus also checks the sorting.
QList<qlonglong> markedOrders(const SelectableListModel& list)
{
    QList<qlonglong> ids;
    for (int row = 0; row < list.rowCount(); ++row) {
        if (list.isMarked(row))
            ids << list.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong();
    }
    return ids;
}

} // namespace

// Each test builds its own Fixture, so rows changed, lists opened or marks set in one test do not
// reach the next. A slot ending in _data only fills the table; Qt Test then runs the slot of the
// same name once per table row.
class TestRoutingScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void calendarsSpeakPortuguese_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("period start") << "edtDataInicial";
        QTest::newRow("clients load start") << "cxDtInicialCargaDados";
    }
    void calendarsSpeakPortuguese()
    {
        QFETCH(QString, edit);
        Fixture f;
        auto* date = f.screen->findChild<QDateEdit*>(edit);
        QVERIFY(date && date->calendarWidget());
        // Qt counts both months and weekdays from 1, with Monday as day 1, so these two lines ask
        // for December and for the short form of Monday.
        QCOMPARE(date->calendarWidget()->locale().monthName(12), QStringLiteral("dezembro"));
        QCOMPARE(date->calendarWidget()->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("seg."));
    }

    void layoutCodeShapesTheScreen_data()
    {
        QTest::addColumn<int>("company");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("returns"); // "&Processar Retorno" and "Roteirizados"
        QTest::addColumn<bool>("initialLoad");
        // One letter for each visible sub-tab, in tab order. It is compared only where initialLoad
        // is true; in the other rows the empty text is a filler.
        QTest::addColumn<QString>("subTabs"); // Produtos, Veículos, Clientes
        QTest::addColumn<QString>("gerar");
        QTest::newRow("1 generic") << 10 << 1 << "Integração Pedidos Roteirizador" << false << false << "PVC"
                                   << "&Gerar";
        QTest::newRow("2 Visilog") << 10 << 2 << "Integração Pedidos - Visilog" << true << false << ""
                                   << "&Gerar";
        QTest::newRow("3 PathFind") << 10 << 3 << "Integração Pedidos Pathfind" << true << true << "PVC"
                                    << "&Gerar";
        QTest::newRow("4 Ravex") << 10 << 4 << "Integração Pedidos Ravex 2.0" << true << true << "V"
                                 << "Enviar";
        QTest::newRow("5 Roadnet") << 10 << 5 << "Integração Pedidos Roadnet" << true << true << "PVC"
                                   << "&Gerar";
        QTest::newRow("other code") << 10 << 7 << "Integração Roteirização" << false << false << ""
                                    << "&Gerar";
        // Layout 3 goes to company 10 while the screen runs as company 11, so the expected result
        // is the same as for the unlisted code 7, not the one for layout 3.
        QTest::newRow("no parameter row") << 11 << 3 << "Integração Roteirização" << false << false << ""
                                          << "&Gerar";
    }
    void layoutCodeShapesTheScreen()
    {
        QFETCH(int, company);
        QFETCH(int, layout);
        QFETCH(QString, caption);
        QFETCH(bool, returns);
        QFETCH(bool, initialLoad);
        QFETCH(QString, subTabs);
        QFETCH(QString, gerar);
        Fixture f(company, layout);
        QCOMPARE(f.screen->windowTitle(), caption);
        QCOMPARE(f.processarRetornoShown(), returns);
        QCOMPARE(f.screen->pgPedidos()->isTabVisible(Roteirizados), returns);
        QCOMPARE(f.screen->pgPrincipal()->isTabVisible(1), initialLoad);
        QCOMPARE(f.button("B_Gerar")->text(), gerar);
        // The vehicle button follows the main one: where that reads "Enviar" (layout 4) this does
        // too, and for the other layouts it reads "Gerar Carga".
        QCOMPARE(f.button("btnCargaVeiculos")->text(), gerar == "Enviar" ? QStringLiteral("Enviar") : "Gerar Carga");
        if (initialLoad) {
            // Builds the letters of the visible sub-tabs. A hidden tab adds a null character,
            // which is stripped before the comparison: for layout 4 the loop yields null, V, null,
            // and "V" remains.
            QString shown;
            for (int tab = 0; tab < 3; ++tab)
                shown += f.screen->pgCargaInicial()->isTabVisible(tab) ? QString("PVC").at(tab) : QChar();
            QCOMPARE(shown.remove(QChar()), subTabs);
        }
        // Whatever the layout hides, the screen must start on the first page and its pending
        // sub-tab.
        QCOMPARE(f.screen->pgPrincipal()->currentIndex(), 0);
        QCOMPARE(f.screen->pgPedidos()->currentIndex(), int(Pendentes));
        QVERIFY(!f.screen->isProgressVisible());
        // Showing opens no list.
        QVERIFY(!f.screen->qryProdutos().isOpen());
        QVERIFY(!f.screen->qryVeiculos().isOpen());
        QVERIFY(!f.screen->Q_Pedidos().isOpen());
    }

    void ravexShowsTheRavexIdOfVehicles_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<bool>("shown");
        QTest::newRow("Ravex") << 4 << true;
        QTest::newRow("PathFind") << 3 << false;
    }
    void ravexShowsTheRavexIdOfVehicles()
    {
        QFETCH(int, layout);
        QFETCH(bool, shown);
        Fixture f(10, layout);
        // Selecting the page and then its second sub-tab is what opens the vehicle list; no search
        // is run here.
        f.screen->pgPrincipal()->setCurrentIndex(1);
        f.screen->pgCargaInicial()->setCurrentIndex(1);
        ListGrid* vehicles = f.grid("cxGridVeiculos");
        QVERIFY(f.screen->qryVeiculos().isOpen());
        // The column is looked up by field name, so the check does not depend on its position in
        // the grid.
        QCOMPARE(vehicles->isColumnHidden(vehicles->sourceColumn(QStringLiteral("ID_INTEGRACAO_RAVEX"))), !shown);
    }

    void roadnetHidesVehiclesOnEnteringTheInitialLoad()
    {
        Fixture f(10, 5);
        // Before the page is entered the vehicle sub-tab still counts as visible for layout 5. It
        // disappears only on the page change below, which is why the layout table expects "PVC"
        // for this layout.
        QVERIFY(f.screen->pgCargaInicial()->isTabVisible(1));
        f.screen->pgPrincipal()->setCurrentIndex(1);
        QVERIFY(!f.screen->pgCargaInicial()->isTabVisible(1));
        QVERIFY(f.screen->pgCargaInicial()->isTabVisible(0) && f.screen->pgCargaInicial()->isTabVisible(2));
        // With vehicles gone the products sub-tab is the active one, and entering the page opens
        // its list without a search.
        QVERIFY(f.screen->qryProdutos().isOpen());
        // Back on "Pedidos" the pending sub-tab is the active one.
        f.screen->pgPedidos()->setCurrentIndex(Enviados);
        f.screen->pgPrincipal()->setCurrentIndex(0);
        QCOMPARE(f.screen->pgPedidos()->currentIndex(), int(Pendentes));
    }

    void switchingCompanyKeepsTheCaption()
    {
        // Company 12 starts with the generic caption and no return button. Company 10 has the
        // fixture's default layout 3, so after the switch the button and tabs must follow that
        // layout while the caption stays as it was.
        Fixture f(12);
        QCOMPARE(f.screen->windowTitle(), QStringLiteral("Integração Pedidos Roteirizador"));
        QVERIFY(!f.processarRetornoShown());
        f.screen->selectCompany(10);
        QCOMPARE(f.screen->companyKey(), 10);
        QVERIFY(f.processarRetornoShown());
        QVERIFY(f.screen->pgPedidos()->isTabVisible(Roteirizados));
        QVERIFY(f.screen->pgPrincipal()->isTabVisible(1));
        for (int tab = 0; tab < 3; ++tab)
            QVERIFY(f.screen->pgCargaInicial()->isTabVisible(tab));
        QCOMPARE(f.screen->windowTitle(), QStringLiteral("Integração Pedidos Roteirizador"));
    }

    void showingSetsThePeriodsFromTheServerDate()
    {
        Fixture f;
        const QDate today = f.db.DataHoraServidor().date();
        // The Fixture has replaced the period with November, so the screen is hidden and shown
        // again to make it compute the default dates anew.
        f.screen->hide();
        f.screen->show();
        // The defaults reach 30 days back for the orders and 360 days back for the initial load,
        // counted from the database server's date and not from this machine's clock.
        QCOMPARE(f.screen->dataInicial(), today.addDays(-30));
        QCOMPARE(f.screen->dataFinal(), today);
        QCOMPARE(f.screen->dataInicialCarga(), today.addDays(-360));
        QVERIFY(!f.screen->Q_Pedidos().isOpen()); // lists open on the first search
    }

    void searchReloadsOnlyTheActiveSubTab()
    {
        Fixture f;
        f.screen->B_LocalizarClick();
        QCOMPARE(f.screen->Q_Pedidos().rowCount(), 7);
        QVERIFY(!f.screen->Q_PedidosEnviados().isOpen());
        // The routed list is the exception: a search on the pending sub-tab opens it too.
        QVERIFY(f.screen->qryRetorno().isOpen());

        // Reopening order 1001 directly in the database takes it out of the pending orders without
        // the screen knowing. The pending count then shows when that list is really read again: it
        // stays at 7 during the search on "Enviados" and drops to 6 only after a search on
        // "Pendentes".
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.pedido SET fechado = 0 WHERE sequencial_pedido = 1001"));
        f.screen->pgPedidos()->setCurrentIndex(Enviados);
        f.screen->B_LocalizarClick();
        QCOMPARE(f.screen->Q_PedidosEnviados().rowCount(), 3);
        QCOMPARE(f.screen->Q_Pedidos().rowCount(), 7); // not reloaded

        f.screen->pgPedidos()->setCurrentIndex(Roteirizados);
        f.screen->B_LocalizarClick();
        QVERIFY(!f.screen->Q_PedidosInconsistente().isOpen());
        f.screen->pgPedidos()->setCurrentIndex(Pendentes);
        f.screen->B_LocalizarClick();
        QCOMPARE(f.screen->Q_Pedidos().rowCount(), 6);
    }

    void databaseErrorOfASearchReachesTheErrorHandler()
    {
        Fixture f;
        QStringList unhandled;
        // The handler collects the texts, so the test can require exactly one report for the
        // failed search.
        setUnhandledErrorHandler([&](const QString& text) { unhandled << text; });
        // A weighed item without any weight makes the quantity a division by zero.
        f.testDb.exec(QStringLiteral("INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_produto, "
                                     "quantidade, valor_unitario) VALUES (1001, 3, 2, 1)"));
        f.button("B_Localizar")->click();
        // The handler holds a reference to the local list, so it is removed before the checks: a
        // failing check returns from the function at once and would leave the handler pointing at
        // a list that no longer exists.
        setUnhandledErrorHandler({});
        QCOMPARE(unhandled.size(), 1);
        QVERIFY2(unhandled.first().contains(QStringLiteral("division by zero")), qPrintable(unhandled.first()));
        // A search that fails must leave the list closed, not open and empty.
        QVERIFY(!f.screen->Q_Pedidos().isOpen());
    }

    void initialLoadSearchReloadsTheClientsOnly()
    {
        Fixture f;
        // The initial load has its own period, separate from the one the Fixture sets for the
        // orders. Without this line it would start 360 days before the server's date.
        f.screen->setInitialLoadPeriod(novemberFirst, novemberLast);
        f.screen->pgPrincipal()->setCurrentIndex(1);
        f.screen->B_LocalizarClick();
        // Client 100 has one delivery place (its own address is not listed); 101 and 104 their own.
        QCOMPARE(f.screen->Q_CargaIinicialCliente().rowCount(), 3);
        // Unlike a search on the orders page, this one must not open the routed list either.
        QVERIFY(!f.screen->qryRetorno().isOpen());
        QVERIFY(!f.screen->Q_Pedidos().isOpen());
    }

    void markingFollowsTheGridFilterAndKeyListsTheList()
    {
        Fixture f;
        f.screen->B_LocalizarClick();
        SelectableListModel& pending = f.screen->Q_Pedidos();
        // 1 marks and 0 unmarks, in both cases only the rows the grid's filter lets through. No
        // filter is set yet, so all 7 are marked.
        f.screen->MarcaPendentes(1);
        QCOMPARE(pending.markedCount(), 7);
        ListGrid* grid = f.grid("cxGridPendentesDBTV");
        // Filters are keyed by the column of the underlying list, hence sourceColumn(). The list
        // itself keeps its 7 rows; only the grid's model shrinks to the single order in Curitiba.
        grid->filter()->setColumnFilter(grid->sourceColumn(QStringLiteral("CIDADE")), QStringLiteral("Curitiba"));
        QCOMPARE(grid->model()->rowCount(), 1);
        // Inverting touches just the visible order, which was marked, so 7 marks become 6 and that
        // order is the one absent from the expected numbers.
        f.screen->InvertePendentes();
        QCOMPARE(markedOrders(pending), (QList<qlonglong>{1001, 1002, 1003, 1014, 1016, 1018}));
        // The key list is built from the marks of the whole list, so the six orders hidden by the
        // filter still count.
        QCOMPARE(routing_lists::ClausulaPedidosSelecionados(f.db, pending), 6);
        // The one visible order is already unmarked, so unmarking changes nothing and the six
        // hidden marks survive.
        f.screen->MarcaPendentes(0);
        QCOMPARE(pending.markedCount(), 6);
        // A new search resets every mark.
        f.screen->B_LocalizarClick();
        QCOMPARE(pending.markedCount(), 0);
    }

    void reattachingClosesTheLists()
    {
        Fixture f;
        f.screen->B_LocalizarClick();
        f.screen->MarcaPendentes(1);
        QVERIFY(f.screen->Q_Pedidos().isOpen());
        // Attaching the very same connection again is enough to close the lists, dropping their
        // rows and the marks with them.
        f.db.attach(f.testDb.connection());
        QVERIFY(!f.screen->Q_Pedidos().isOpen());
        QCOMPARE(f.screen->Q_Pedidos().rowCount(), 0);
        QVERIFY(!f.screen->qryRetorno().isOpen());
    }

    void sentListMarksAndColours()
    {
        Fixture f;
        f.screen->pgPedidos()->setCurrentIndex(Enviados);
        f.screen->B_LocalizarClick();
        SelectableListModel& sent = f.screen->Q_PedidosEnviados();
        // Nothing is marked after a search, so inverting marks all three rows.
        f.screen->InverteEnviados();
        QCOMPARE(sent.markedCount(), 3);
        QCOMPARE(sent.value(0, QStringLiteral("SEQUENCIAL_PEDIDO")).toInt(), 1007);
        QCOMPARE(sent.index(0, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0)); // cancelled
        // The sent list gives an explicit black for ordinary rows, while the pending list checked
        // below gives no colour at all and leaves the choice to the grid.
        QCOMPARE(sent.index(1, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
        QCOMPARE(sent.index(2, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0)); // rejected
        f.screen->pgPedidos()->setCurrentIndex(Pendentes);
        f.screen->B_LocalizarClick();
        QVERIFY(!f.screen->Q_Pedidos().index(0, 3).data(Qt::ForegroundRole).isValid());
    }

    void initialLoadMarkingWithProgress_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("marked");
        // Modes 1 and 2 both end with one mark because the filtered row starts unmarked; mode 0
        // leaves it unmarked.
        QTest::newRow("select the filtered rows") << 1 << 1;
        QTest::newRow("invert the filtered rows") << 2 << 1;
        QTest::newRow("deselect") << 0 << 0;
    }
    void initialLoadMarkingWithProgress()
    {
        QFETCH(int, mode);
        QFETCH(int, marked);
        Fixture f;
        // The rows must exist before the page is entered, since entering it loads the products.
        // Group code 10 occurs in both families, so marking by group code alone would also hit the
        // first row and the count would be 2 instead of 1.
        f.testDb.exec(
            QStringLiteral("INSERT INTO valto_mat.familia (codigo_familia, descricao, ativo) VALUES (1, 'Massas', 1), "
                           "(2, 'Queijos', 1);"
                           "INSERT INTO valto_mat.grupo (codigo_familia, codigo_grupo, descricao, ativo) VALUES "
                           "(1, 10, 'Biscoitos', 1), (1, 11, 'Macarrão', 1), (2, 10, 'Minas', 1);"));
        f.screen->pgPrincipal()->setCurrentIndex(1);
        ListGrid* grid = f.grid("cxGridProdutos");
        QCOMPARE(f.screen->qryProdutos().rowCount(), 3);
        grid->filter()->setColumnFilter(grid->sourceColumn(QStringLiteral("FAMILIA")), QStringLiteral("Queijos"));
        f.screen->AtualizaSelecaoCarga(grid, mode, 1);
        QCOMPARE(f.screen->qryProdutos().markedCount(), marked);
        if (marked)
            QVERIFY(f.screen->qryProdutos().isMarked(2)); // family 2, group 10 (not family 1, group 10)
        // The progress display must be gone when the call returns, and marking must not have
        // raised a dialog.
        QVERIFY(!f.screen->isProgressVisible());
        QVERIFY(f.ui.shown.isEmpty());
    }

    void printingTheInconsistentList()
    {
        Fixture f;
        // No inconsistent list has been opened yet, so the click must end in the message and
        // create no preview window.
        f.screen->SpeedButton3Click();
        QCOMPARE(f.ui.texts(MessageKind::Information),
                 QStringList{QStringLiteral("ATENÇÃO! Não existem dados inconsistentes visíveis para a impressão")});
        QVERIFY(!f.screen->findChild<QPrintPreviewDialog*>());

        f.screen->pgPedidos()->setCurrentIndex(Inconsistentes);
        f.screen->B_LocalizarClick();
        f.screen->SpeedButton3Click();
        // The preview is a child of the screen and is still visible after the click handler has
        // returned, so it can be found and closed here without a scripted dialog.
        auto* preview = f.screen->findChild<QPrintPreviewDialog*>();
        QVERIFY(preview && preview->isVisible());
        preview->close();

        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("inconsistentes.pdf")));
        // The page setup is a separate step that has to precede printing; the landscape check
        // below depends on it.
        TF_IntegracaoPedidosRoteirizacao::preparePrinter(printer);
        f.screen->printInconsistent(printer);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
        // A rough check that pages were really written: the PDF must exceed 1000 bytes. The size
        // of a missing file is 0, so that case fails too.
        QVERIFY(QFileInfo(printer.outputFileName()).size() > 1000);
    }

    void spreadsheetButtonIgnoresAnEmptyList()
    {
        Fixture f;
        // No search has run yet, so the list is closed and the click must not get as far as the
        // file dialog.
        f.button("btnExcelPendentes")->click();
        QVERIFY(f.ui.fileDialogTitles.isEmpty());
        f.screen->B_LocalizarClick();
        f.button("btnExcelPendentes")->click();
        QCOMPARE(f.ui.fileDialogTitles, QStringList{QStringLiteral("Exportar dados do grid")});
    }

    void cliPrintsTheRowsTheScreenShows_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("list");
        QTest::newRow("pending") << int(Pendentes) << "pending";
        QTest::newRow("inconsistent") << int(Inconsistentes) << "inconsistent";
        QTest::newRow("sent") << int(Enviados) << "sent";
        QTest::newRow("routed") << int(Roteirizados) << "routed";
    }
    void cliPrintsTheRowsTheScreenShows()
    {
        QFETCH(int, tab);
        QFETCH(QString, list);
        Fixture f;
        f.screen->pgPedidos()->setCurrentIndex(tab);
        f.screen->B_LocalizarClick();
        // Indexed by the tab number, so the entries must stay in the order of the Tab enum. Each
        // model is paired with its definition because toCsv() needs both to write the text the CLI
        // is expected to print.
        const std::pair<RecordListModel*, ListDefinition> shown[] = {
            {&f.screen->Q_Pedidos(), lists::pending()},
            {&f.screen->Q_PedidosInconsistente(), lists::inconsistent()},
            {&f.screen->Q_PedidosEnviados(), lists::sent()},
            {&f.screen->qryRetorno(), lists::routed()}};
        const QString expected = toCsv(*shown[tab].first, shown[tab].second);

        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The CLI is a separate process with its own connection. PGDATABASE points it at this
        // test's database, while the other connection settings come from the inherited
        // environment.
        env.insert(QStringLiteral("PGDATABASE"), f.testDb.name());
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(ROUTING_BINARY_DIR "/bin/routing"),
                  {QStringLiteral("--company"),
                   QStringLiteral("10"),
                   QStringLiteral("orders"),
                   list,
                   QStringLiteral("--from"),
                   QStringLiteral("01/11/2026"),
                   QStringLiteral("--to"),
                   QStringLiteral("30/11/2026")});
        // This fails both when the program cannot be started and when it runs for more than 30
        // seconds.
        QVERIFY(cli.waitForFinished(30000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()), expected);
    }

    // "Histórico" lists the company's runs of the last days, newest first, and its filter narrows them.
    void historyWindowListsTheCompanysRuns()
    {
        Fixture f;
        // Two runs for company 10 and one for company 11, journalled in this order. The window
        // must leave out company 11's run and list the later file import before the dispatch.
        for (const auto& [company, operation] : {std::pair{10, run_operation::dispatch},
                                                 std::pair{10, run_operation::fileImport},
                                                 std::pair{11, run_operation::dispatch}}) {
            RunJournal journal(f.db, &f.ui);
            journal.begin(company, operation);
            journal.end();
        }
        QStringList listed;
        QStringList filtered;
        // Called with the window when the screen opens it modally, so it has to be set before the
        // button is clicked. It reads the rows, applies the filter and reads them again while the
        // window is there, then returns 0 as the result.
        f.ui.onModal = [&](QWidget* window) {
            auto* history = qobject_cast<TF_HistoricoExecucoes*>(window);
            // Takes the row count from the grid's model but the values from the list behind it,
            // which fits only while the grid neither filters nor reorders its rows.
            const auto operations = [history] {
                QStringList shown;
                for (int row = 0; row < history->grid()->model()->rowCount(); ++row)
                    shown << history->grid()->list()->value(row, QStringLiteral("OPERACAO")).toString();
                return shown;
            };
            // Has to be read before the search below, which refills the same grid.
            listed = operations();
            history->operacao()->setCurrentIndex(history->operacao()->findText(run_operation::dispatch));
            history->findChild<QPushButton*>(QStringLiteral("B_Localizar"))->click();
            filtered = operations();
            return 0;
        };
        f.button("B_Historico")->click();
        // Also proves that the callback ran for the expected window and that no other modal window
        // was opened.
        QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_HistoricoExecucoes")});
        QCOMPARE(listed, (QStringList{run_operation::fileImport, run_operation::dispatch}));
        QCOMPARE(filtered, QStringList{run_operation::dispatch});
    }
};

QTEST_MAIN(TestRoutingScreen)
#include "tst_routing_screen.moc"
