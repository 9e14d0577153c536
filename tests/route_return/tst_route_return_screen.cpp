// "&Processar Retorno" and the "Roteirizados" tab on the routing screen, offscreen: the flow per layout,
// the importer windows (shown only with inconsistencies, their analysis and export), the details
// window, the stored file and the undo.

#include "route_return/core/return_import.h"
#include "route_return/core/routed_loads.h"
#include "route_return/widgets/route_return_actions.h"
#include "route_return/widgets/tf_importacao_rotas.h"
#include "route_return/widgets/tf_roteirizados_detalhes.h"
#include "route_return_support.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "shell/core/unhandled.h"
#include "support/scoped_settings.h"
#include "support/scripted_ui.h"
#include "support/sim_runner.h"
#include "support/test_database.h"
#include "support/workbook_reader.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace routing;
using routing::test::cleanFile;
using routing::test::Fixture;
using routing::test::rejectedFile;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;
using Screen = TF_IntegracaoPedidosRoteirizacao;

namespace {

// Copies one field of each row as displayed text, in row order. Copies are needed because a
// window's lists are read while it is open and compared after it has gone.
QStringList column(const RecordListModel& list, const QString& field)
{
    QStringList values;
    for (int row = 0; row < list.rowCount(); ++row)
        values << list.data(list.index(row, list.fieldIndex(field)), Qt::DisplayRole).toString();
    return values;
}

// The captions in the model's order, without the hidden columns, so a column shown for one layout
// only makes a difference here.
QStringList visibleCaptions(const ListGrid& grid)
{
    QStringList captions;
    for (int section = 0; section < grid.model()->columnCount(); ++section) {
        if (!grid.isColumnHidden(section))
            captions << grid.model()->headerData(section, Qt::Horizontal).toString();
    }
    return captions;
}

} // namespace

// Each test queues the answers and file names in the fixture's scripted ui before it presses a
// button. A modal window is handed to onModal instead of waiting for a user; the callback reads or
// clicks in it and copies what it finds to locals. The checks come after the click returns, when
// the window may no longer exist.
class TestRouteReturnScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void layoutsWithoutAFileImport_data();
    void layoutsWithoutAFileImport();
    void noCompanySelected();
    void dialogCancelled();
    void cleanImportIsListed();
    void rejectedImportShowsItsWindow();
    void pathFindWindowAndLayoutChoice();
    void importFailureReleasesTheWindow();
    void details_data();
    void details();
    void storedFileOpensFromAPrivateTemporaryFolder();
    void undo_data();
    void undo();
    void undoFailureReachesTheErrorWindow();
    void cliImportsTheSameRows();
    void visilog_data();
    void visilog();
};

// Neither layout imports a file, but they differ in what follows the question: layout 1 says
// nothing, layout 4 that the function is not available.
void TestRouteReturnScreen::layoutsWithoutAFileImport_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QStringList>("information");
    QTest::newRow("generic planner: the question, then nothing") << 1 << QStringList{};
    QTest::newRow("Ravex") << 4 << QStringList{notAvailableMessage(QStringLiteral("Processar Retorno"))};
}

void TestRouteReturnScreen::layoutsWithoutAFileImport()
{
    QFETCH(int, layout);
    QFETCH(QStringList, information);
    Fixture f(layout);
    // The generic layout shows no button for it (a hidden tool-bar button cannot be pressed); the
    // handler itself still answers as the layout says.
    f.ui.confirmAnswers << true;
    f.actions.processarRetorno(*f.screen);
    // The question comes before the layout is acted on, so both rows expect it.
    QCOMPARE(f.ui.texts(MessageKind::Confirmation), QStringList{RouteReturnActions::question});
    QCOMPARE(f.ui.texts(MessageKind::Information), information);
    // No dialog opened means that no file was asked for, whatever the answer to the question.
    QVERIFY(f.ui.fileDialogTitles.isEmpty());
}

void TestRouteReturnScreen::noCompanySelected()
{
    // A company whose code is 0 is no company to import for.
    Fixture f(
        5,
        0,
        QStringLiteral("INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (0, 'Nenhuma'); "
                       "INSERT INTO valto_ven.parametros (codigo_empresa, layout_exportacao_dados) VALUES (0, 5)"));
    // Checks the setup itself: if the screen had another company selected, the message below would
    // be tested for the wrong reason.
    QCOMPARE(f.screen->companyKey(), 0);
    f.processarRetorno(f.write(cleanFile));
    QCOMPARE(f.ui.texts(MessageKind::Information), QStringList{RouteReturnActions::noCompany});
    // The company is checked before the file dialog, so the file queued above is left unused.
    QVERIFY(f.ui.fileDialogTitles.isEmpty());
    QCOMPARE(f.returns(), 0);
}

void TestRouteReturnScreen::dialogCancelled()
{
    Fixture f;
    // An empty file name stands for a dialog closed without a choice.
    f.processarRetorno({});
    QCOMPARE(f.ui.fileDialogFilters, QStringList{RouteReturnActions::fileFilter});
    QVERIFY(f.ui.modalWindows.isEmpty());
    // The one message shown is the question; cancelling adds neither an error nor an information.
    QCOMPARE(f.ui.shown.size(), 1);
    QCOMPARE(f.returns(), 0);
    // Answering No ends before the dialog.
    f.processarRetorno({}, false);
    // The list of dialogs goes on growing through the test, so a size still at 1 means that the
    // second call opened none.
    QCOMPARE(f.ui.fileDialogFilters.size(), 1);
}

void TestRouteReturnScreen::cleanImportIsListed()
{
    Fixture f;
    // With no return listed there is no file to view. The same check after the import shows that
    // the button follows the selected row.
    QVERIFY(!f.button(QStringLiteral("btnVisualizarArq"))->isEnabled());
    f.processarRetorno(f.write(cleanFile));
    QCOMPARE(f.ui.texts(MessageKind::Information), QStringList{route_return::importedMessage});
    // The importer window is for inconsistencies, so a clean file must not open it.
    QVERIFY(f.ui.modalWindows.isEmpty());
    // The list is refreshed by the import itself and the new return is selected, with no click on
    // "&Localizar".
    QCOMPARE(f.screen->qryRetorno().rowCount(), 1);
    QVERIFY(f.screen->selectedReturn() > 0);
    QVERIFY(f.button(QStringLiteral("btnVisualizarArq"))->isEnabled());
    // The window went with the import.
    QVERIFY(!f.screen->findChild<TF_ImportacaoRotas*>());
}

// Drives the importer window from inside onModal: read the inconsistencies, export them, then
// analyse the file again. The import is refused as a whole, so nothing may be stored or listed at
// the end.
void TestRouteReturnScreen::rejectedImportShowsItsWindow()
{
    Fixture f;
    QStringList listed;
    QStringList analysed;
    QString caption;
    f.ui.fileNames << f.write(rejectedFile);
    const QString workbook = f.dir.filePath(QStringLiteral("inconsistencias.xlsx"));
    // Runs within the click on B_ProcessarRetorno further down and must be set before it. The
    // captured locals outlive that click.
    f.ui.onModal = [&](QWidget* window) {
        auto* importer = qobject_cast<TF_ImportacaoRoadnetRotas*>(window);
        caption = window->windowTitle();
        listed = column(importer->inconsistencias(), QStringLiteral("DESCRICAO_INCONSISTENCIA"));
        // Queued only now, after the import has taken its own name from the same queue, so the
        // export's dialog gets the workbook.
        f.ui.fileNames << workbook;
        importer->findChild<QToolButton*>(QStringLiteral("btnExportarExcel"))->click();
        importer->findChild<QToolButton*>(QStringLiteral("btnAnalisar"))->click();
        // The analysis has a row for each order of the file, accepted ones too: two rows here
        // against the single one in the inconsistencies.
        analysed = column(importer->analise(), QStringLiteral("RESULTADO"));
        return 0;
    };
    f.ui.confirmAnswers << true;
    f.screen->findChild<QToolButton*>(QStringLiteral("B_ProcessarRetorno"))->click();
    QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_ImportacaoRoadnetRotas")});
    QCOMPARE(caption, QStringLiteral("Importação Roadnet Inconsistências"));
    QCOMPARE(listed, QStringList{QStringLiteral("O pedido está cancelado ou reprovado.")});
    QCOMPARE(analysed,
             (QStringList{QStringLiteral("Aceito"), QStringLiteral("O pedido está cancelado ou reprovado.")}));
    // Rows and cells of the first sheet are joined into one flat list below, so positions 0 to 2
    // are the captions and position 3 is the first cell of the first row, order 3007.
    const QJsonArray rows = test::readWorkbook(workbook)[QStringLiteral("sheets")][0][QStringLiteral("rows")].toArray();
    QStringList cells;
    for (const QJsonValue& row : rows) {
        for (const QJsonValue& cell : row.toArray())
            cells << cell[QStringLiteral("value")].toVariant().toString();
    }
    QCOMPARE(
        cells.mid(0, 4),
        (QStringList{
            QStringLiteral("Pedido"), QStringLiteral("Placa"), QStringLiteral("Mensagem"), QStringLiteral("3007")}));
    QCOMPARE(f.ui.texts(MessageKind::Error), QStringList{route_return::rejectedMessage});
    // The analysis accepted 3001, yet it is not stored: one inconsistency keeps the whole file
    // out.
    QCOMPARE(f.returns(), 0);
    QCOMPARE(f.screen->qryRetorno().rowCount(), 0);
}

void TestRouteReturnScreen::pathFindWindowAndLayoutChoice()
{
    Fixture f(3);
    f.db.run(
        QStringLiteral("UPDATE valto_ven.parametros SET utiliza_monitoramento_viagem = 1, layout_integracao = 'P', "
                       "id_tipo_despesa_pedagio = NULL"));
    // Selected again because the parameters were changed after the fixture had opened the screen.
    f.screen->selectCompany(30);
    // Read in the monitoring layout, the line names order 3007 (cancelled); in the plain one, order 1.
    const QString header =
        QString(QStringLiteral("HEADER ABC-1234").leftJustified(24, QLatin1Char(' ')) + QStringLiteral("1"))
            .leftJustified(75, QLatin1Char(' ')) +
        QStringLiteral("10      0      ");
    // Fields go by position. The first two parts are padded to 34 and 36 characters, so 3007
    // starts at column 71. The plate starts at column 35 and the lone 1 falls on column 44, where
    // the plain layout has its order number, as the lines in cliImportsTheSameRows show. One line
    // thus gives a different order in each layout.
    const QString detail = QStringLiteral("C1       R-1").leftJustified(34, QLatin1Char(' ')) +
                           QStringLiteral("ABC-1234 1").leftJustified(36, QLatin1Char(' ')) + QStringLiteral("3007");
    QString caption;
    // Starts at a value the window does not give, so a callback that never ran cannot pass for a
    // toll type of 0.
    double toll = -1;
    QStringList listed;
    f.ui.onModal = [&](QWidget* window) {
        auto* importer = qobject_cast<TF_ImportacaoPathFindRotas*>(window);
        caption = window->windowTitle();
        toll = importer->idTipoDespesaPedagio();
        listed = column(importer->inconsistencias(), QStringLiteral("DESCRICAO_INCONSISTENCIA"));
        return 0;
    };
    f.processarRetorno(f.write({header, detail}));
    QCOMPARE(caption, QStringLiteral("Importação Pathfind Inconsistências"));
    // The parameter was set to NULL above, and the window gives it as 0.
    QCOMPARE(toll, 0.0);
    // This message belongs to 3007, which proves that the monitoring layout was chosen.
    QCOMPARE(listed, QStringList{QStringLiteral("O pedido está cancelado ou reprovado.")});
}

// An import that ends in an error, not in a list of inconsistencies, must still free its window
// and report the error once.
void TestRouteReturnScreen::importFailureReleasesTheWindow()
{
    Fixture f;
    QStringList unhandled;
    // The handler is global and refers to a local list, so it has to be cleared before this
    // function ends.
    setUnhandledErrorHandler([&](const QString& text) { unhandled << text; });
    // The name is in the fixture's folder but was never written, so opening the file fails.
    f.processarRetorno(f.dir.filePath(QStringLiteral("missing.txt")));
    setUnhandledErrorHandler({});
    QCOMPARE(unhandled.size(), 1);
    QVERIFY(unhandled.first().startsWith(QStringLiteral("Não foi possível abrir o arquivo")));
    // The importer is a child of the screen while it exists; one left behind after the failure
    // would be found here.
    QVERIFY(!f.screen->findChild<TF_ImportacaoRotas*>());
}

// The captions differ only by "ID Ravex", which layout 4 shows and layout 5 hides.
void TestRouteReturnScreen::details_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QStringList>("manifestCaptions");
    QTest::newRow("Roadnet") << 5
                             << QStringList{"Romaneio", "Data Saída", "Hora Saída", "Placa", "Modelo", "Proprietário"};
    QTest::newRow("Ravex")
        << 4 << QStringList{"Romaneio", "ID Ravex", "Data Saída", "Hora Saída", "Placa", "Modelo", "Proprietário"};
}

void TestRouteReturnScreen::details()
{
    QFETCH(int, layout);
    QFETCH(QStringList, manifestCaptions);
    // The file is imported with the fixture's default layout. The layout under test is set only
    // afterwards, because layout 4 has no file import.
    Fixture f;
    f.button(QStringLiteral("btnDetalhesRota"))->click();
    QVERIFY(f.ui.modalWindows.isEmpty()); // no return listed: no window without a row
    f.processarRetorno(f.write(cleanFile));
    // Moved afterwards to another manifest: the details follow the order.
    f.db.run(QStringLiteral("INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa) VALUES (950, 30)"));
    // Manifest 950 was inserted with no vehicle and without a link to the return, so it can reach
    // the details only through order 3002.
    f.db.run(QStringLiteral("UPDATE valto_ven.pedido SET sequencial_romaneio = 950 WHERE sequencial_pedido = 3002"));
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = :l"),
             {{QStringLiteral("l"), layout}});
    // Lets the screen take up the layout just changed in the database.
    f.screen->selectCompany(30);
    QStringList manifests;
    QStringList orders;
    QStringList captions;
    QString title;
    QSize picture;
    f.ui.onModal = [&](QWidget* window) {
        auto* details = qobject_cast<TF_RoteirizadosDetalhes*>(window);
        // Called before the label, the lists and the picture are read.
        details->FormShow();
        title = details->findChild<QLabel*>(QStringLiteral("lblRetorno"))->text();
        manifests = column(details->qryRomaneios(), QStringLiteral("NUMERO_PLACA"));
        orders = column(details->qryPedidos(), QStringLiteral("SEQUENCIAL_ROMANEIO"));
        captions = visibleCaptions(*details->findChild<ListGrid*>(QStringLiteral("cxGridRomaneios")));
        picture = details->routePicture()->pixmap().size();
        return 0;
    };
    f.button(QStringLiteral("btnDetalhesRota"))->click();
    QCOMPARE(f.ui.modalWindows, QStringList{QStringLiteral("TF_RoteirizadosDetalhes")});
    QCOMPARE(title, QStringLiteral("Retorno: %1").arg(f.screen->selectedReturn()));
    // Two manifests: the one still holding 3001, with its plate, and 950, whose plate is empty.
    // The manifest that 3002 left is no longer listed.
    QCOMPARE(manifests, (QStringList{QStringLiteral("ABC-1234"), QString()}));
    QCOMPARE(orders.last(), QStringLiteral("950"));
    QCOMPARE(captions, manifestCaptions);
    QCOMPARE(picture, QSize(600, 400)); // the first manifest's route, drawn beside its orders
}

void TestRouteReturnScreen::storedFileOpensFromAPrivateTemporaryFolder()
{
    Fixture f;
    f.processarRetorno(f.write(cleanFile));
    // Used in the stored name below, so the name expected for the saved file is tied to this
    // return.
    const qint64 key = f.screen->selectedReturn();
    // A stored name with folders in it is saved by its last part only.
    f.db.run(
        QStringLiteral("UPDATE valto_ven.retorno_roteirizador SET nome_arquivo = '../../..\\\\rotas-%1.txt'").arg(key));
    f.button(QStringLiteral("btnVisualizarArq"))->click();
    QCOMPARE(f.ui.openedDocuments.size(), 1);
    // The path handed over for opening. The file is expected to exist there still, since it is
    // read further down.
    const QString expected = f.ui.openedDocuments.first();
    const QFileInfo folder(QFileInfo(expected).absolutePath());
    // Both kinds of slash count as separators: the folders before rotas- are cut off and only the
    // last part is kept.
    QCOMPARE(QFileInfo(expected).fileName(), QStringLiteral("rotas-%1.txt").arg(key));
    // Not a name anyone could guess in the shared folder, nor a folder others may look into.
    QVERIFY2(folder.absoluteFilePath() != QFileInfo(QDir::tempPath()).absoluteFilePath(), qPrintable(expected));
    // The mask keeps the read and execute bits of group and others. The result must be empty, so
    // only the owner may list or enter the folder.
    QCOMPARE(folder.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QFile saved(expected);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), cleanFile.join(QStringLiteral("\r\n")).toLatin1());
    // The file lies outside the fixture's own folder, so the test removes it itself.
    saved.remove();
    // A name of ".." has no last part to use, so one is made from the key: 7 gives retorno_7.txt.
    QCOMPARE(route_return::safeFileName(QStringLiteral(".."), 7), QStringLiteral("retorno_7.txt"));
    // A return without a stored file: the button goes off and opens nothing.
    f.db.run(QStringLiteral("UPDATE valto_ven.retorno_roteirizador SET arquivo = NULL"));
    // The stored file was removed behind the screen's back; reading the list again is what updates
    // the button.
    f.screen->reopenRoutedLoads();
    QVERIFY(!f.button(QStringLiteral("btnVisualizarArq"))->isEnabled());
}

// The blocker is SQL run between the import and the undo. The listed column serves twice, as the
// rows on the screen and as the returns in the table, which must agree.
void TestRouteReturnScreen::undo_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QString>("blocker");
    QTest::addColumn<QStringList>("information");
    QTest::addColumn<int>("listed");
    QTest::newRow("undone") << 5 << QString() << QStringList{route_return::undoDone} << 0;
    // The manifests are marked as dispatched after the import, so the refusal comes from the
    // server and not from the layout.
    QTest::newRow("refused by the server")
        << 5 << QStringLiteral("UPDATE valto_ven.romaneio SET expedido = 1 WHERE id_retorno_roteirizador IS NOT NULL")
        << QStringList{route_return::undoRefused} << 1;
    // Nothing blocks this undo on the server; layout 4 alone refuses it, with a message of its
    // own.
    QTest::newRow("Ravex") << 4 << QString() << QStringList{route_return::undoRavexRefused} << 1;
}

void TestRouteReturnScreen::undo()
{
    QFETCH(int, layout);
    QFETCH(QString, blocker);
    QFETCH(QStringList, information);
    QFETCH(int, listed);
    Fixture f;
    f.processarRetorno(f.write(cleanFile));
    // Drops the import's messages, so the checks below see only those of the undo.
    f.ui.shown.clear();
    if (!blocker.isEmpty())
        f.db.run(blocker);
    // Changed after the import for the same reason as in details: the return has to be imported
    // with a layout that reads files.
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = :l"),
             {{QStringLiteral("l"), layout}});
    f.screen->selectCompany(30);
    f.ui.confirmAnswers << true;
    f.button(QStringLiteral("btnExcluirRota"))->click();
    QCOMPARE(f.ui.texts(MessageKind::Confirmation), QStringList{route_return::undoQuestion});
    QCOMPARE(f.ui.texts(MessageKind::Information), information);
    QCOMPARE(f.screen->qryRetorno().rowCount(), listed);
    // The table is counted as well as the grid, since a row could vanish from the screen and still
    // be stored.
    QCOMPARE(f.returns(), listed);
    // Only the refusal by the server is checked for a stored reason; the row for layout 4 also
    // keeps its return but is left out.
    if (listed && layout != 4) {
        // The reason opens in the memo's popup.
        QString reason;
        // Set here because the popup is the only window this test opens; the import and the undo
        // before it open none.
        f.ui.onModal = [&reason](QWidget* popup) {
            reason = popup->findChild<QPlainTextEdit*>()->toPlainText();
            return 0;
        };
        auto* grid = f.screen->findChild<ListGrid*>(QStringLiteral("cxGridRota"));
        // Emits the grid's signal in place of a mouse double-click, on the first row and on the
        // column found by its field name, so a change in column order does not matter.
        Q_EMIT grid->doubleClicked(grid->model()->index(0, grid->sourceColumn(QStringLiteral("INCONSISTENCIAS"))));
        QVERIFY2(reason.contains(QStringLiteral("já expedido")), qPrintable(reason));
        QCOMPARE(f.ui.modalWindows.last(), QStringLiteral("popupInconsistencias"));
        // The memo is read in its popup, not filtered by value; the other columns are.
        QVERIFY(!grid->offersFilter(grid->sourceColumn(QStringLiteral("INCONSISTENCIAS"))));
        QVERIFY(grid->offersFilter(grid->sourceColumn(QStringLiteral("DATA_IMPORTACAO"))));
    }
    // Once undone, the return's orders must be free again; 900 is left out of the count because it
    // is the fixture's own manifest.
    if (!listed) {
        QCOMPARE(
            f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido WHERE sequencial_romaneio IS NOT NULL "
                                      "AND sequencial_romaneio <> 900"))
                .toInt(),
            0);
    }
}

void TestRouteReturnScreen::undoFailureReachesTheErrorWindow()
{
    Fixture f;
    f.processarRetorno(f.write(cleanFile));
    f.ui.shown.clear();
    // Renaming the function makes the undo's call fail on the server. It is not renamed back, as
    // the database belongs to this fixture alone.
    f.db.run(QStringLiteral("ALTER FUNCTION valto_ven.pkg_romaneio_desfazer_roteirizados(bigint) RENAME TO fora"));
    QStringList unhandled;
    // Catches what would go to the error window. It is cleared again right after the click because
    // it refers to the local list.
    setUnhandledErrorHandler([&](const QString& text) { unhandled << text; });
    f.ui.confirmAnswers << true;
    f.button(QStringLiteral("btnExcluirRota"))->click();
    setUnhandledErrorHandler({});
    QCOMPARE(unhandled.size(), 1);
    // The server's message names the function it could not find, so the cause reaches the user.
    QVERIFY(unhandled.first().contains(QStringLiteral("pkg_romaneio_desfazer_roteirizados")));
    // A failure is neither a success nor a refusal, so neither of those two messages may appear.
    QVERIFY(f.ui.texts(MessageKind::Information).isEmpty());
    // The return is still listed and can be undone later.
    QCOMPARE(f.screen->qryRetorno().rowCount(), 1);
}

// The rows a PathFind import leaves (keys replaced by their rank), as the screen and the CLI leave them.
QStringList importedRows(Database& db)
{
    // One text line per row, marked R for the return, M for its manifests, P for orders and D for
    // expenses. rank() turns manifest numbers into M1, M2 and so on, so two databases compare
    // equal though their keys differ. concat_ws skips nulls, where || would make the whole line
    // null, and ORDER BY 1 fixes the order of the lines.
    Rows query = db.run(QStringLiteral(
        "WITH m AS (SELECT sequencial_romaneio, rank() OVER (ORDER BY sequencial_romaneio) AS n FROM "
        "valto_ven.romaneio "
        "            WHERE id_retorno_roteirizador IS NOT NULL) "
        "SELECT 'R ' || nome_arquivo || ' ' || situacao || ' ' || md5(arquivo) FROM valto_ven.retorno_roteirizador "
        "UNION ALL SELECT 'M' || m.n || ' ' || concat_ws(' ', r.codigo_veiculo, r.km_final, r.valor_pedagio, "
        "       r.polyline_roteirizador, r.tipo_transporte, r.frete, r.codigo_modalidade_frete, r.usuario_visto) "
        "  FROM valto_ven.romaneio r JOIN m USING (sequencial_romaneio) "
        "UNION ALL SELECT 'P' || p.sequencial_pedido || ' M' || m.n || ' ' || concat_ws(' ', p.ordem_carregamento, "
        "       p.usuario_inclusao_romaneio, rp.placa, rp.ordem_carregamento) "
        "  FROM valto_ven.pedido p JOIN m USING (sequencial_romaneio) "
        "  JOIN valto_ven.retorno_roteirizador_pedido rp ON rp.sequencial_pedido = p.sequencial_pedido "
        "UNION ALL SELECT 'D M' || m.n || ' ' || concat_ws(' ', l.codigo_equipamento, l.km_final, i.valor_despesa, "
        "       i.situacao_aprovacao) "
        "  FROM valto_fro.lancamento_despesa l JOIN m USING (sequencial_romaneio) "
        "  JOIN valto_fro.item_lancamento_despesa i ON i.sequencial_controle = l.sequencial_controle "
        "ORDER BY 1"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

// Imports the same file through the screen and through the CLI, each into a database of its own,
// and compares the rows left in both.
void TestRouteReturnScreen::cliImportsTheSameRows()
{
    // With a toll expense type set, the toll in the header leads to an expense, the D row of
    // importedRows.
    const QString setup = QStringLiteral("UPDATE valto_ven.parametros SET id_tipo_despesa_pedagio = 77");
    const QString header =
        QString(QStringLiteral("HEADER ABC-1234").leftJustified(24, QLatin1Char(' ')) + QStringLiteral("2"))
            .leftJustified(75, QLatin1Char(' ')) +
        QStringLiteral("42.5    12.30  ");
    // The details come in reverse, position 2 before position 1. Each is padded to 43 characters,
    // so the order number starts at column 44.
    const QStringList lines{
        header,
        QStringLiteral("DETAIL ABC1234  2").leftJustified(43, QLatin1Char(' ')) + QStringLiteral("3002"),
        QStringLiteral("DETAIL ABC1234  1").leftJustified(43, QLatin1Char(' ')) + QStringLiteral("3001"),
        QStringLiteral("POLY\u00B4_p~iF~ps|U")};
    Fixture screen(3, 30, setup);
    screen.processarRetorno(screen.write(lines));
    QCOMPARE(screen.ui.texts(MessageKind::Information), QStringList{route_return::importedMessage});

    // Made while the first fixture is still alive, since the rows of both are needed at the end.
    Fixture cli(3, 30, setup);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq takes the database name from this variable, which leads the child to the second
    // fixture's database and not to the screen's.
    env.insert(QStringLiteral("PGDATABASE"), cli.testDb.name());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ROUTING_BINARY_DIR "/bin/routing"),
                  {QStringLiteral("--company"), QStringLiteral("30"), QStringLiteral("import"), cli.write(lines)});
    // False when the child has not ended after 60 seconds, so a hanging import fails the test
    // instead of blocking it.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);

    const QStringList rows = importedRows(screen.db);
    // One return, one manifest, two orders and one toll expense. Without this count two empty
    // lists would compare equal below.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(importedRows(cli.db), rows);
}

// An empty windowRows means that no window may open, and analysed is then empty too. The messages
// carry their kind as a prefix, so an error cannot pass for an information with the same text.
void TestRouteReturnScreen::visilog_data()
{
    QTest::addColumn<QString>("routes");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("windowRows");
    QTest::addColumn<int>("returns");
    QTest::addColumn<QStringList>("analysed"); // "Analisar" pressed in the window afterwards
    const QString imported = QStringLiteral("information: ") + route_return::importedMessage;
    QTest::newRow("no active routes") << QStringLiteral("[]")
                                      << QStringList{QStringLiteral(
                                             "warning: Não foi Encontrada rotas Ativas nesse Período!")}
                                      << QStringList{} << 0 << QStringList{};
    QTest::newRow("routes imported")
        << QStringLiteral(
               R"([{"ROT_PLACA":"ABC-1234","ROT_LISTPED":[{"PED_DOC":3001,"PED_ROTA_SEQ":1,"PED_ROTA":7}]}])")
        << QStringList{imported} << QStringList{} << 1 << QStringList{};
    // An unknown plate does not stop the import: the return is stored and the success told, and
    // the window still opens to list the vehicle.
    QTest::newRow("an unknown plate is shown after the success")
        << QStringLiteral(R"([{"ROT_PLACA":"ZZZ-1","ROT_LISTPED":[{"PED_DOC":3001,"PED_ROTA_SEQ":1,"PED_ROTA":7}]}])")
        << QStringList{imported} << QStringList{QStringLiteral("Veículo não cadastrado.")} << 1
        << QStringList{QStringLiteral("Importado por esta importação no romaneio M.")};
    // Unlike a rejected file, which stores nothing, a Visilog import with rejected orders keeps
    // its return even when no order was accepted, so returns is 1 here.
    QTest::newRow("rejected orders")
        << QStringLiteral(
               R"([{"ROT_PLACA":"ABC-1234","ROT_LISTPED":[{"PED_DOC":3007,"PED_ROTA_SEQ":1,"PED_ROTA":7}]}])")
        << QStringList{QStringLiteral("error: ") + route_return::rejectedMessage}
        << QStringList{QStringLiteral("O pedido está cancelado ou reprovado.")} << 1
        << QStringList{QStringLiteral("O pedido está cancelado ou reprovado.")};
    // The analysis after a partial import names the orders it just imported, not as already linked.
    QTest::newRow("partly imported, then analysed")
        << QStringLiteral(R"([{"ROT_PLACA":"ABC-1234","ROT_LISTPED":[{"PED_DOC":3001,"PED_ROTA_SEQ":1,"PED_ROTA":7},)"
                          R"({"PED_DOC":3007,"PED_ROTA_SEQ":2,"PED_ROTA":7}]}])")
        << QStringList{QStringLiteral("error: ") + route_return::rejectedMessage}
        << QStringList{QStringLiteral("O pedido está cancelado ou reprovado.")} << 1
        << QStringList{QStringLiteral("Importado por esta importação no romaneio M."),
                       QStringLiteral("O pedido está cancelado ou reprovado.")};
}

// Layout 2: the screen's period asked of Visilog's route service (routing-sim), then imported.
void TestRouteReturnScreen::visilog()
{
    QFETCH(QString, routes);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, windowRows);
    QFETCH(int, returns);
    QFETCH(QStringList, analysed);
    const QDate today = QDate::currentDate();
    // The simulator answers for yesterday to today, the period the screen is expected to ask for.
    // The password contains a backslash and a quote so that a missing escape on the way to the
    // service would show.
    nlohmann::ordered_json scenario{
        {"visilog",
         {{"namespace", "http://visilog.test/"},
          {"usuario", "rotas.ws"},
          {"senha", "s3\\cr\"et"},
          {"periods",
           nlohmann::ordered_json::array({{{"dateI", today.addDays(-1).toString("dd/MM/yyyy").toStdString()},
                                           {"dateF", today.toString("dd/MM/yyyy").toStdString()},
                                           {"result", "T;" + routes.toStdString()}}})}}}};
    test::SimRunner sim(scenario);
    QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
    // Must stay in scope until the click, because the address and password are taken from these
    // settings during the import.
    const test::ScopedSettings settings({{QStringLiteral("visilog/endpoint"), sim.baseUrl()},
                                         {QStringLiteral("visilog/namespace"), QStringLiteral("http://visilog.test/")},
                                         {QStringLiteral("visilog/password"), QStringLiteral("s3\\cr\"et")}});
    Fixture f(2);
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET usuario_ws_visilog = 'rotas.ws'"));
    // The user was written after the fixture had opened the screen, so the company is selected
    // again.
    f.screen->selectCompany(30);
    QStringList listed;
    QStringList analysis;
    f.ui.onModal = [&listed, &analysis, &f](QWidget* window) {
        auto* importer = qobject_cast<TF_ImportacaoVisilogRotas*>(window);
        listed = column(importer->inconsistencias(), QStringLiteral("DESCRICAO_INCONSISTENCIA"));
        // Remembers how many messages there were before the analysis, so the list can be cut back
        // to the import's own.
        const int shownBefore = int(f.ui.shown.size());
        importer->findChild<QToolButton*>(QStringLiteral("btnAnalisar"))->click();
        f.ui.shown.resize(shownBefore); // the analysis's own message is not the import's
        // Manifest numbers vary from run to run: "romaneio M." stands for any.
        analysis = column(importer->analise(), QStringLiteral("RESULTADO"))
                       .replaceInStrings(QRegularExpression(QStringLiteral("romaneio \\d+\\.")),
                                         QStringLiteral("romaneio M."));
        return 0;
    };
    f.ui.confirmAnswers << true;
    // Returns only after the import and its window are done, so listed, analysis and the messages
    // are complete below.
    f.screen->findChild<QToolButton*>(QStringLiteral("B_ProcessarRetorno"))->click();
    QStringList shown;
    // The first message is the question, the same for each row, so it is skipped.
    for (const auto& message : f.ui.shown.mid(1))
        shown << messageKindName(message.kind) + QStringLiteral(": ") + message.text;
    QCOMPARE(shown, messages);
    QCOMPARE(listed, windowRows);
    QCOMPARE(analysis, analysed);
    // The window opens once when there is something to list and otherwise not at all, so a second
    // one would fail here.
    QCOMPARE(f.ui.modalWindows.size(), windowRows.isEmpty() ? 0 : 1);
    QCOMPARE(f.returns(), returns);
    // The list on the screen has to match the table, also when the orders were rejected but the
    // return was kept.
    QCOMPARE(f.screen->qryRetorno().rowCount(), returns);
    // A Visilog return has no file to open.
    QVERIFY(!f.button(QStringLiteral("btnVisualizarArq"))->isEnabled());
}

// The screen and its windows are widgets and need a full QApplication, unlike the CLI's tests. The
// moc file is included below because the test class is declared in this source file.
QTEST_MAIN(TestRouteReturnScreen)
#include "tst_route_return_screen.moc"
