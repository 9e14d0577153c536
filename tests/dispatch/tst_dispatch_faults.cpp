// The dispatch invariant under the faults a site meets, through the routing CLI in child processes:
// a write that fails part-way (a file-size limit, as a full disk gives), a file of the same name
// already written (two runs in one second), the database connection lost at the ledger step, and two
// runs at once. After each: every ledger row's file exists, is complete and holds exactly the orders
// recorded for it; no order is in two files; the exit status and the messages say what happened.

#include "dispatch_support.h"
#include "shell/core/database.h"
#include "shell/core/run_journal.h"
#include "support/cli_runner.h"
#include "support/test_database.h"
#include "support/workbook_reader.h"

#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <csignal>

using namespace routing;
using namespace routing::test;

namespace {

enum class Fault { FullDisk, SameSecond, ConnectionLost, TwoRunsAtOnce, Cancelled, CancelledAtCommit };

struct Fixture {
    TestDatabase testDb;
    Database db;
    QTemporaryDir dir;
    int layout;

    explicit Fixture(int layout)
        : layout(layout)
    {
        db.attach(testDb.connection());
        loadDispatchCompany(testDb, layout, folder());
    }
    QString folder() const { return dir.filePath(QStringLiteral("exportacao")); }

    // "routing --company 20 --yes dispatch --all" over November, under an optional file-size limit.
    QProcess* startDispatch(qint64 fileSizeLimit = 0)
    {
        const QStringList arguments{
            "--company", "20", "--yes", "dispatch", "--from", "01/11/2026", "--to", "30/11/2026", "--all"};
        if (fileSizeLimit <= 0)
            return startRoutingCli(testDb.name(), arguments);
        // A write beyond the limit fails with EFBIG, as on a full disk; the signal that would kill the
        // process instead is ignored, so the program sees the failed write.
        return startRoutingCli(
            testDb.name(),
            arguments,
            {"bash", "-c", "trap '' XFSZ; exec prlimit --fsize=$0 -- \"$@\"", QString::number(fileSizeLimit)});
    }

    // Ledger rows: order -> the file's full path.
    QMap<qint64, QString> ledger()
    {
        QMap<qint64, QString> rows;
        Rows query = db.run(QStringLiteral("SELECT sequencial_pedido, nome_arquivo FROM valto_ven.pedido_integracao"));
        while (query.next())
            rows.insert(query.value(0).toLongLong(), QDir(folder()).filePath(query.value(1).toString()));
        return rows;
    }

    QStringList ordersFiles() const
    {
        const QString pattern = layout == 3 ? "REMESSA_PEDIDO*" : layout == 5 ? "Pedido*" : "PED*";
        QStringList paths;
        for (const QString& name : QDir(folder()).entryList({pattern}, QDir::Files))
            paths << QDir(folder()).filePath(name);
        return paths;
    }

    // The orders an orders file holds, read the way its planner reads them.
    QSet<qint64> ordersIn(const QString& path) const
    {
        QSet<qint64> orders;
        if (layout == 2) {
            const QJsonArray rows = test::readWorkbook(path)["sheets"][0]["rows"].toArray();
            for (int row = 1; row < rows.size(); ++row)
                orders.insert(rows[row][0]["value"].toString().toLongLong());
            return orders;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return orders;
        const QByteArray content = file.readAll();
        if (!content.endsWith("\r\n"))
            return orders; // not a complete file
        for (const QByteArray& line : content.split('\n')) {
            const QByteArray number = layout == 1   ? line.mid(15, 15)
                                      : layout == 3 ? line.mid(43, 15)
                                                    : line.split(';')[0];
            if (const qint64 order = number.trimmed().toLongLong())
                orders.insert(order);
        }
        return orders;
    }

    // The invariant: each ledger row's file is complete and holds exactly the orders recorded for it,
    // each order is in one file at most, and nothing half-written is left in the folder. The earlier
    // runs' files hold no order of this run's.
    void checkInvariant(const QMap<QString, QByteArray>& earlier)
    {
        const QMap<qint64, QString> recorded = ledger();
        QMap<QString, QSet<qint64>> byFile;
        for (auto it = recorded.cbegin(); it != recorded.cend(); ++it)
            byFile[it.value()].insert(it.key());
        for (auto it = byFile.cbegin(); it != byFile.cend(); ++it) {
            QVERIFY2(QFileInfo::exists(it.key()), qPrintable(it.key()));
            QCOMPARE(ordersIn(it.key()), it.value());
        }
        QSet<qint64> seen;
        for (const QString& path : ordersFiles()) {
            if (earlier.contains(path))
                continue;
            const QSet<qint64> orders = ordersIn(path);
            QVERIFY2(!seen.intersects(orders), qPrintable(path + QStringLiteral(" repeats an order")));
            seen.unite(orders);
        }
        QCOMPARE(QDir(folder()).entryList({".~export*"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Files of the names this run would choose, written by an "earlier run".
    QMap<QString, QByteArray> writeEarlierFiles()
    {
        const QDateTime now = db.DataHoraServidor();
        QStringList names;
        if (layout == 1 || layout == 2) {
            const QString extension = layout == 1 ? ".txt" : ".xls";
            for (int second = -1; second < 10; ++second) {
                const QString stamp = now.addSecs(second).toString(QStringLiteral("ddMMyyyy_hhmmss"));
                names << QStringLiteral("PED") + stamp + extension << QStringLiteral("CLI") + stamp + extension;
            }
        } else {
            const QString day = now.date().toString(QStringLiteral("dd-MM-yyyy"));
            for (const char* base : {"REMESSA_CLIENTE", "REMESSA_PRODUTO", "REMESSA_PEDIDO", "Pedido", "Produto"})
                names << QStringLiteral("%1-%2.txt").arg(QLatin1String(base), day);
        }
        QMap<QString, QByteArray> files;
        for (const QString& name : names) {
            QFile file(QDir(folder()).filePath(name));
            const QByteArray content = "arquivo de uma remessa anterior: " + name.toUtf8() + "\r\n";
            if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
                files.insert(file.fileName(), content);
        }
        return files;
    }

    // SIGINT while the run waits for the ledger another session holds.
    CliRun cancelWhileTheLedgerIsHeld()
    {
        Database holder;
        holder.attach(testDb.openSession(QStringLiteral("holder")));
        holder.run(QStringLiteral("BEGIN"));
        holder.run(QStringLiteral("LOCK TABLE valto_ven.pedido_integracao IN EXCLUSIVE MODE"));
        QProcess* cli = startDispatch();
        waitForActivity(QStringLiteral("wait_event_type = 'Lock'"));
        ::kill(pid_t(cli->processId()), SIGINT);
        const CliRun run = finishCli(cli);
        holder.run(QStringLiteral("ROLLBACK"));
        return run;
    }

    // SIGINT while the ledger's COMMIT waits (a deferred trigger that takes its time).
    CliRun cancelDuringTheCommit()
    {
        slowTheLedger(true, 10);
        QProcess* cli = startDispatch();
        waitForActivity(QStringLiteral("query = 'COMMIT' AND state = 'active'"));
        ::kill(pid_t(cli->processId()), SIGINT);
        return finishCli(cli);
    }

    // Recording the orders takes its time on the server (a trigger sleeps), at the statement or at the commit.
    void slowTheLedger(bool atTheCommit, int seconds)
    {
        testDb.exec(QStringLiteral("CREATE FUNCTION public.slow_ledger() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$$BEGIN PERFORM pg_sleep(%1); RETURN NULL; END$$;")
                        .arg(seconds) +
                    (atTheCommit
                         ? QStringLiteral("CREATE CONSTRAINT TRIGGER slow_ledger AFTER INSERT ON "
                                          "valto_ven.pedido_integracao DEFERRABLE INITIALLY DEFERRED "
                                          "FOR EACH ROW EXECUTE FUNCTION public.slow_ledger();")
                         : QStringLiteral("CREATE TRIGGER slow_ledger BEFORE INSERT ON valto_ven.pedido_integracao "
                                          "FOR EACH STATEMENT EXECUTE FUNCTION public.slow_ledger();")));
    }
    // Waits (20 s at most) until one session of this database is seen doing what the condition on
    // pg_stat_activity says; false when none was.
    bool waitForActivity(const QString& condition)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000) {
            if (db.value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                        "AND ") +
                         condition)
                    .toInt() == 1)
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    // Waits until a session of this database sleeps in the ledger's trigger.
    bool waitForTheLedger() { return waitForActivity(QStringLiteral("wait_event = 'PgSleep'")); }
    QStringList shownFiles() const { return QDir(folder()).entryList(QDir::Files); }
    QString journalResult(qint64 id)
    {
        return db
            .value(QStringLiteral("SELECT resultado FROM valto_mat.integracao_execucao WHERE id_execucao = :id"),
                   {{QStringLiteral("id"), id}})
            .toString();
    }

    // The server ends the connection of whoever records an order in the ledger.
    void loseTheConnectionAtTheLedger()
    {
        testDb.exec(
            QStringLiteral("CREATE FUNCTION public.lose_connection() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END$$;"
                           "CREATE TRIGGER lose_connection BEFORE INSERT OR UPDATE ON valto_ven.pedido_integracao "
                           "FOR EACH STATEMENT EXECUTE FUNCTION public.lose_connection();"));
    }
};

// The run's own account, as its last line gives it: orders dispatched and orders asked for.
std::pair<int, int> summary(const QString& output)
{
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("\ndispatched: (\\d+) of (\\d+) orders")).match(output);
    return line.hasMatch() ? std::pair{line.captured(1).toInt(), line.captured(2).toInt()} : std::pair{-1, -2};
}

bool reportsEveryOrder(const QString& output)
{
    const auto [dispatched, asked] = summary(output);
    return dispatched == asked;
}

bool showsAFailure(const QString& output)
{
    return output.startsWith(QLatin1String("error: ")) || output.startsWith(QLatin1String("warning: ")) ||
           output.contains(QLatin1String("\nerror: ")) || output.contains(QLatin1String("\nwarning: "));
}

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestDispatchFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void invariantHolds_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<qint64>("fileSizeLimit"); // bytes: the first file it cuts, by the sizes of the fixture
        QTest::addColumn<QString>("failure");      // what the run says, for the faults that stop it
        const QString writerFailed = QStringLiteral("Não foi possível gerar o arquivo de remessa para ");
        const QString notRecorded = QStringLiteral("Não foi possível registrar os pedidos do arquivo ");
        // Layout 1's clients file (227 bytes) comes first and is larger than its orders file: it stops the run.
        QTest::newRow("1 full disk") << 1 << Fault::FullDisk << qint64(200) << writerFailed + "clientes";
        QTest::newRow("2 full disk") << 2 << Fault::FullDisk << qint64(4096)
                                     << QStringLiteral("Erro ao Salvar o arquivo no caminho ");
        // Layout 3: the clients file (478 bytes) is whole, the products and the orders files are cut.
        QTest::newRow("3 full disk") << 3 << Fault::FullDisk << qint64(500) << writerFailed + "pedidos";
        // Roadnet: the "Pedido" file fits, its "Produto" file does not, so the pair is withdrawn.
        QTest::newRow("5 full disk") << 5 << Fault::FullDisk << qint64(150) << writerFailed + "pedidos";
        for (int layout : {1, 2, 3, 5}) {
            QTest::addRow("%d same second", layout) << layout << Fault::SameSecond << qint64(0) << QString();
            QTest::addRow("%d connection lost", layout) << layout << Fault::ConnectionLost << qint64(0) << notRecorded;
            QTest::addRow("%d two runs at once", layout) << layout << Fault::TwoRunsAtOnce << qint64(0) << QString();
            QTest::addRow("%d cancelled at the ledger", layout)
                << layout << Fault::Cancelled << qint64(0) << QStringLiteral("Operação cancelada pelo usuário.");
            QTest::addRow("%d cancelled during the commit", layout)
                << layout << Fault::CancelledAtCommit << qint64(0)
                << QStringLiteral("Operação cancelada pelo usuário.");
        }
    }
    void invariantHolds()
    {
        QFETCH(int, layout);
        QFETCH(Fault, fault);
        QFETCH(qint64, fileSizeLimit);
        QFETCH(QString, failure);
        Fixture f(layout);
        QMap<QString, QByteArray> earlier;
        if (fault == Fault::SameSecond)
            earlier = f.writeEarlierFiles();
        if (fault == Fault::ConnectionLost)
            f.loseTheConnectionAtTheLedger();

        QList<CliRun> runs;
        if (fault == Fault::TwoRunsAtOnce) {
            QProcess* first = f.startDispatch();
            QProcess* second = f.startDispatch();
            runs << finishCli(first) << finishCli(second);
        } else if (fault == Fault::Cancelled) {
            runs << f.cancelWhileTheLedgerIsHeld();
        } else if (fault == Fault::CancelledAtCommit) {
            runs << f.cancelDuringTheCommit();
        } else {
            runs << finishCli(f.startDispatch(fileSizeLimit));
        }
        f.checkInvariant(earlier);
        if (QTest::currentTestFailed())
            return;

        for (const CliRun& run : runs) {
            // Exit 0 exactly when the run says it sent every order it was asked for and showed no failure.
            QCOMPARE(run.exitCode, reportsEveryOrder(run.output) && !showsAFailure(run.output) ? 0 : 1);
            // A lost connection is told in the module's words, not by Qt's warnings on the statements after it.
            QVERIFY2(!run.output.contains(QStringLiteral("QSqlQuery")), qPrintable(run.output));
            if (!failure.isEmpty()) {
                QVERIFY2(run.output.contains(failure), qPrintable(run.output));
                QVERIFY2(run.output.contains(QStringLiteral("\ndispatched: 0 of 2 orders")), qPrintable(run.output));
            }
        }
        const QMap<qint64, QString> recorded = f.ledger();
        if (failure.isEmpty()) {
            QCOMPARE(recorded.keys(), (QList<qint64>{2001, 2003})); // every order went out, once
        } else {
            QVERIFY2(recorded.isEmpty(), qPrintable(recorded.values().join(',')));
            // Nothing recorded, nothing out: the clients' and products' files are withdrawn too.
            QStringList left = QDir(f.folder()).entryList(QDir::Files);
            for (const QString& path : earlier.keys())
                left.removeAll(QFileInfo(path).fileName());
            QCOMPARE(left, QStringList());
        }
        if (fault == Fault::FullDisk)
            QVERIFY(runs.first().output.contains(QStringLiteral("File too large")));
        if (fault == Fault::ConnectionLost || fault == Fault::Cancelled ||
            fault == Fault::CancelledAtCommit) // no success is told for orders that were not recorded
            QVERIFY(!runs.first().output.contains(layout <= 2 ? QStringLiteral("Arquivo gerado com sucesso!")
                                                              : QStringLiteral("Arquivos gerados com sucesso!")));
        for (auto it = earlier.cbegin(); it != earlier.cend(); ++it) {
            QFile file(it.key());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), it.value()); // an earlier run's file is never replaced
        }
        if (fault == Fault::TwoRunsAtOnce)
            QCOMPARE(summary(runs[0].output).first + summary(runs[1].output).first, 2); // one run sent them
    }

    // While the orders are being recorded, the run's files wait under hidden names: a planner polling the
    // folder sees none of them until the ledger has committed.
    void filesWaitHiddenUntilTheLedgerCommits_data()
    {
        QTest::addColumn<int>("layout");
        for (int layout : {1, 2, 3, 5})
            QTest::addRow("%d", layout) << layout;
    }
    void filesWaitHiddenUntilTheLedgerCommits()
    {
        QFETCH(int, layout);
        Fixture f(layout);
        f.slowTheLedger(false, 1);
        QProcess* cli = f.startDispatch();
        QVERIFY(f.waitForTheLedger());
        const QStringList whileRecording = f.shownFiles();
        const CliRun run = finishCli(cli);
        QCOMPARE(whileRecording, QStringList());
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!f.shownFiles().isEmpty());
        f.checkInvariant({});
    }

    // The CLI killed (SIGKILL) while the server commits its ledger: the commit is kept, the files are left
    // hidden, and the next run of the company (a dispatch, or "routing recover") gives them their names.
    void aRunKilledAtItsCommitIsFinishedByTheNext_data()
    {
        QTest::addColumn<QString>("next");
        QTest::newRow("routing recover") << "recover";
        QTest::newRow("the next dispatch") << "dispatch";
    }
    void aRunKilledAtItsCommitIsFinishedByTheNext()
    {
        QFETCH(QString, next);
        Fixture f(3);
        f.slowTheLedger(true, 1);
        QProcess* cli = f.startDispatch();
        QVERIFY(f.waitForTheLedger());
        ::kill(pid_t(cli->processId()), SIGKILL);
        finishCli(cli);
        // The server finishes the commit on its own.
        QTRY_COMPARE_WITH_TIMEOUT(f.ledger().size(), 2, 10000);
        QCOMPARE(f.shownFiles(), QStringList());
        const qint64 cutOff =
            f.db.value(QStringLiteral("SELECT max(id_execucao) FROM valto_mat.integracao_execucao")).toLongLong();
        QCOMPARE(f.journalResult(cutOff), run_result::running);

        const CliRun finished = next == QLatin1String("recover")
                                    ? finishCli(startRoutingCli(f.testDb.name(), {"--company", "20", "recover"}))
                                    : finishCli(f.startDispatch());
        QVERIFY2(finished.output.contains(QStringLiteral("Seus arquivos foram publicados agora: ")),
                 qPrintable(finished.output));
        QCOMPARE(f.journalResult(cutOff), run_result::done);
        QCOMPARE(f.shownFiles().size(), 3); // clients, products and orders
        f.checkInvariant({});
    }

    // A run cut off before it recorded anything left hidden files: the next run removes them.
    void hiddenFilesOfARunThatRecordedNothingAreRemoved()
    {
        Fixture f(3);
        const qint64 cutOff =
            f.db.value(QStringLiteral("INSERT INTO valto_mat.integracao_execucao (codigo_empresa, operacao) "
                                      "VALUES (20, 'Envio') RETURNING id_execucao"))
                .toLongLong();
        QVERIFY(QDir().mkpath(f.folder()));
        QFile hidden(QDir(f.folder()).filePath(QStringLiteral(".~export-%1-0123456789abcdef.tmp").arg(cutOff)));
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.write("10 metade de um arquivo");
        hidden.close();
        const CliRun run = finishCli(startRoutingCli(f.testDb.name(), {"--company", "20", "recover"}));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(QStringLiteral("recovered: 1 runs")), qPrintable(run.output));
        QVERIFY(!hidden.exists());
        QCOMPARE(f.journalResult(cutOff), run_result::failed);
        // Nothing more to do the second time.
        const CliRun again = finishCli(startRoutingCli(f.testDb.name(), {"--company", "20", "recover"}));
        QVERIFY2(again.output.contains(QStringLiteral("recovered: 0 runs")), qPrintable(again.output));
    }

    // A file its writer could not finish (the products', cut by a full disk) goes out neither whole nor cut:
    // the others are recorded and published without it.
    void aFileItsWriterCouldNotFinishIsNotPublished()
    {
        Fixture f(3);
        const CliRun run =
            finishCli(f.startDispatch(600)); // the clients (478) and orders (580) fit, the products (620) do not
        QVERIFY2(run.output.contains(QStringLiteral("Não foi possível gerar o arquivo de remessa para produtos")),
                 qPrintable(run.output));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(f.ledger().size(), 2);
        const QStringList shown = f.shownFiles();
        QCOMPARE(shown.filter(QStringLiteral("REMESSA_PRODUTO")), QStringList());
        QCOMPARE(shown.size(), 2);
        f.checkInvariant({});
    }

    // SIGINT at any moment of a dispatch, from its start to past its end: whatever the signal meets (the
    // connection, BEGIN, a statement, the files, COMMIT, the renames, the journal), the run either completes
    // or ends with a message and exit 1; the journal row is ended; files and ledger agree.
    void aSignalAtAnyMomentLeavesFilesAndLedgerAgreeing_data()
    {
        QTest::addColumn<int>("delayMs");
        for (int delay = 0; delay <= 120; delay += 5) // the whole run takes about 80 ms here
            QTest::addRow("%d ms", delay) << delay;
    }
    void aSignalAtAnyMomentLeavesFilesAndLedgerAgreeing()
    {
        QFETCH(int, delayMs);
        Fixture f(3);
        QProcess* cli = f.startDispatch();
        QVERIFY(cli->waitForStarted());
        QThread::msleep(delayMs);
        ::kill(pid_t(cli->processId()), SIGINT);
        const CliRun run = finishCli(cli);
        f.checkInvariant({});
        if (QTest::currentTestFailed())
            return;
        const int recorded = int(f.ledger().size());
        QVERIFY2(recorded == 0 || recorded == 2, qPrintable(run.output));
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_execucao "
                                           "WHERE resultado = 'Em andamento'"))
                     .toInt(),
                 0);
        // Before the program takes signals, or once it has given them back on its way out: nothing begun,
        // or all ended, as checked above.
        if (run.killed)
            return;
        QCOMPARE(run.exitCode, reportsEveryOrder(run.output) && !showsAFailure(run.output) ? 0 : 1);
        if (recorded == 0)
            QCOMPARE(f.shownFiles(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestDispatchFaults)
#include "tst_dispatch_faults.moc"
