// The journal of runs: the outcome a run's messages, exceptions and cancels give its row, the row
// written even after a cancel, the files measured and hashed as left, a journal that cannot be written
// never failing the run, an older module schema brought up to date, and the history's filters.

#include "routing_screen/core/run_history.h"
#include "shell/core/database.h"
#include "shell/core/module_schema.h"
#include "shell/core/record_list_model.h"
#include "shell/core/run_journal.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using namespace routing::test;

namespace {

// Each test starts from its own database, a Database attached to it and a scripted Ui, so runs of
// one test never reach another. The usual path is to begin a RunJournal, feed it messages, files
// or counts, end it, and then read the row back by plain SQL on the same Database, which checks
// the table and not the journal's own idea of it. testDb stands before db because members are
// destroyed in reverse: the connection has to outlive the Database attached to it.
struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;

    Fixture() { db.attach(testDb.connection()); }

    // Newest means the highest id_execucao, whatever the run's start time. With no row at all the
    // map is empty, so a lookup gives an empty string and a comparison with a real result fails.
    // Callers name the columns in upper case.
    QVariantMap newestRow()
    {
        Rows rows = db.run(QStringLiteral("SELECT * FROM valto_mat.integracao_execucao ORDER BY id_execucao DESC "
                                          "LIMIT 1"));
        return rows.next() ? rows.row() : QVariantMap();
    }
    int runs() { return db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_execucao")).toInt(); }
};

// An existing file is truncated. An open that fails or a short write gives false, and the QFile
// closes on return, so the bytes are out before a journal measures the file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data feeds the slot of the same
// name, which then runs once per row with a new Fixture.
class TestRunJournal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void outcome_data();
    void outcome();
    void aCancelledRunStillEndsItsRow();
    void aRunLeftByAnExceptionIsEnded();
    void filesAreMeasuredAsLeft_data();
    void filesAreMeasuredAsLeft();
    void aPathPastTheColumnStillEndsTheRow();
    void nothingIsWrittenForARunNeverBegun();
    void aJournalThatCannotBeWrittenLeavesTheRunAlone();
    void anyUserOfTheHostJournals();
    void timesFollowTheHostsClock();
    void historyWithoutTheTablesIsEmpty();
    void anOlderModuleSchemaIsBroughtUpToDate();
    void historyFilters_data();
    void historyFilters();
};

// The first column is matched by its start or its end in outcome(), so one text can set off two
// messages. An empty reason stands for a row whose MOTIVO holds no text.
void TestRunJournal::outcome_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("shown"); // the messages that reached the screen

    QTest::newRow("nothing said") << "none" << run_result::done << "" << 0;
    QTest::newRow("information") << "information" << run_result::done << "" << 1;
    QTest::newRow("warning") << "warning" << run_result::warned << "cuidado" << 1;
    // Both messages reach the screen, hence 2, but the row keeps one outcome: the error outranks
    // the warning before it, and its text is the reason.
    QTest::newRow("error after a warning") << "warning+error" << run_result::failed << "deu errado" << 2;
    QTest::newRow("exception") << "exception" << run_result::failed << "falhou no meio" << 0;
    // This arrives through ui.error() like the error above, yet counts as cancelled and not
    // failed. What differs is the wording, so the journal's result depends on the text of the
    // message.
    QTest::newRow("service cancelled") << "service cancel" << run_result::cancelled
                                       << "Requisição cancelada pelo usuário em http://x" << 1;
    QTest::newRow("failure given") << "fail" << run_result::failed << "O arquivo não foi gravado." << 0;
}

void TestRunJournal::outcome()
{
    QFETCH(QString, what);
    QFETCH(QString, result);
    QFETCH(QString, reason);
    QFETCH(int, shown);
    Fixture f;
    {
        // The inner scope destroys the journal before the final checks, so they see the row as the
        // destructor leaves it.
        RunJournal journal(f.db, &f.ui);
        journal.begin(3, run_operation::dispatch, QStringLiteral("ref"));
        // begin() writes the row at once as running; a run that never came to its end would still
        // show in the table.
        QCOMPARE(f.newestRow().value(QStringLiteral("RESULTADO")).toString(), run_result::running);
        try {
            journal.guard([&] {
                // Messages have to go through the journal's Ui: it notes them for the outcome and
                // passes them on to f.ui, whose list is counted at the end.
                Ui& ui = journal.ui();
                if (what == QLatin1String("information"))
                    ui.information(QStringLiteral("tudo certo"));
                if (what.startsWith(QLatin1String("warning")))
                    ui.warning(QStringLiteral("cuidado"));
                // "warning+error" matches the start tested above and the end tested here, so the
                // warning is always given first and the error second.
                if (what.endsWith(QLatin1String("error")))
                    ui.error(QStringLiteral("deu errado"));
                if (what == QLatin1String("service cancel"))
                    ui.error(reason);
                // fail() sets the outcome without a message, which is why its data row expects
                // nothing on the screen.
                if (what == QLatin1String("fail"))
                    journal.fail(reason);
                if (what == QLatin1String("exception"))
                    throw Error(reason);
            });
        } catch (const Error& e) {
            // guard() notes the exception for the row and lets it go on unchanged, so the caller
            // still handles the error itself.
            QCOMPARE(e.message(), reason);
        }
        // The counts are given after the guarded work and before end(), and the checks below
        // expect them in the row for failed and cancelled runs too.
        journal.countOrders(2);
        journal.countLines(5);
        journal.countRoutes(1);
        journal.end();
    }
    const QVariantMap row = f.newestRow();
    QCOMPARE(row.value(QStringLiteral("RESULTADO")).toString(), result);
    QCOMPARE(row.value(QStringLiteral("MOTIVO")).toString(), reason);
    QCOMPARE(row.value(QStringLiteral("OPERACAO")).toString(), run_operation::dispatch);
    QCOMPARE(row.value(QStringLiteral("REFERENCIA")).toString(), QStringLiteral("ref"));
    QCOMPARE(row.value(QStringLiteral("CODIGO_EMPRESA")).toInt(), 3);
    QCOMPARE(row.value(QStringLiteral("USUARIO")).toString(), f.db.UsuarioBanco());
    QVERIFY(!row.value(QStringLiteral("FIM")).isNull());
    QCOMPARE(row.value(QStringLiteral("PEDIDOS")).toInt(), 2);
    QCOMPARE(row.value(QStringLiteral("LINHAS")).toInt(), 5);
    QCOMPARE(row.value(QStringLiteral("ROTAS")).toInt(), 1);
    QCOMPARE(f.ui.shown.size(), shown);
}

// The statement layer refuses statements after a cancel; the row's end is bookkeeping the run still owes.
void TestRunJournal::aCancelledRunStillEndsItsRow()
{
    Fixture f;
    RunJournal journal(f.db, &f.ui);
    journal.begin(3, run_operation::fileImport);
    // The cancel comes before the guarded statement, so the refusal does not hang on timing;
    // pg_sleep(0) would otherwise return at once.
    f.db.cancel();
    QVERIFY_THROWS_EXCEPTION(StatementCancelled,
                             journal.guard([&] { f.db.run(QStringLiteral("SELECT pg_sleep(0)")); }));
    // The cancel is still in force here, so the journal has to get its closing statement past the
    // refusal that just stopped the run's own.
    journal.end();
    // newestRow() goes through the same Database and would itself be refused without this reset.
    f.db.resetCancel();
    const QVariantMap row = f.newestRow();
    QCOMPARE(row.value(QStringLiteral("RESULTADO")).toString(), run_result::cancelled);
    QCOMPARE(row.value(QStringLiteral("MOTIVO")).toString(), StatementCancelled().message());
}

// Neither guard() nor end() is called: unwinding destroys the journal, and its destructor closes
// the open row. The destructor has no access to the exception, so MOTIVO gets a fixed sentence and
// "boom" is not in it.
void TestRunJournal::aRunLeftByAnExceptionIsEnded()
{
    Fixture f;
    try {
        RunJournal journal(f.db, &f.ui);
        journal.begin(3, run_operation::productsLoad);
        throw Error(QStringLiteral("boom"));
    } catch (const Error&) {
    }
    const QVariantMap row = f.newestRow();
    QCOMPARE(row.value(QStringLiteral("RESULTADO")).toString(), run_result::failed);
    QCOMPARE(row.value(QStringLiteral("MOTIVO")).toString(), QStringLiteral("Interrompida por um erro."));
    QVERIFY(!row.value(QStringLiteral("FIM")).isNull());
}

// The file starts as "abc", 3 bytes, and a change appends "d", making 4. The last row is the
// telling one: the early hash belongs to 3 bytes that are no longer what the file holds, so it has
// to be dropped and taken again.
void TestRunJournal::filesAreMeasuredAsLeft_data()
{
    QTest::addColumn<bool>("hashedEarly");
    QTest::addColumn<bool>("changedAfter");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("sha256");
    const QString abc = QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const QString abcd = QStringLiteral("88d4266fd4e6338d13b845fcf289579d209c897823b9217da3e161936f031589");
    QTest::newRow("hashed at the end") << false << true << 4 << abcd;
    QTest::newRow("hashed early, left alone") << true << false << 3 << abc;
    QTest::newRow("hashed early, changed after") << true << true << 4 << abcd;
}

void TestRunJournal::filesAreMeasuredAsLeft()
{
    QFETCH(bool, hashedEarly);
    QFETCH(bool, changedAfter);
    QFETCH(int, size);
    QFETCH(QString, sha256);
    Fixture f;
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("PEDIDO.txt"));
    QVERIFY(writeFile(written, "abc"));
    {
        RunJournal journal(f.db, &f.ui);
        journal.begin(3, run_operation::dispatch);
        if (hashedEarly) {
            // The hash is made apart from this call, so the test waits; without the pause the
            // append below could come first and no outdated hash would be tried.
            journal.hashNow(written);
            QTest::qWait(200); // the early hash reads "abc"
        }
        // The same path is given once as read and once as written, and each gets its own row. The
        // path between them names a file that does not exist and is expected to leave none.
        journal.read(written);
        journal.wrote(dir.filePath(QStringLiteral("removed-again.txt")));
        journal.wrote(written);
        if (changedAfter) {
            QFile file(written);
            QVERIFY(file.open(QIODevice::Append)); // what the file holds when the run ends counts
            file.write("d");
            file.close();
        }
        journal.end();
    }
    Rows rows = f.db.run(QStringLiteral("SELECT ordem, sentido, nome, tamanho, sha256 FROM "
                                        "valto_mat.integracao_execucao_arquivo ORDER BY ordem"));
    // Both directions expect the final size and hash. In the changed cases the file was 3 bytes
    // when read() was called, and its row still says 4, so measuring waits for end().
    for (const QString& direction : {QStringLiteral("Lido"), QStringLiteral("Gravado")}) {
        QVERIFY(rows.next());
        QCOMPARE(rows.value(1).toString(), direction);
        QCOMPARE(rows.value(2).toString(), written);
        QCOMPARE(rows.value(3).toInt(), size);
        QCOMPARE(rows.value(4).toString(), sha256);
    }
    // A third row here would be the file that was not there when the run ended.
    QVERIFY(!rows.next());
}

// The end and the files go in one statement: a path longer than the column is kept cut, and the run's
// end with it.
void TestRunJournal::aPathPastTheColumnStillEndsTheRow()
{
    Fixture f;
    QTemporaryDir dir;
    QString folder = dir.path();
    // Five levels of a slash and 200 letters add 1005 characters to the temporary folder, which
    // alone passes the column's 1000, while each name stays under the 255 that common file systems
    // allow.
    for (int level = 0; level < 5; ++level)
        folder += QLatin1Char('/') + QString(200, QLatin1Char('p'));
    QVERIFY(QDir().mkpath(folder));
    const QString written = folder + QStringLiteral("/PEDIDO.txt");
    QVERIFY(writeFile(written, "abc"));
    {
        RunJournal journal(f.db, &f.ui);
        journal.begin(3, run_operation::dispatch);
        journal.wrote(written);
        journal.end();
    }
    // The kept path is its first 1000 characters, so the file name at its end is lost, but the run
    // is still recorded as done.
    QCOMPARE(f.newestRow().value(QStringLiteral("RESULTADO")).toString(), run_result::done);
    QCOMPARE(f.db.value(QStringLiteral("SELECT nome FROM valto_mat.integracao_execucao_arquivo")).toString(),
             written.left(1000));
}

// A declined confirmation or a run stopped before it began is no run.
void TestRunJournal::nothingIsWrittenForARunNeverBegun()
{
    Fixture f;
    {
        RunJournal journal(f.db, &f.ui);
        // The message comes before begin(), which is what makes the row, so neither it nor the
        // end() after it has anything to write to.
        journal.ui().error(QStringLiteral("antes de começar"));
        journal.end();
    }
    QCOMPARE(f.runs(), 0);
}

void TestRunJournal::aJournalThatCannotBeWrittenLeavesTheRunAlone()
{
    Fixture f;
    // PostgreSQL roles belong to the whole server and not to one database, so the database's name
    // goes into the role's to keep test runs from clashing.
    const QString role = f.testDb.name() + QStringLiteral("_sem_diario");
    f.testDb.exec(
        QStringLiteral("CREATE ROLE %1; REVOKE INSERT ON valto_mat.integracao_execucao FROM PUBLIC").arg(role));
    // The new role has no grants of its own; with INSERT taken from PUBLIC, the journal's first
    // write is refused.
    f.db.run(QStringLiteral("SET ROLE %1").arg(role));
    {
        RunJournal journal(f.db, &f.ui);
        journal.begin(3, run_operation::dispatch);
        // guard() hands back what the work returned, here 7, even though the run has no row.
        QCOMPARE(journal.guard([] { return 7; }), 7);
        journal.end();
    }
    // The session is usable: the failed insert left no broken transaction behind.
    QCOMPARE(f.db.value(QStringLiteral("SELECT 1")).toInt(), 1);
    f.db.run(QStringLiteral("RESET ROLE"));
    // Zero rows confirm that the insert really was refused, so the checks above did not pass on a
    // working journal.
    QCOMPARE(f.runs(), 0);
    // DROP OWNED also takes away privileges granted to the role, which would otherwise block DROP
    // ROLE. Both run after RESET ROLE, with the test user's rights again.
    f.testDb.exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(role));
}

// The module's tables are the host's users', like the host's own: any of them journals and reads the history.
void TestRunJournal::anyUserOfTheHostJournals()
{
    Fixture f;
    const QString role = f.testDb.name() + QStringLiteral("_usuario");
    f.testDb.exec(QStringLiteral("CREATE ROLE %1").arg(role));
    f.db.run(QStringLiteral("SET ROLE %1").arg(role));
    {
        RunJournal journal(f.db, &f.ui);
        journal.begin(3, run_operation::dispatch);
        journal.end();
    }
    RecordListModel model;
    // The history is loaded before RESET ROLE, so reading is tried with the same bare role as
    // writing. The empty operation means no filter.
    run_history::load(f.db, 3, QDate::currentDate(), QDate::currentDate(), {}, model);
    f.db.run(QStringLiteral("RESET ROLE"));
    QCOMPARE(model.rowCount(), 1);
    // USUARIO holds the role taken by SET ROLE, not the login that opened the connection.
    QCOMPARE(model.value(0, QStringLiteral("USUARIO")).toString(), role);
    QCOMPARE(model.value(0, QStringLiteral("RESULTADO")).toString(), run_result::done);
    f.testDb.exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(role));
}

// Its times are the host's clock's, as every date the host keeps.
void TestRunJournal::timesFollowTheHostsClock()
{
    Fixture f;
    // The offset is in seconds: -10 * 24 * 3600 is -864000, ten days back.
    f.testDb.setServerClockOffset(-10 * 24 * 3600);
    {
        RunJournal journal(f.db, &f.ui);
        journal.begin(3, run_operation::dispatch);
        journal.end();
    }
    RecordListModel model;
    const QDate tenDaysAgo = QDate::currentDate().addDays(-10);
    // The period is that single day at both ends, so the bounds are inclusive, and a row stamped
    // with the real clock would not be found.
    run_history::load(f.db, 3, tenDaysAgo, tenDaysAgo, {}, model);
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.value(0, QStringLiteral("INICIO")).toString().startsWith(tenDaysAgo.toString("dd/MM/yyyy")));
}

// Where the module's tables were never made there is nothing to list, and nothing is made for a look.
void TestRunJournal::historyWithoutTheTablesIsEmpty()
{
    Fixture f;
    f.db.run(QStringLiteral("DROP TABLE valto_mat.integracao_execucao_arquivo, valto_mat.integracao_execucao CASCADE"));
    RecordListModel model;
    run_history::load(f.db, 3, QDate::currentDate(), QDate::currentDate(), {}, model);
    QCOMPARE(model.rowCount(), 0);
    // The empty model still knows its fields, so whoever looks columns up by name finds them
    // without any row.
    QCOMPARE(model.fieldIndex(QStringLiteral("OPERACAO")) >= 0, true);
    // to_regclass gives NULL for a missing table where a plain SELECT would raise an error, so
    // this shows that load() did not create it.
    QVERIFY(f.db.value(QStringLiteral("SELECT to_regclass('valto_mat.integracao_execucao') IS NULL")).toBool());
}

void TestRunJournal::anOlderModuleSchemaIsBroughtUpToDate()
{
    Fixture f;
    // Dropping the tables and setting the stored version back to 1 imitates a database from before
    // the journal. Both are needed: with the current version left in place, nothing would tell
    // that the tables are due.
    f.db.run(QStringLiteral("DROP TABLE valto_mat.integracao_execucao_arquivo, valto_mat.integracao_execucao CASCADE; "
                            "UPDATE valto_mat.integracao_modulo_versao SET versao = 1"));
    {
        RunJournal journal(f.db, &f.ui);
        journal.begin(5, run_operation::clientsLoad);
        journal.end();
    }
    // One row means the tables were made again in time for this very run, not just for the next.
    QCOMPARE(f.runs(), 1);
    QCOMPARE(f.db.value(QStringLiteral("SELECT versao FROM valto_mat.integracao_modulo_versao")).toInt(),
             moduleSchemaVersion);
}

void TestRunJournal::historyFilters_data()
{
    QTest::addColumn<int>("company");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("references"); // newest first

    const QDate today = QDate::currentDate();
    QTest::newRow("all of today") << 3 << today << today << QString() << QStringList{"c", "b", "a"};
    QTest::newRow("one operation") << 3 << today << today << run_operation::dispatch << QStringList{"a"};
    // The prefix stands for a whole family of operations: it finds b and c, whose full names
    // differ, and leaves out the dispatch a.
    QTest::newRow("every monitoring operation")
        << 3 << today << today << run_operation::monitoringPrefix << QStringList{"c", "b"};
    QTest::newRow("another company") << 4 << today << today << QString() << QStringList{"d"};
    // The period runs from nine days ago to yesterday, so e at five days ago falls inside and
    // today's runs outside.
    QTest::newRow("a period before") << 3 << today.addDays(-9) << today.addDays(-1) << QString() << QStringList{"e"};
}

void TestRunJournal::historyFilters()
{
    QFETCH(int, company);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, operation);
    QFETCH(QStringList, references);
    Fixture f;
    const QList<std::tuple<int, QString, QString>> runs{{3, run_operation::dispatch, "a"},
                                                        {3, run_operation::monitoring("Envia Pedido"), "b"},
                                                        {3, run_operation::monitoring("Processa Retorno"), "c"},
                                                        {4, run_operation::dispatch, "d"}};
    // The journals are ended one after another in list order, so a is the oldest and "newest
    // first" gives c, b, a for company 3.
    for (const auto& [runCompany, runOperation, reference] : runs) {
        RunJournal journal(f.db, &f.ui);
        journal.begin(runCompany, runOperation, reference);
        journal.end();
    }
    // A journal would stamp the present time, so the older run is inserted directly, dated by the
    // host's clock. It gets the highest id but the earliest start, so a period filter going by id
    // would misplace it.
    f.db.run(QStringLiteral("INSERT INTO valto_mat.integracao_execucao (codigo_empresa, operacao, referencia, "
                            "inicio) VALUES (3, 'Envio', 'e', valto.sysdate() - interval '5 days')"));
    RecordListModel model;
    run_history::load(f.db, company, from, to, operation, model);
    QStringList listed;
    for (int row = 0; row < model.rowCount(); ++row)
        listed << model.value(row, QStringLiteral("REFERENCIA")).toString();
    // Comparing the lists whole checks the order as well as the selection.
    QCOMPARE(listed, references);
}

// The guiless main still makes a QCoreApplication, which gives QTest::qWait an event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestRunJournal)
#include "tst_run_journal.moc"
