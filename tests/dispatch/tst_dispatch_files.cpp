// The planners' files, written from a small company whose rows exercise the cuts, the accents and
// punctuation, the counters, an order of three items, a product of 120 per box, a vehicle of 1500,
// a CCO item and a semicolon inside a name. Each file is compared byte for byte with its golden copy
// (ROUTING_UPDATE_GOLDEN=1 writes the copies instead).

#include "dispatch/core/dispatch_files.h"
#include "dispatch/core/dispatch_queries.h"
#include "dispatch/core/records.h"
#include "dispatch/core/visilog_workbooks.h"
#include "routing_screen/core/order_queries.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/progress.h"
#include "support/golden.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

using namespace routing;
using routing::test::readFile;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

// Runs the writers of the planners' files against a freshly loaded test database and checks names,
// bytes, messages and failures. A data row holds only text: its key is looked up in writers(),
// which supplies the call to run on a Fixture. The writer reports back along two paths, an
// ExportResult with the outcome and path, and texts sent to the scripted UI, and the tests check
// both. The database-driven writers query through the fixture's context, while the layout 1
// writers are handed records loaded beforehand. Since file names carry a date, expected names are
// built from the server's clock.
const QString goldenDir = QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/golden/");
const QString generated = QStringLiteral("Arquivo gerado com sucesso!");

// Everything one writer call needs. The order of the members matters: context is built from db, ui
// and noProgress, and members are initialised in declaration order, so moving it above them would
// hand it objects that do not exist yet.
struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;
    NoProgress noProgress;
    DispatchContext context;
    QTemporaryDir dir;

    // Without an argument the silent noProgress is used. A display passed in stays the caller's,
    // so declare it before the fixture, as progressNamesTheFileAndEnds does.
    explicit Fixture(ProgressDisplay* progress = nullptr)
        : context{db, ui, progress ? *progress : noProgress}
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/fixture.sql"));
        testDb.setServerClockOffset(0);
    }
    // Only names a path two levels below the temporary directory and creates nothing, so a test
    // decides whether the writer finds the folder there.
    QString folder() const { return dir.filePath(QStringLiteral("exportacao/empresa20")); }
};

using Writer = std::function<ExportResult(Fixture&)>;

// The generic planner's records of every pending order of November.
template <typename Record> QList<Record> records(Fixture& f)
{
    // Goes through the same list model the routing screen uses, because a record can only be built
    // from a row of it. The period includes both its first and its last day.
    SelectableListModel list;
    routing_lists::loadOrders(f.db, queries::OrderList::Pending, 20, QDate(2026, 11, 1), QDate(2026, 11, 30), list);
    QList<Record> result;
    // Takes the rows in list order without looking at any selection, one record per row.
    for (int row = 0; row < list.rowCount(); ++row)
        result << Record::fromRow(list, row);
    return result;
}

// A plain name for one instance of the template. It runs the same query as clientRecords, so the
// PED and CLI files are written from the same orders.
QList<TPedidoRoteirizador> orderRecords(Fixture& f)
{
    return records<TPedidoRoteirizador>(f);
}

QList<TClienteRoteirizador> clientRecords(Fixture& f)
{
    return records<TClienteRoteirizador>(f);
}

// Maps the key in a data row to the call it stands for. A key missing here yields an empty
// std::function, and calling that throws std::bad_function_call, so the spelling must match the
// rows of both data-driven tests.
const QHash<QString, Writer>& writers()
{
    // Built on the first call and shared afterwards; the lambdas capture nothing and take the
    // fixture as an argument, so no state passes between rows. The first two entries differ only
    // in the last flag, and the third swaps in another query with two bound dates.
    static const QHash<QString, Writer> all = {
        {"REMESSA_CLIENTE",
         [](Fixture& f) {
             return dispatch_files::writeRemessaCliente(
                 f.context, f.folder(), 20, {dispatch_queries::remessaCliente(), {}}, false);
         }},
        {"REMESSA_CLIENTE Roadnet",
         [](Fixture& f) {
             return dispatch_files::writeRemessaCliente(
                 f.context, f.folder(), 20, {dispatch_queries::remessaCliente(), {}}, true);
         }},
        {"REMESSA_CLIENTE initial load",
         [](Fixture& f) {
             return dispatch_files::writeRemessaCliente(
                 f.context,
                 f.folder(),
                 20,
                 {queries::initialLoadClients(QStringLiteral("E")),
                  {{QStringLiteral("DATA_FATURAMENTO_INICIAL"), QDate(2026, 11, 1)},
                   {QStringLiteral("DATA_FATURAMENTO_FINAL"), QDate(2026, 11, 30)}}},
                 false);
         }},
        {"REMESSA_PRODUTO",
         [](Fixture& f) { return dispatch_files::writeRemessaProduto(f.context, f.folder(), 20, 0); }},
        {"REMESSA_PRODUTO initial load",
         [](Fixture& f) { return dispatch_files::writeRemessaProduto(f.context, f.folder(), 20, 1); }},
        {"REMESSA_PEDIDO", [](Fixture& f) { return dispatch_files::writeRemessaPedido(f.context, f.folder(), 20); }},
        {"REMESSA_VEICULO", [](Fixture& f) { return dispatch_files::writeRemessaVeiculo(f.context, f.folder()); }},
        {"Roadnet Pedido and Produto",
         [](Fixture& f) { return dispatch_files::writeRoadnetPedidos(f.context, f.folder(), 20); }},
        {"Roadnet REMESSA_PRODUTO",
         [](Fixture& f) { return dispatch_files::writeRoadnetProdutos(f.context, f.folder()); }},
        {"PED", [](Fixture& f) { return dispatch_files::writeLayout1Orders(f.context, f.folder(), orderRecords(f)); }},
        {"CLI",
         [](Fixture& f) { return dispatch_files::writeLayout1Clients(f.context, f.folder(), clientRecords(f)); }},
    };
    return all;
}

// Lets the rows give a bare file name; the shared helper wants the full path of the golden copy.
void compareWithGolden(const QString& path, const QString& golden)
{
    routing::test::compareWithGolden(path, goldenDir + golden);
}

} // namespace

// Each test function and each data row makes its own Fixture, so the export folder starts out
// absent and the recorded messages empty. Counts of files and messages rely on that.
class TestDispatchFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The form of fileName selects the check: with %1 it is a full name waiting for the date,
    // without it a prefix followed by a time stamp.
    void filesMatchTheirGoldenCopies_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("fileName"); // with the server date as dd-mm-yyyy, or the time stamp's prefix
        // Order counts: the first copy belongs to the path in the result, a second one to the
        // Produto file written beside it.
        QTest::addColumn<QStringList>("golden");
        // The complete list of information messages expected. An empty list means the writer must
        // stay silent, not that the messages go unchecked.
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("REMESSA_CLIENTE") << "REMESSA_CLIENTE"
                                         << "REMESSA_CLIENTE-%1.txt" << QStringList{"remessa_cliente.txt"}
                                         << QStringList();
        QTest::newRow("REMESSA_CLIENTE Roadnet")
            << "REMESSA_CLIENTE Roadnet"
            << "REMESSA_CLIENTE-%1.txt" << QStringList{"remessa_cliente_roadnet.txt"} << QStringList{generated};
        QTest::newRow("REMESSA_CLIENTE initial load")
            << "REMESSA_CLIENTE initial load"
            << "REMESSA_CLIENTE-%1.txt" << QStringList{"remessa_cliente_carga.txt"} << QStringList();
        QTest::newRow("REMESSA_PRODUTO") << "REMESSA_PRODUTO"
                                         << "REMESSA_PRODUTO-%1.txt" << QStringList{"remessa_produto.txt"}
                                         << QStringList();
        QTest::newRow("REMESSA_PRODUTO initial load")
            << "REMESSA_PRODUTO initial load"
            << "REMESSA_PRODUTO-%1.txt" << QStringList{"remessa_produto_carga.txt"} << QStringList{generated};
        QTest::newRow("REMESSA_PEDIDO") << "REMESSA_PEDIDO"
                                        << "REMESSA_PEDIDO-%1.txt" << QStringList{"remessa_pedido.txt"}
                                        << QStringList(); // the run says it, once the ledger holds the orders
        QTest::newRow("REMESSA_VEICULO") << "REMESSA_VEICULO"
                                         << "REMESSA_VEICULO-%1.txt" << QStringList{"remessa_veiculo.txt"}
                                         << QStringList{generated};
        // One call writes two files but fileName covers only Pedido; the test builds the Produto
        // name itself when it sees two golden copies.
        QTest::newRow("Roadnet Pedido and Produto")
            << "Roadnet Pedido and Produto"
            << "Pedido-%1.txt" << QStringList{"pedido_roadnet.txt", "produto_roadnet.txt"} << QStringList();
        QTest::newRow("Roadnet REMESSA_PRODUTO")
            << "Roadnet REMESSA_PRODUTO"
            << "REMESSA_PRODUTO-%1.txt" << QStringList{"remessa_produto_roadnet.txt"} << QStringList{generated};
        // No %1 here, so the name is matched against a pattern: the seconds in the stamp cannot be
        // known in advance.
        QTest::newRow("PED") << "PED"
                             << "PED" << QStringList{"ped.txt"} << QStringList();
        QTest::newRow("CLI") << "CLI"
                             << "CLI" << QStringList{"cli.txt"} << QStringList();
    }
    void filesMatchTheirGoldenCopies()
    {
        QFETCH(QString, writer);
        QFETCH(QString, fileName);
        QFETCH(QStringList, golden);
        QFETCH(QStringList, messages);
        Fixture f;
        QDir().mkpath(f.folder()); // the generic planner's files need the folder to exist
        const ExportResult result = writers().value(writer)(f);
        // The result says only that writing failed; the reason went to the UI, so its error texts
        // become the failure message.
        QVERIFY2(result.written, qPrintable(f.ui.texts(MessageKind::Error).join('\n')));
        QCOMPARE(f.ui.texts(MessageKind::Information), messages);
        // The date comes from the database server, as in the names, so a test machine with another
        // date still agrees.
        const QString today = f.db.DataHoraServidor().date().toString(QStringLiteral("dd-MM-yyyy"));
        // Dated writers return the full path. The layout 1 writers return a bare name, which is
        // why the pattern is anchored at the prefix: PED13122023_221800.txt matches, and so does
        // PED13122023.txt, the midnight form.
        if (fileName.contains(QLatin1String("%1")))
            QCOMPARE(result.path, QDir(f.folder()).filePath(fileName.arg(today)));
        else
            QVERIFY2(QRegularExpression(QStringLiteral("^%1\\d{8}(_\\d{6})?\\.txt$").arg(fileName))
                         .match(result.path)
                         .hasMatch(),
                     qPrintable(result.path));
        // A bare name has to be joined to the folder before it can be read.
        const QString written =
            fileName.contains(QLatin1String("%1")) ? result.path : QDir(f.folder()).filePath(result.path);
        compareWithGolden(written, golden.first());
        if (golden.size() > 1)
            compareWithGolden(QDir(f.folder()).filePath(QStringLiteral("Produto-%1.txt").arg(today)), golden.at(1));
        // Nothing but the finished files is left in the folder.
        QCOMPARE(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden).size(), golden.size());
    }

    // The folder is not created first: the database-driven writers make it themselves.
    void secondFileOfTheDayGetsACounter()
    {
        Fixture f;
        const ExportResult first = dispatch_files::writeRemessaPedido(f.context, f.folder(), 20);
        // Read before the second call, so that the later comparison would notice the first file
        // being overwritten.
        const QByteArray firstBytes = readFile(first.path);
        const ExportResult second = dispatch_files::writeRemessaPedido(f.context, f.folder(), 20);
        const ExportResult third = dispatch_files::writeRemessaPedido(f.context, f.folder(), 20);
        QVERIFY(second.written && third.written);
        // chopped(4) takes off ".txt", so the counter lands between the date and the extension.
        QCOMPARE(second.path, first.path.chopped(4) + QStringLiteral("_1.txt"));
        QCOMPARE(third.path, first.path.chopped(4) + QStringLiteral("_2.txt"));
        QCOMPARE(readFile(first.path), firstBytes);
        // Equal bytes also show that writing alone does not take the orders out of the next file;
        // the same pending orders are read again.
        QCOMPARE(readFile(second.path), firstBytes);
    }

    // An error raised by the server in mid-file must reach the user once and leave the folder
    // empty.
    void failureHalfWayLeavesNoFile()
    {
        Fixture f;
        // An item shipped in bulk of a weighed product without weight: its units divide by zero, which
        // the items read only finds after the file was started.
        f.testDb.exec(QStringLiteral(
            "INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, tipo_unidade_medida, "
            "peso_liquido, situacao) VALUES (14, 'P-ZERO', 'Sem peso', 'P', 0, 0);"
            "INSERT INTO valto_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_produto, "
            "quantidade, "
            "expedido, modo_embarque) VALUES (7, 2001, 14, 2, 1, 'B');"));
        const ExportResult result = dispatch_files::writeRemessaPedido(f.context, f.folder(), 20);
        QVERIFY(!result.written);
        QVERIFY(!result.path.isEmpty()); // the name had been chosen
        const QStringList errors = f.ui.texts(MessageKind::Error);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("Não foi possível gerar o arquivo de remessa para pedidos! "
                                                          "\rOcorreu o seguinte erro: ")),
                 qPrintable(errors.first()));
        // The server's own text is passed on inside the message. This check needs a server that
        // reports its errors in English.
        QVERIFY(errors.first().contains(QStringLiteral("division by zero")));
        QVERIFY(f.ui.texts(MessageKind::Information).isEmpty());
        // With hidden files included, neither the finished name nor a partial file may remain.
        QCOMPARE(QDir(f.folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Both rows expect the display to be still showing afterwards, because these writers are steps
    // of a longer run that goes on using it.
    void progressNamesTheFileAndEnds_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<bool>("hiddenAtTheEnd");
        QTest::newRow("REMESSA_PEDIDO leaves it to the run") << "REMESSA_PEDIDO" << false;
        QTest::newRow("REMESSA_CLIENTE leaves it") << "REMESSA_CLIENTE" << false;
    }
    void progressNamesTheFileAndEnds()
    {
        QFETCH(QString, writer);
        QFETCH(bool, hiddenAtTheEnd);
        // Keeps every label in order, but only the last maximum and the latest of show and hide. A
        // maximum of -1 would mean that setMaximum was never called.
        struct Recording : ProgressDisplay {
            QStringList labels;
            int maximum = -1;
            bool hidden = false;
            void show() override { hidden = false; }
            void hide() override { hidden = true; }
            void setLabel(const QString& text) override { labels << text; }
            void setMaximum(int value) override { maximum = value; }
            void setPosition(int) override {}
            void repaint() override {}
        } progress;
        Fixture f(&progress);
        const ExportResult result = writers().value(writer)(f);
        // Exactly two labels: a neutral one first, then one naming the file, which has to be the
        // same path the result returns.
        QCOMPARE(progress.labels,
                 (QStringList{QStringLiteral("..."),
                              QStringLiteral("Gerando arquivo ") + result.path + QStringLiteral("...")}));
        QCOMPARE(progress.maximum, 3); // three orders, three client addresses
        QCOMPARE(progress.hidden, hiddenAtTheEnd);
    }

    // Covers two refusals in turn, an empty folder name and a folder that does not exist, using
    // one fixture.
    void genericPlannerFilesNeedTheFolder()
    {
        Fixture f;
        const ExportResult unset = dispatch_files::writeLayout1Orders(f.context, QString(), orderRecords(f));
        QVERIFY(!unset.written);
        // Comparing the whole list also proves that loading the records reported no error of its
        // own.
        QCOMPARE(f.ui.texts(MessageKind::Error), QStringList{dispatch_files::exportFolderMessage});
        // Unlike the database-driven writers, the generic planner's maker does not create the folder.
        const ExportResult missing = dispatch_files::writeLayout1Clients(f.context, f.folder(), clientRecords(f));
        QVERIFY(!missing.written);
        // The UI still holds the first refusal, so the second brings the count to 2 and last()
        // picks the new text.
        QCOMPARE(f.ui.texts(MessageKind::Error).size(), 2);
        // Only the beginning is compared, up to the folder in the platform's separators, since the
        // file name after it carries a time stamp.
        QVERIFY(f.ui.texts(MessageKind::Error)
                    .last()
                    .startsWith(QStringLiteral("Não foi possível gerar o arquivo de remessa para clientes! \rOcorreu o "
                                               "seguinte erro: Não foi possível criar o arquivo ") +
                                QDir::toNativeSeparators(f.folder())));
        QVERIFY(!QFileInfo::exists(f.folder()));
    }
};

// The guiless main creates no GUI application, so these tests run without a display.
QTEST_GUILESS_MAIN(TestDispatchFiles)
#include "tst_dispatch_files.moc"
