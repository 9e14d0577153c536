// "&Gerar" end to end, offscreen: from marked rows on the routing screen to files in the export
// folder and rows in the ledger, per layout, for the dispatch and the re-dispatch; and the CLI doing
// the same.

#include "dispatch/core/dispatch_run.h"
#include "dispatch/core/ledger.h"
#include "dispatch/widgets/dispatch_actions.h"
#include "dispatch_support.h"
#include "routing_screen/core/column_filter_proxy.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/list_grid.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "shell/core/database.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"
#include "support/workbook_reader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDriver>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <libpq-fe.h>
#include <sys/resource.h>

using namespace routing;
using routing::test::loadDispatchCompany;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;
using Screen = TF_IntegracaoPedidosRoteirizacao;

namespace {

// Drives the real routing screen and, in the last two tests, the command-line program, against a
// test database and an export folder that belong to the fixture. A test builds a Fixture for one
// layout, marks rows by position, queues the answer to the confirmation and clicks the button. It
// then reads back the collected messages, the files in the folder and the ledger rows. The search
// has to come before the marks and the answer before the click, because the click runs the whole
// dispatch before it returns. Tests of refused or failed runs expect an empty ledger, which leaves
// the orders free to be sent again.
const QString generated = QStringLiteral("Arquivo gerado com sucesso!");

struct Fixture : routing::test::DispatchScreenFixture {
    // The period is set before the search because the search reads it. After construction the
    // pending list is already filled for November 2026, the same days the CLI tests pass as --from
    // and --to, so a test can read the list at once.
    explicit Fixture(int layout)
        : DispatchScreenFixture(layout)
    {
        screen->setPeriod(QDate(2026, 11, 1), QDate(2026, 11, 30));
        screen->B_LocalizarClick();
    }

    // Runs one dispatch as a user would: tab, search, marks, answer, click. The rows are positions
    // in the list as this search returns it, so marks set before the call do not count. An empty
    // list of rows clicks with nothing marked. Tests that need a stale list or a filtered grid
    // click the button themselves instead.
    void gerar(int tab, QList<int> markedRows, bool answer = true)
    {
        screen->pgPedidos()->setCurrentIndex(tab);
        screen->B_LocalizarClick();
        // The two tabs have separate lists: re-dispatch marks go on the sent orders, the others on
        // the pending ones.
        SelectableListModel& list = tab == Screen::Enviados ? screen->Q_PedidosEnviados() : screen->Q_Pedidos();
        for (int row : markedRows) {
            // A failed check here returns from this helper alone; the calling test goes on, though
            // it is already recorded as failed.
            QVERIFY(row < list.rowCount());
            list.setMark(row, true);
        }
        // The answer is queued first because click() does not return until the confirmation has
        // been asked and the run has ended.
        ui.confirmAnswers << answer;
        screen->findChild<QToolButton*>(QStringLiteral("B_Gerar"))->click();
    }

    // Reads the whole ledger as order number to "state file", for example 2001 to "E
    // /outra/REMESSA_PEDIDO.txt". The state is one letter, so mid(2) on a value leaves the file
    // name. The map sorts its keys and keeps one entry per order, so a test that must rule out
    // duplicate rows counts them in SQL.
    QMap<qlonglong, QString> ledger()
    {
        QMap<qlonglong, QString> rows;
        Rows query = db.run(QStringLiteral("SELECT sequencial_pedido, situacao_integracao || ' ' || nome_arquivo "
                                           "FROM valto_ven.pedido_integracao"));
        while (query.next())
            rows.insert(query.value(0).toLongLong(), query.value(1).toString());
        return rows;
    }
};

// While alive, a write past the limit fails (EFBIG) as on a full disk.
class FileSizeLimit {
public:
    // The limit holds for the whole process, not for one file, so an instance should live just as
    // long as the run that is meant to fail.
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process; ignored, it lets write() return the error that the
        // code under test has to handle. The signal stays ignored after the destructor.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_before);
        // Lowers the soft limit alone. The hard limit keeps its old value, because an unprivileged
        // process that lowered it could not raise it again in the destructor.
        const rlimit limit{bytes, m_before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_before); }

private:
    rlimit m_before{};
};

// The status starts at -1, which none of the expected exit statuses (0, 1 and 2) equals, so a
// program that did not start or finish cannot pass for one that ran.
struct CliResult {
    int status = -1;
    QString out;
    QString err;
};

// Runs the built program as a separate process and waits up to 30 seconds. A start failure or a
// timeout gives the default result, with status -1 and empty output.
CliResult runCli(const TestDatabase& db, const QStringList& arguments)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // libpq takes its default database from PGDATABASE, so the program reaches the test's own
    // database while the other connection settings come from the inherited environment.
    env.insert(QStringLiteral("PGDATABASE"), db.name());
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(ROUTING_BINARY_DIR "/bin/routing"), arguments);
    cli.closeWriteChannel(); // no terminal to answer a question
    if (!cli.waitForFinished(30000))
        return {};
    return {
        cli.exitCode(), QString::fromUtf8(cli.readAllStandardOutput()), QString::fromUtf8(cli.readAllStandardError())};
}

// Joins the order numbers in list order, for example "2001,2003", or gives an empty string for an
// empty list. It reads what the screen shows since its last search, not the table.
QString pendingIds(Screen& screen)
{
    QStringList ids;
    for (int row = 0; row < screen.Q_Pedidos().rowCount(); ++row)
        ids << screen.Q_Pedidos().value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toString();
    return ids.join(',');
}

} // namespace

// Each test builds its own Fixture, so marks, messages, files and ledger rows do not pass from one
// test to the next. QtTest pairs a test with its _data function by name and runs it once per row,
// reading the columns through QFETCH.
class TestDispatchRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Layouts 1 and 2 record the bare file name in the ledger, while 3, 5 and 7 record the full
    // path. Code 7 has no layout of its own here and must behave exactly as 3 does.
    void dispatchPerLayout_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("files"); // regular expression over the folder's sorted names
        QTest::addColumn<bool>("fullPath"); // the ledger holds the orders file's full path
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("1 generic") << 1 << "CLI\\d{8}_\\d{6}\\.txt,PED\\d{8}_\\d{6}\\.txt" << false
                                   << QStringList{generated};
        QTest::newRow("2 Visilog") << 2 << "CLI\\d{8}_\\d{6}\\.xls,PED\\d{8}_\\d{6}\\.xls" << false
                                   << QStringList{generated};
        QTest::newRow("3 PathFind") << 3
                                    << "REMESSA_CLIENTE-[\\d-]+\\.txt,REMESSA_PEDIDO-[\\d-]+\\.txt,"
                                       "REMESSA_PRODUTO-[\\d-]+\\.txt"
                                    << true << QStringList{"Arquivos gerados com sucesso!"};
        // Roadnet reports success twice, once with the singular text and once with the plural one,
        // in that order.
        QTest::newRow("5 Roadnet") << 5 << "Pedido-[\\d-]+\\.txt,Produto-[\\d-]+\\.txt,REMESSA_CLIENTE-[\\d-]+\\.txt"
                                   << true << QStringList{generated, "Arquivos gerados com sucesso!"};
        QTest::newRow("other code like PathFind") << 7
                                                  << "REMESSA_CLIENTE-[\\d-]+\\.txt,REMESSA_PEDIDO-[\\d-]+\\.txt,"
                                                     "REMESSA_PRODUTO-[\\d-]+\\.txt"
                                                  << true << QStringList{"Arquivos gerados com sucesso!"};
    }
    void dispatchPerLayout()
    {
        QFETCH(int, layout);
        QFETCH(QString, files);
        QFETCH(bool, fullPath);
        QFETCH(QStringList, messages);
        Fixture f(layout);
        // Fixes the meaning of the row numbers used throughout: row 0 is order 2001 and row 1 is
        // order 2003. Order 2002 is not pending and so not listed.
        QCOMPARE(pendingIds(*f.screen), QStringLiteral("2001,2003"));
        f.gerar(Screen::Pendentes, {0, 1});
        QCOMPARE(f.ui.texts(MessageKind::Confirmation),
                 QStringList{QStringLiteral("Confirma a geração dos Arquivos de Roteirização de Remessa para os "
                                            "pedidos selecionados?")});
        QVERIFY2(f.ui.texts(MessageKind::Error).isEmpty(), qPrintable(f.ui.texts(MessageKind::Error).join('\n')));
        QCOMPARE(f.ui.texts(MessageKind::Information), messages);
        // The names are joined by commas and the pattern is anchored at both ends, so an extra
        // file fails the test just as a missing one does.
        QVERIFY2(QRegularExpression(QStringLiteral("^%1$").arg(files)).match(f.files().join(',')).hasMatch(),
                 qPrintable(f.files().join(',')));
        const QMap<qlonglong, QString> ledger = f.ledger();
        QCOMPARE(ledger.keys(), (QList<qlonglong>{2001, 2003}));
        // Drops the state letter and the space: "E PED20261101_101500.txt" would leave
        // "PED20261101_101500.txt".
        const QString recorded = ledger.value(2001).mid(2);
        QCOMPARE(recorded.startsWith(f.folder()), fullPath);
        // A bare name has to be looked up in the export folder, whereas a full path is checked as
        // it was recorded.
        QVERIFY(QFileInfo::exists(fullPath ? recorded : QDir(f.folder()).filePath(recorded)));
        // The search after the run shows the orders gone from the pending list.
        QCOMPARE(pendingIds(*f.screen), QString());
        QVERIFY(!f.screen->isProgressVisible());
    }

    void redispatchRewritesTheLedgerRows_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("1 generic") << 1;
        QTest::newRow("2 Visilog") << 2;
        QTest::newRow("3 PathFind") << 3;
        QTest::newRow("5 Roadnet") << 5;
    }
    // Sends one order, then sends it again from the tab of sent orders. The ledger row must be
    // updated in place: the count stays 1 and the id stays the same, while the file name changes
    // to that of the new orders file.
    void redispatchRewritesTheLedgerRows()
    {
        QFETCH(int, layout);
        Fixture f(layout);
        f.gerar(Screen::Pendentes, {0});
        // The id is read between the two runs, because a row deleted and inserted again would keep
        // the count at 1 but get through unnoticed otherwise.
        const QVariant id = f.db.value(QStringLiteral("SELECT id_pedido_integracao FROM valto_ven.pedido_integracao"));
        const QStringList before = f.files();
        QTest::qWait(1100); // a new second for the time-stamped names
        // The ledger holds one order at this point, so row 0 of the sent list is the order just
        // dispatched.
        f.gerar(Screen::Enviados, {0});
        QCOMPARE(f.ui.texts(MessageKind::Confirmation).last(),
                 QStringLiteral("Confima a geração dos Arquivos de Remessa para os pedidos selecionados?"));
        QVERIFY2(f.ui.texts(MessageKind::Error).isEmpty(), qPrintable(f.ui.texts(MessageKind::Error).join('\n')));
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido_integracao")).toInt(), 1);
        QCOMPARE(f.db.value(QStringLiteral("SELECT id_pedido_integracao FROM valto_ven.pedido_integracao")), id);
        // Growth shows that the second run left the first run's files in place and added at least
        // one name. How many it adds depends on the layout.
        QVERIFY(f.files().size() > before.size());
        const QString file = f.ledger().value(2001).mid(2);
        // Layouts 3 and 5 record a path and the others a bare name; fileName() reduces both to the
        // form that files() returns.
        QVERIFY2(!before.contains(QFileInfo(file).fileName()), qPrintable(file));
    }

    void visilogSendsClientsByTheirLedgerState_data()
    {
        QTest::addColumn<QString>("state"); // of client 200's ledger row; empty: none
        QTest::addColumn<QString>("entry"); // the clients workbook's ID_Entrada; empty: no workbook
        QTest::newRow("no row: inclusion") << ""
                                           << "I";
        QTest::newRow("sent already: not again") << "E"
                                                 << "";
        QTest::newRow("to send again: alteration") << "P"
                                                   << "A";
    }
    // The client's own ledger row decides whether a clients workbook is written and how the client
    // is entered in it. With no row the client goes out as "I", with "P" as "A", and with "E"
    // there is no workbook and the old row must stay as it was.
    void visilogSendsClientsByTheirLedgerState()
    {
        QFETCH(QString, state);
        QFETCH(QString, entry);
        Fixture f(2);
        // An empty state means that no row is inserted, which is a different case from a row with
        // an empty state.
        if (!state.isEmpty())
            f.testDb.exec(
                QStringLiteral("INSERT INTO valto_ven.cliente_integracao (id_cliente_integracao, codigo_cliente, "
                               "situacao_integracao, nome_arquivo) VALUES (1, 200, :s, 'CLI-antigo.xls')"),
                {{QStringLiteral("s"), state}});
        f.gerar(Screen::Pendentes, {0, 1});
        const QStringList workbooks = f.files();
        // One workbook is the orders alone, two are clients and orders. The sorted names put CLI
        // before PED, so first() is the clients workbook when there are two.
        QCOMPARE(workbooks.size(), entry.isEmpty() ? 1 : 2);
        // The query needs no condition because both orders belong to client 200, so the table
        // holds a single row after the run.
        Rows client =
            f.db.run(QStringLiteral("SELECT situacao_integracao, nome_arquivo FROM valto_ven.cliente_integracao"));
        QVERIFY(client.next());
        // A client that was sent ends as "E" with the new workbook's name, whether it began with
        // no row or with "P". One that was skipped keeps its state and CLI-antigo.xls.
        QCOMPARE(client.value(0).toString(), entry.isEmpty() ? state : QStringLiteral("E"));
        QCOMPARE(client.value(1).toString(), entry.isEmpty() ? QStringLiteral("CLI-antigo.xls") : workbooks.first());
        QCOMPARE(f.ledger().size(), 2); // the orders are sent whatever the client's state
        if (!entry.isEmpty()) {
            const QJsonArray rows =
                test::readWorkbook(QDir(f.folder()).filePath(workbooks.first()))["sheets"][0]["rows"].toArray();
            QCOMPARE(rows.size(), 2); // titles and the one client of both orders
            QCOMPARE(rows[1][0]["value"].toString(), entry);
        }
    }

    // The first dispatch of a client in state "E" writes no clients workbook, but a re-dispatch
    // ignores that state and sends the client as "A".
    void visilogRedispatchSendsEveryClientAsAlteration()
    {
        Fixture f(2);
        f.testDb.exec(QStringLiteral("INSERT INTO valto_ven.cliente_integracao (id_cliente_integracao, codigo_cliente, "
                                     "situacao_integracao, nome_arquivo) VALUES (1, 200, 'E', 'CLI-antigo.xls')"));
        f.gerar(Screen::Pendentes, {0});
        QCOMPARE(f.files().size(), 1); // the client was integrated already: orders only
        QTest::qWait(1100);
        f.gerar(Screen::Enviados, {0});
        // The first run wrote no CLI file, so the single match must come from the re-dispatch.
        const QStringList clients = f.files().filter(QStringLiteral("CLI"));
        QCOMPARE(clients.size(), 1);
        const QJsonArray rows =
            test::readWorkbook(QDir(f.folder()).filePath(clients.first()))["sheets"][0]["rows"].toArray();
        QCOMPARE(rows[1][0]["value"].toString(), QStringLiteral("A"));
    }

    // Both orders belong to one client, which gets a single record. Its address comes from the
    // first order in the list, so 2001 supplies it and the delivery place of 2003 does not appear.
    void firstOrderOfAClientDecidesItsRecord()
    {
        Fixture f(1);
        f.gerar(Screen::Pendentes, {0, 1}); // 2001 (the client's own address) and 2003 (a delivery place)
        const QStringList clients = f.files().filter(QStringLiteral("CLI"));
        QFile file(QDir(f.folder()).filePath(clients.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Splitting text that ends in a line feed gives an empty last element, so one record
        // counts as 2 parts.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 2); // one line and the end
        QVERIFY(lines.first().contains("Rua das Flores, 123"));
    }

    // A column filter changes what the grid shows, not what is marked. The test marks both orders,
    // hides one and expects both in the file and in the ledger.
    void markedRowHiddenByTheFilterIsWrittenAndRecorded()
    {
        Fixture f(3);
        // The marks are set while both rows are visible; the filter comes afterwards and leaves
        // them on the source list.
        f.screen->MarcaPendentes(1);
        ListGrid* grid = f.screen->grid(QStringLiteral("cxGridPendentesDBTV"));
        grid->filter()->setColumnFilter(grid->sourceColumn(QStringLiteral("CIDADE")), QStringLiteral("São Paulo"));
        // Makes sure that the filter really hides a row; otherwise the rest of the test would pass
        // without proving anything.
        QCOMPARE(grid->model()->rowCount(), 1);
        f.ui.confirmAnswers << true;
        // The button is clicked directly because gerar() would search again and the marks set
        // above would be lost.
        f.screen->findChild<QToolButton*>(QStringLiteral("B_Gerar"))->click();
        QFile orders(QDir(f.folder()).filePath(f.files().filter(QStringLiteral("REMESSA_PEDIDO")).first()));
        QVERIFY(orders.open(QIODevice::ReadOnly));
        // The orders file of this layout ends each order's record with CR LF, so counting the
        // pairs counts the orders.
        QCOMPARE(orders.readAll().count("\r\n"), 2); // key list 1 held both marked orders
        // The ledger holds what the file holds, so the hidden order is not sent a second time later.
        QCOMPARE(f.ledger().keys(), (QList<qlonglong>{2001, 2003}));
    }

    // Roadnet's items file fails while the orders' ledger rows wait in their transaction: it is rolled back
    // before the message is shown, so that no lock is held while the user reads it.
    void aWriterFailureRollsTheLedgerBackBeforeItIsShown()
    {
        Fixture f(5);
        // For the PostgreSQL driver the handle is a QVariant that holds a PGconn*. data() points
        // at that pointer, hence the cast to a pointer to a pointer and the dereference.
        PGconn* connection = *static_cast<PGconn* const*>(f.testDb.connection().driver()->handle().data());
        // Stays empty unless the expected message appears, so the check below can tell "not shown"
        // from "shown in the wrong state".
        std::optional<PGTransactionStatusType> whenShown;
        // Runs at the moment a message is shown. The text is matched because the clients file
        // fails too, and its message is not the one under test. PQtransactionStatus reads libpq's
        // own record of the state and sends no query that could disturb it.
        f.ui.onMessage = [&](MessageKind kind, const QString& text) {
            if (kind == MessageKind::Error && text.contains(QStringLiteral("remessa para pedidos")))
                whenShown = PQtransactionStatus(connection);
        };
        {
            const FileSizeLimit limit(150); // neither the clients nor the items fit
            // The block ends right after the run, so the limit is lifted before the checks read
            // the database and the folder.
            f.gerar(Screen::Pendentes, {0, 1});
        }
        QVERIFY(whenShown);
        // Idle means that no transaction was open when the user saw the message, so the rollback
        // had already been done.
        QCOMPARE(*whenShown, PQTRANS_IDLE);
        QVERIFY(f.ledger().isEmpty());
        QCOMPARE(QDir(f.folder()).entryList(QDir::Files), QStringList());
    }

    // Dispatched inside a transaction the host left open: the ledger rows are the host's to commit, so the
    // files wait hidden; once the host commits, the next dispatch of the company publishes them.
    void aDispatchInsideTheHostsTransactionWaitsForItsCommit()
    {
        Fixture f(3);
        // A QSqlDatabase copy refers to the same connection, so the transaction begun here is the
        // one in which the dispatch finds itself.
        QSqlDatabase host = f.testDb.connection();
        QVERIFY(host.transaction());
        f.gerar(Screen::Pendentes, {0, 1});
        QVERIFY2(f.ui.texts(MessageKind::Error).join('\n').contains(QStringLiteral("transação aberta pelo sistema")),
                 qPrintable(f.ui.texts(MessageKind::Error).join('\n')));
        // The filter lacks QDir::Hidden, so files that wait under hidden names do not count. What
        // matters here is that none is published yet.
        QCOMPARE(QDir(f.folder()).entryList(QDir::Files), QStringList());
        QVERIFY(host.commit());
        // Nothing is marked, so this run has no orders of its own to send; it still publishes the
        // files left waiting by the first one.
        f.gerar(Screen::Pendentes, {});
        QVERIFY2(f.ui.texts(MessageKind::Information).join('\n').contains(QStringLiteral("foram publicados agora")),
                 qPrintable(f.ui.texts(MessageKind::Information).join('\n')));
        // Layout 3 writes clients, orders and products, hence three files for the two ledger rows.
        QCOMPARE(QDir(f.folder()).entryList(QDir::Files).size(), 3);
        QCOMPARE(f.ledger().size(), 2);
    }

    // The rows are marked, so it is the "No" alone that keeps the folder and the ledger empty.
    // Both orders must still be on the pending list afterwards.
    void noAnswerChangesNothing()
    {
        Fixture f(3);
        f.gerar(Screen::Pendentes, {0, 1}, false);
        QVERIFY(f.files().isEmpty());
        QVERIFY(f.ledger().isEmpty());
        QCOMPARE(pendingIds(*f.screen), QStringLiteral("2001,2003"));
        QCOMPARE(f.screen->Q_Pedidos().markedCount(), 0); // the search after the click
    }

    void nothingMarked_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("generic: silently nothing") << 1 << QStringList();
        QTest::newRow("Visilog: silently nothing") << 2 << QStringList();
        QTest::newRow("PathFind") << 3 << QStringList{nothingSelectedMessage};
        QTest::newRow("Roadnet") << 5 << QStringList{nothingSelectedMessage};
    }
    // The confirmation would be answered with yes, so the lack of marks is what stops the run.
    // Layouts 1 and 2 end without any error or success message, while 3 and 5 show one error.
    void nothingMarked()
    {
        QFETCH(int, layout);
        QFETCH(QStringList, errors);
        Fixture f(layout);
        f.gerar(Screen::Pendentes, {});
        QCOMPARE(f.ui.texts(MessageKind::Error), errors);
        QVERIFY(f.ui.texts(MessageKind::Information).isEmpty());
        QVERIFY(f.files().isEmpty());
        QVERIFY(f.ledger().isEmpty());
    }

    // One order that cannot be written fails the whole run: 2003 has nothing wrong with it, yet it
    // stays pending along with 2001.
    void failedOrdersFileLeavesTheOrdersPending()
    {
        Fixture f(3);
        // Gives order 2001 an item whose product has a net weight of 0, which makes the orders
        // file of this layout fail.
        f.testDb.exec(QStringLiteral(
            "INSERT INTO valto_ven.produto (sequencial_produto, codigo_produto, descricao, tipo_unidade_medida, "
            "peso_liquido, situacao) VALUES (14, 'P-ZERO', 'Sem peso', 'P', 0, 0);"
            "INSERT INTO valto_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_produto, "
            "quantidade, "
            "expedido, modo_embarque) VALUES (7, 2001, 14, 2, 1, 'B');"));
        f.gerar(Screen::Pendentes, {0, 1});
        QCOMPARE(f.ui.texts(MessageKind::Error).size(), 1);
        QVERIFY(f.ui.texts(MessageKind::Error)
                    .first()
                    .startsWith(QStringLiteral("Não foi possível gerar o arquivo de remessa para pedidos!")));
        QVERIFY(f.ledger().isEmpty());
        QCOMPARE(pendingIds(*f.screen), QStringLiteral("2001,2003"));
    }

    void missingExportFolderStopsTheRun_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("generic") << 1;
        QTest::newRow("Visilog") << 2;
        QTest::newRow("PathFind") << 3;
    }
    // A run without an export folder must stop with a single error that names the missing
    // parameter, record nothing and hide the progress panel again.
    void missingExportFolderStopsTheRun()
    {
        QFETCH(int, layout);
        Fixture f(layout);
        // Three blanks must count as no folder at all; the CLI test covers the same parameter set
        // to NULL.
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = '   '"));
        f.screen->selectCompany(20); // reopens the parameters
        f.gerar(Screen::Pendentes, {0});
        QCOMPARE(f.ui.texts(MessageKind::Error).size(), 1);
        QVERIFY(f.ui.texts(MessageKind::Error).first().contains(QStringLiteral("Caminho Arquivo Exportação")));
        QVERIFY(f.ledger().isEmpty());
        QVERIFY(!f.screen->isProgressVisible());
    }

    void ordersNoLongerPendingAreLeftOut()
    {
        Fixture f(3);
        f.screen->pgPedidos()->setCurrentIndex(Screen::Pendentes);
        // Another session sends 2001 after this screen listed it as pending.
        Database other;
        other.attach(f.testDb.openSession(QStringLiteral("other-session")));
        // Writes the ledger row through the other session, so the database has 2001 as sent while
        // this screen's list, not searched again, still offers it.
        ledger::gravaPedidos(other,
                             {{QStringLiteral("2001"), QStringLiteral("L"), QStringLiteral("E")}},
                             QStringLiteral("/outra/REMESSA_PEDIDO.txt"));
        // Marks the stale list as it stands. gerar() would search first, and 2001 would drop out
        // before the run could meet it.
        f.screen->MarcaPendentes(1);
        f.ui.confirmAnswers << true;
        f.screen->findChild<QToolButton*>(QStringLiteral("B_Gerar"))->click();
        QCOMPARE(f.ui.texts(MessageKind::Warning),
                 QStringList{QStringLiteral("Pedidos que deixaram de estar pendentes (enviados por outra sessão, "
                                            "cancelados ou bloqueados) e ficaram fora desta remessa: 2001")});
        const QMap<qlonglong, QString> ledger = f.ledger();
        // The row of the other session must survive untouched: this run may not replace its file
        // name with its own.
        QCOMPARE(ledger.value(2001), QStringLiteral("E /outra/REMESSA_PEDIDO.txt"));
        QVERIFY(ledger.value(2003).contains(f.folder()));
        QFile orders(QDir(f.folder()).filePath(f.files().filter(QStringLiteral("REMESSA_PEDIDO")).first()));
        QVERIFY(orders.open(QIODevice::ReadOnly));
        QCOMPARE(orders.readAll().count("\r\n"), 1); // 2003 alone
    }

    // A run takes a lock for its company. While another session holds that lock, the click is
    // refused with the busy message and leaves no files or rows; once it is released, the same
    // click succeeds.
    void oneRunPerCompanyAtATime()
    {
        Fixture f(1);
        Database other;
        other.attach(f.testDb.openSession(QStringLiteral("other-session")));
        // Held in an optional so that reset() can release it in the middle of the test. It is
        // declared after the session it uses and is therefore destroyed before it.
        std::optional<Database::SessionLock> running(std::in_place, other, dispatchLockSpace, 20);
        QVERIFY(running->acquired());
        f.gerar(Screen::Pendentes, {0, 1});
        QCOMPARE(f.ui.texts(MessageKind::Error), QStringList{dispatchBusyMessage(20)});
        QVERIFY(f.files().isEmpty());
        QVERIFY(f.ledger().isEmpty());
        QVERIFY(!f.screen->isProgressVisible());
        running.reset(); // the other run ends
        f.gerar(Screen::Pendentes, {0, 1});
        QCOMPARE(f.ledger().size(), 2);
    }

    void aSecondRunInTheSameSessionIsRefused()
    {
        // A second screen of the same host, or a click while a run lets the window work: one connection.
        Fixture f(3);
        // The lock is held through the screen's own Database, unlike in oneRunPerCompanyAtATime,
        // so the refusal cannot depend on the holder being another session.
        const Database::SessionLock running(f.db, dispatchLockSpace, 20);
        QVERIFY(running.acquired());
        f.gerar(Screen::Pendentes, {0, 1});
        QCOMPARE(f.ui.texts(MessageKind::Error), QStringList{dispatchBusyMessage(20)});
        QVERIFY(f.files().isEmpty());
        QVERIFY(f.ledger().isEmpty());
    }

    // The rows share one scheme: 0 when the command did its work, 1 when the run was refused or
    // could not send the orders, and 2 when the command line itself is wrong. Texts for status 2
    // begin with "routing: ".
    void cliExitStatuses_data()
    {
        QTest::addColumn<QString>("setup"); // SQL run before the command
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says"); // a line of the output (stdout, then stderr)
        const QStringList period{"--from", "01/11/2026", "--to", "30/11/2026"};
        const QStringList yes{"--company", "20", "--yes", "dispatch"};
        QTest::newRow("everything sent") << QString() << yes + period + QStringList{"--all"} << 0
                                         << "dispatched: 2 of 2 orders; files: ";
        QTest::newRow("no terminal to confirm")
            << QString() << QStringList{"--company", "20", "dispatch"} + period + QStringList{"--all"} << 1
            << "error: Não há terminal para responder à confirmação: use --yes para confirmar.";
        QTest::newRow("order not pending") << QString() << yes + period + QStringList{"--orders", "2001,2002"} << 1
                                           << "error: O pedido 2002 não está na lista de pendentes do período.";
        QTest::newRow("no export folder") << "UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = NULL"
                                          << yes + period + QStringList{"--all"} << 1 << "dispatched: 0 of 2 orders";
        // Company 21 exists and is linked to the current database user, so the parameters are what
        // it lacks when the program refuses it.
        QTest::newRow("company without parameters")
            << "INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (21, 'Sem Parametros');"
               "INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) VALUES (current_user, 21)"
            << QStringList{"--company", "21", "--yes", "dispatch"} + period + QStringList{"--all"} << 1
            << "error: A empresa 21 não tem parâmetros de venda cadastrados";
        QTest::newRow("from after to") << QString()
                                       << yes + QStringList{"--from", "30/11/2026", "--to", "01/11/2026", "--all"} << 2
                                       << "routing: --from is after --to";
        QTest::newRow("empty order list")
            << QString() << yes + period + QStringList{"--orders", ""} << 2 << "routing: --orders needs order numbers";
        // A lone comma gives a list that is not empty as text but holds no number, so it must be
        // refused just as the empty value above is.
        QTest::newRow("order list of commas")
            << QString() << yes + period + QStringList{"--orders", ","} << 2 << "routing: --orders needs order numbers";
        QTest::newRow("list: from after to")
            << QString()
            << QStringList{"--company", "20", "orders", "pending", "--from", "30/11/2026", "--to", "01/11/2026"} << 2
            << "routing: --from is after --to";
        QTest::newRow("list: company without parameters")
            << "INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (21, 'Sem Parametros');"
               "INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) VALUES (current_user, 21)"
            << QStringList{"--company", "21", "orders", "pending"} + period << 1
            << "error: A empresa 21 não tem parâmetros de venda cadastrados";
        QTest::newRow("neither orders nor all")
            << QString() << yes + period << 2 << "routing: give either --orders N,N,... or --all";
        QTest::newRow("help") << QString() << QStringList{"--help"} << 0 << "usage: routing [--db URL]";
    }
    void cliExitStatuses()
    {
        QFETCH(QString, setup);
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        Fixture f(3);
        if (!setup.isEmpty())
            f.testDb.exec(setup);
        const CliResult cli = runCli(f.testDb, arguments);
        const QString output = cli.out + cli.err;
        // Checked before the status so that a failure prints the program's whole output, which
        // explains a wrong status better than the number does.
        QVERIFY2(output.contains(says), qPrintable(output));
        QCOMPARE(cli.status, status);
        // Two ledger rows are expected just when a dispatch ended with 0. Help also ends with 0
        // but sends nothing, so the status alone would not do.
        QCOMPARE(f.ledger().size(), arguments.contains(QStringLiteral("dispatch")) && status == 0 ? 2 : 0);
    }

    // Runs the same dispatch once through the screen and once through the program, each with its
    // own database and folder, and compares file names, contents and recorded orders. The program
    // gets the numbers as 2003,2001, so equal files also show that the argument order does not
    // matter.
    void cliWritesTheSameFilesAndRows()
    {
        Fixture screenRun(3);
        screenRun.gerar(Screen::Pendentes, {0, 1});
        Fixture cliRun(3);
        const CliResult cli = runCli(cliRun.testDb,
                                     {"--company",
                                      "20",
                                      "--yes",
                                      "dispatch",
                                      "--from",
                                      "01/11/2026",
                                      "--to",
                                      "30/11/2026",
                                      "--orders",
                                      "2003,2001"});
        const QString output = cli.out;
        QCOMPARE(cli.status, 0);
        QStringList files;
        // The program names the files as clients, products, orders, which is not the sorted order
        // of files(), so the expected list is built by hand.
        for (const QString& file : {"REMESSA_CLIENTE", "REMESSA_PRODUTO", "REMESSA_PEDIDO"})
            files << QDir(cliRun.folder()).filePath(cliRun.files().filter(file).value(0));
        QCOMPARE(
            output,
            QStringLiteral("confirmation: Confirma a geração dos Arquivos de Roteirização de Remessa para os pedidos "
                           "selecionados?\ninformation: Arquivos gerados com sucesso!\ndispatched: 2 of 2 orders; "
                           "files: ") +
                files.join(QStringLiteral(", ")) + QLatin1Char('\n'));
        QCOMPARE(cliRun.files(), screenRun.files());
        for (const QString& file : screenRun.files()) {
            QFile a(QDir(screenRun.folder()).filePath(file));
            QFile b(QDir(cliRun.folder()).filePath(file));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QCOMPARE(b.readAll(), a.readAll());
        }
        // Only the order numbers are compared: this layout records full paths, and the two folders
        // differ.
        QCOMPARE(cliRun.ledger().keys(), screenRun.ledger().keys());
    }
};

// Supplies main() with the application object that widgets need and runs the private slots above.
// The moc file has to be included because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDispatchRun)
#include "tst_dispatch_run.moc"
