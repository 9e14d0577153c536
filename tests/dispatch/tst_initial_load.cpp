// "Carga Inicial" on the routing screen, offscreen: each sub-tab's "Gerar Carga" for layouts 3 and 5
// writes its file (compared byte for byte with its golden copy) and nothing in the ledger; the questions,
// the refusals without marks, the list row kept, the clients of the list's last reload; and the CLI.

#include "dispatch/widgets/dispatch_actions.h"
#include "dispatch_support.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "support/cli_runner.h"
#include "support/golden.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace routing;
using namespace routing::test;
using Screen = TF_IntegracaoPedidosRoteirizacao;

namespace {

// Checks the files written by the initial load of products, vehicles and clients against stored
// copies, first through the screen and then through the command-line program. A test opens a
// sub-tab, which also searches, marks rows where the sub-tab has marks, and presses that sub-tab's
// button. Products and vehicles need marks and a confirmation, while clients are taken from the
// whole list without a question. Each route must leave the order ledger empty, since an initial
// load sends no orders.
const QString goldenDir = QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/golden/");
const QString generated = QStringLiteral("Arquivo gerado com sucesso!");
// The values serve both as page indexes of pgCargaInicial and as indexes into the button names
// below, so the three orders have to stay the same.
enum SubTab { Produtos, Veiculos, Clientes };
const char* const buttons[] = {"btnCargaProdutos", "btnCargaVeiculos", "SpeedButton2"};

struct Fixture : DispatchScreenFixture {
    // Sets the period that the clients search uses and opens page 1 of the main tabs, where the
    // sub-tabs are.
    explicit Fixture(int layout)
        : DispatchScreenFixture(layout)
    {
        screen->setInitialLoadPeriod(QDate(2026, 11, 1), QDate(2026, 11, 30));
        screen->pgPrincipal()->setCurrentIndex(1);
    }
    // Meant for products and vehicles: any value other than Produtos gives the vehicles list, so
    // tests of clients read Q_CargaIinicialCliente directly.
    SelectableListModel& list(int subTab) const
    {
        return subTab == Produtos ? screen->qryProdutos() : screen->qryVeiculos();
    }
    ListGrid* grid(int subTab) const
    {
        return screen->grid(subTab == Produtos ? QStringLiteral("cxGridProdutos") : QStringLiteral("cxGridVeiculos"));
    }
    // Opens the sub-tab (and searches, as the user does before sending clients).
    void open(int subTab)
    {
        screen->pgCargaInicial()->setCurrentIndex(subTab);
        // The search comes after the tab change because it has to fill the list of the sub-tab
        // that is now open.
        screen->B_LocalizarClick();
    }
    // Marks the rows whose field holds one of the values.
    void mark(int subTab, const QString& field, const QStringList& values)
    {
        // Values are compared as text, so a numeric group code 10 matches "10". Marks are added
        // and not cleared, and a value that matches no row is passed over.
        for (int row = 0; row < list(subTab).rowCount(); ++row) {
            if (values.contains(list(subTab).value(row, field).toString()))
                list(subTab).setMark(row, true);
        }
    }
    void press(int subTab, bool answer = true)
    {
        // The clients button asks nothing, so an answer queued for it would be left over for a
        // later question.
        if (subTab != Clientes)
            ui.confirmAnswers << answer;
        screen->findChild<QToolButton*>(QLatin1String(buttons[subTab]))->click();
    }
    // Counts the order ledger, which must still be 0 after an initial load.
    int ledgerRows() { return db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido_integracao")).toInt(); }
};

} // namespace

// The slots are defined below the class; each _data function feeds the test of the same name with
// its rows.
class TestInitialLoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void filesOfEachSubTab_data();
    void filesOfEachSubTab();
    void nothingMarkedOrNo_data();
    void nothingMarkedOrNo();
    void clientsOfTheListAsItWasLastRead();
    void commandLine();
};

void TestInitialLoad::filesOfEachSubTab_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<int>("subTab");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("marked");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QStringList>("messages");

    // Biscoitos of Secos and Queijos of Frios: keys 3 {1, 2} and 4 {10, 20}.
    QTest::newRow("PathFind products") << 3 << int(Produtos) << "CODIGO_GRUPO" << QStringList{"10", "20"}
                                       << "REMESSA_PRODUTO"
                                       << "remessa_produto_carga.txt" << QStringList{generated};
    // Vehicles appear for layout 3 alone, because layout 5 has no vehicles sub-tab.
    QTest::newRow("PathFind vehicles") << 3 << int(Veiculos) << "CODIGO" << QStringList{"40", "42"} << "REMESSA_VEICULO"
                                       << "remessa_veiculo.txt" << QStringList{generated};
    // The clients load of layout 3 ends without a success message, whereas layout 5 shows one;
    // hence the empty list here.
    QTest::newRow("PathFind clients") << 3 << int(Clientes) << "" << QStringList() << "REMESSA_CLIENTE"
                                      << "remessa_cliente_carga.txt" << QStringList();
    // The file name is the same as for PathFind, but the contents differ, so each layout has its
    // own golden copy.
    QTest::newRow("Roadnet products") << 5 << int(Produtos) << "CODIGO_GRUPO" << QStringList{"10", "20"}
                                      << "REMESSA_PRODUTO"
                                      << "remessa_produto_roadnet.txt" << QStringList{generated};
    QTest::newRow("Roadnet clients") << 5 << int(Clientes) << "" << QStringList() << "REMESSA_CLIENTE"
                                     << "remessa_cliente_carga_roadnet.txt" << QStringList{generated};
}

void TestInitialLoad::filesOfEachSubTab()
{
    QFETCH(int, layout);
    QFETCH(int, subTab);
    QFETCH(QString, field);
    QFETCH(QStringList, marked);
    QFETCH(QString, fileName);
    QFETCH(QString, golden);
    QFETCH(QStringList, messages);
    Fixture f(layout);
    // A page can be made current by index even in a test that should not reach it, so the
    // sub-tab's visibility for this layout is checked first.
    QVERIFY(f.screen->pgCargaInicial()->isTabVisible(subTab));
    f.open(subTab);
    if (subTab != Clientes) {
        f.mark(subTab, field, marked);
        // Row 1 is chosen because a reload that lost the position could easily end on row 0; the
        // last check expects 1 again.
        f.grid(subTab)->setCurrentListRow(1);
    }
    f.press(subTab);
    QCOMPARE(f.ui.texts(MessageKind::Error), QStringList());
    QCOMPARE(f.ui.texts(MessageKind::Information), messages);
    // The date in the name is taken from the database server, not from this machine, so the
    // expected name uses the same source: REMESSA_PRODUTO-05-11-2026.txt on 5 November 2026.
    const QString today = f.db.DataHoraServidor().date().toString(QStringLiteral("dd-MM-yyyy"));
    // Comparing the whole list also shows that the load wrote one file and nothing beside it.
    QCOMPARE(f.files(), QStringList{QStringLiteral("%1-%2.txt").arg(fileName, today)});
    compareWithGolden(QDir(f.folder()).filePath(f.files().first()), goldenDir + golden);
    QCOMPARE(f.ledgerRows(), 0);
    QVERIFY(!f.screen->isProgressVisible());
    if (subTab != Clientes)
        QCOMPARE(f.grid(subTab)->currentListRow(), 1); // the row the user was on
}

// No marks: refused, the panel hidden, no file. "No": nothing at all.
void TestInitialLoad::nothingMarkedOrNo_data()
{
    QTest::addColumn<int>("subTab");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("products, none marked")
        << int(Produtos) << true
        << QStringList{"OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um registro. Por favor verifique."};
    QTest::newRow("vehicles, none marked")
        << int(Veiculos) << true
        << QStringList{"OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um veículo. Por favor verifique."};
    QTest::newRow("products, No") << int(Produtos) << false << QStringList();
}

// Covers both ways of ending without a file: a yes with no marks, which gives an error, and a no
// with marks, which gives none.
void TestInitialLoad::nothingMarkedOrNo()
{
    QFETCH(int, subTab);
    QFETCH(bool, answer);
    QFETCH(QStringList, errors);
    Fixture f(3);
    f.open(subTab);
    // For the "No" case a group is marked, so the answer and not a lack of marks is what stops the
    // load.
    if (!answer)
        f.mark(subTab, QStringLiteral("CODIGO_GRUPO"), {QStringLiteral("10")});
    f.press(subTab, answer);
    // The question is expected even with nothing marked, so it is asked before the marks are
    // checked.
    QCOMPARE(f.ui.texts(MessageKind::Confirmation),
             QStringList{subTab == Produtos
                             ? QStringLiteral("Deseja gerar a carga inicial dos produtos selecionados?")
                             : QStringLiteral("Deseja gerar a carga inicial dos veículos selecionados?")});
    QCOMPARE(f.ui.texts(MessageKind::Error), errors);
    QVERIFY(!f.screen->isProgressVisible());
    QVERIFY(f.files().isEmpty());
}

// The period changed in the edits without a search: the file holds the clients of the period last read,
// and the list then shows the new period's (none in December).
void TestInitialLoad::clientsOfTheListAsItWasLastRead()
{
    Fixture f(3);
    f.open(Clientes);
    // One client in November is the starting point; without it the empty list at the end would
    // prove nothing.
    QCOMPARE(f.screen->Q_CargaIinicialCliente().rowCount(), 1);
    // Changes the edits without searching, so the list on screen still holds November while the
    // edits say December.
    f.screen->setInitialLoadPeriod(QDate(2026, 12, 1), QDate(2026, 12, 31));
    f.press(Clientes);
    QCOMPARE(f.files().size(), 1);
    compareWithGolden(QDir(f.folder()).filePath(f.files().first()), goldenDir + "remessa_cliente_carga.txt");
    // The load ends by reading the list again, now with the December period, which has no clients.
    QCOMPARE(f.screen->Q_CargaIinicialCliente().rowCount(), 0);
}

// Runs four commands on one fixture, so the file counts add up: products and clients write one
// file each, and the two refused commands add none.
void TestInitialLoad::commandLine()
{
    Fixture f(5);
    const CliRun products = finishCli(startRoutingCli(
        f.testDb.name(), {"--company", "20", "--yes", "initial-load", "products", "--groups", "10,20"}));
    QCOMPARE(products.exitCode, 0);
    QVERIFY2(products.output.contains(QStringLiteral("information: Arquivo gerado com sucesso!\nfile: ")),
             qPrintable(products.output));
    // The golden copy is the one used for the screen, so the program must write the same bytes. At
    // this point the folder holds a single file, which makes first() enough.
    compareWithGolden(QDir(f.folder()).filePath(f.files().first()), goldenDir + "remessa_produto_roadnet.txt");
    // No --yes is given: the clients load asks nothing here either, so it ends with 0 without a
    // terminal.
    const CliRun clients = finishCli(startRoutingCli(
        f.testDb.name(), {"--company", "20", "initial-load", "clients", "--from", "01/11/2026", "--to", "30/11/2026"}));
    QCOMPARE(clients.exitCode, 0);
    // Roadnet has no vehicles sub-tab; an unknown group is refused before anything is asked.
    const CliRun vehicles =
        finishCli(startRoutingCli(f.testDb.name(), {"--company", "20", "--yes", "initial-load", "vehicles", "--all"}));
    QCOMPARE(vehicles.exitCode, 1);
    // The whole output is compared, so a confirmation printed before the refusal would fail the
    // test.
    QCOMPARE(vehicles.output,
             QStringLiteral("error: O layout de exportação da empresa 20 não tem a carga inicial de veículos.\n"));
    const CliRun unknown = finishCli(
        startRoutingCli(f.testDb.name(), {"--company", "20", "--yes", "initial-load", "products", "--groups", "99"}));
    QCOMPARE(unknown.exitCode, 1);
    // The two files are those of the successful products and clients commands above.
    QCOMPARE(f.files().size(), 2);
    QCOMPARE(f.ledgerRows(), 0);
}

// Creates the application object, runs the slots and returns the number of failures as the exit
// status.
QTEST_MAIN(TestInitialLoad)
#include "tst_initial_load.moc"
