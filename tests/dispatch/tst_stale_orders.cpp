// Sent orders that wait for their manifest: the send time the ledger's statement records (and loses with
// it when the ledger write rolls back), which orders "Enviados" highlights after [routing] stale_days, and
// the command line's orders sent --stale.

#include "dispatch/core/ledger.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/core/stale_orders.h"
#include "shell/core/database.h"
#include "support/cli_runner.h"
#include "support/scoped_settings.h"
#include "support/test_database.h"

#include <QtTest>
#include <algorithm>
#include <optional>

using namespace routing;
using routing::test::ScopedSettings;

namespace {

// Follows sent orders from the ledger write to the list of those still waiting for a manifest.
// Fixture::send sets the server's clock back, records the orders and restores the clock, so send
// times lie in the past while later reads count from the present. Fixture::waiting loads the Sent
// list into a model and asks stale_orders::waitingRows which of its rows have waited long enough.
// The remaining tests cover a repeated send, a rollback, a dropped table and the command line run
// on the same database. This constant is a day in seconds, 86400, the unit of the clock offset.
constexpr qint64 day = 24 * 60 * 60;

using Ids = QList<qlonglong>;

// The added orders are 2011 to 2014, each with one item under the same id. Their issue date, 18
// November 2026, lies inside the period that loadSent and the command line test ask for, and their
// company is the 20 used there.
struct Fixture : test::AttachedDatabase {
    Fixture()
        : AttachedDatabase(QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/fixture.sql"))
    {
        // Four more orders of November 2026, for the ways an order can stand once sent.
        testDb.exec(QStringLiteral(
            "INSERT INTO valto_ven.pedido (sequencial_pedido, numero_pedido, codigo_empresa, codigo_cliente,\n"
            "                              codigo_representante, codigo_categoria_pedido, situacao, fechado,\n"
            "                              data_emissao)\n"
            "SELECT n, 5200 + n, 20, 200, 5, 1, 'L', 1, TIMESTAMP '2026-11-18 09:00' FROM generate_series(2011, 2014) "
            "n;\n"
            "INSERT INTO valto_ven.item_pedido (sequencial_item_pedido, sequencial_pedido, sequencial_produto, "
            "quantidade,\n"
            "                                   valor_unitario)\n"
            "SELECT n, n, 10, 1, 1 FROM generate_series(2011, 2014) n;"));
    }

    // The orders go to the ledger (and get their send time) as the server's clock stood days ago.
    void send(const Ids& orders, qint64 daysAgo = 0)
    {
        QList<ledger::LedgerOrder> entries;
        for (qlonglong order : orders)
            entries << ledger::LedgerOrder{QString::number(order), QStringLiteral("L"), QStringLiteral("E")};
        // A negative offset sets the clock back: three days ago is -259200 seconds. It must be in
        // force during the write, because the send time is taken from the server's clock at that
        // moment.
        testDb.setServerClockOffset(-daysAgo * day);
        ledger::gravaPedidos(db, entries, QStringLiteral("PED.txt"));
        // Back to the present before anything is read; otherwise the waiting time would be
        // measured from the shifted clock and come out as zero.
        testDb.setServerClockOffset(0);
    }

    // 2011 sent three days ago and 2012 too, but routed since; 2013 sent yesterday; 2014 sent before the
    // module kept send times.
    void sendTheFour()
    {
        // Both orders get the same age in one write, so the manifest given to 2012 below is what
        // sets them apart.
        send({2011, 2012}, 3);
        testDb.exec(
            QStringLiteral("INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa) VALUES (9001, 20);\n"
                           "UPDATE valto_ven.pedido SET sequencial_romaneio = 9001 WHERE sequencial_pedido = 2012;"));
        send({2013}, 1);
        // Inserted directly because send() would record a time as well. 2014 ends up with a ledger
        // row but no send time, and so must not count as waiting.
        testDb.exec(QStringLiteral("INSERT INTO valto_ven.pedido_integracao (sequencial_pedido, situacao_pedido, "
                                   "situacao_integracao, nome_arquivo) VALUES (2014, 'L', 'E', 'PED.txt')"));
    }

    void loadSent(SelectableListModel& sent)
    {
        routing_lists::loadOrders(db, queries::OrderList::Sent, 20, QDate(2026, 11, 1), QDate(2026, 11, 30), sent);
    }

    // Gives the waiting orders as sorted ids, so that tests can compare them with a literal list.
    Ids waiting(int days)
    {
        SelectableListModel sent;
        loadSent(sent);
        Ids ids;
        // The hash is keyed by row number in the model passed in, so the ids have to be read from
        // this same model, not from a freshly loaded one.
        const QHash<int, QDateTime> rows = stale_orders::waitingRows(db, sent, days);
        for (auto row = rows.cbegin(); row != rows.cend(); ++row)
            ids << sent.value(row.key(), QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong();
        // QHash iterates in no defined order; without the sort a comparison such as 2011, 2013
        // could fail from run to run.
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Zero means that no send time was kept, one that the order has a single time however often it
    // was sent.
    int sendTimes(qlonglong order)
    {
        return db
            .value(
                QStringLiteral("SELECT count(*) FROM valto_mat.integracao_pedido_envio WHERE sequencial_pedido = :p"),
                {{QStringLiteral("p"), order}})
            .toInt();
    }
};

} // namespace

class TestStaleOrders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whichOrdersWait_data()
    {
        QTest::addColumn<QVariant>("setting"); // [routing] stale_days; not given when invalid
        QTest::addColumn<Ids>("waiting");
        // With two days, 2011 (three days old) waits and 2013 (one day old) does not. 2012 has a
        // manifest and 2014 has no time, so neither appears in any row of this table.
        QTest::newRow("two days when not given") << QVariant() << Ids{2011};
        QTest::newRow("four days") << QVariant(4) << Ids{};
        // Zero is a valid setting and is not replaced by the default: 2013, one day old, now waits
        // too.
        QTest::newRow("no day at all") << QVariant(0) << Ids{2011, 2013};
        // A text that is no number gives the same result as no setting, which is the two-day
        // default; the negative value below does too.
        QTest::newRow("not a number") << QVariant(QStringLiteral("dois")) << Ids{2011};
        QTest::newRow("negative") << QVariant(-1) << Ids{2011};
    }
    void whichOrdersWait()
    {
        QFETCH(QVariant, setting);
        QFETCH(Ids, waiting);
        // Held in an optional so that the setting is made just for rows that have one, yet lasts
        // until the end of the test, past the call to staleDays().
        std::optional<ScopedSettings> settings;
        if (setting.isValid())
            settings.emplace(QList<std::pair<QString, QVariant>>{{QStringLiteral("routing/stale_days"), setting}});
        Fixture f;
        f.sendTheFour();
        QCOMPARE(f.waiting(stale_orders::staleDays()), waiting);
    }

    void theSendTimeIsTheServersClockAtTheLedgerWrite()
    {
        Fixture f;
        // Taken on either side of the send, these two times bracket the moment of the write. Moved
        // back three days, they bound the recorded time without assuming how long the write takes.
        const QDateTime before = f.db.DataHoraServidor();
        f.send({2011}, 3);
        const QDateTime after = f.db.DataHoraServidor();
        SelectableListModel sent;
        f.loadSent(sent);
        const QHash<int, QDateTime> rows = stale_orders::waitingRows(f.db, sent, 2);
        QCOMPARE(rows.size(), 1);
        const QDateTime sentAt = rows.cbegin().value();
        QVERIFY2(sentAt >= before.addDays(-3) && sentAt <= after.addDays(-3), qPrintable(sentAt.toString(Qt::ISODate)));
        // The note shows minutes and cuts the seconds instead of rounding: 09:05:59 reads 09:05.
        QCOMPARE(stale_orders::note(QDateTime(QDate(2026, 11, 18), QTime(9, 5, 59))),
                 QStringLiteral("Enviado em 18/11/2026 09:05 e ainda sem romaneio"));
    }

    void aRedispatchRestartsTheWait()
    {
        Fixture f;
        f.send({2011}, 3);
        QCOMPARE(f.waiting(2), Ids{2011});
        // Sent again at the present time: the age drops from three days to none, below the limit
        // of two.
        f.send({2011});
        QCOMPARE(f.waiting(2), Ids{});
        // The new time has replaced the old one; a second row would leave the three-day-old time
        // in the table.
        QCOMPARE(f.sendTimes(2011), 1);
    }

    void aLedgerWriteRolledBackLeavesNoSendTime()
    {
        Fixture f;
        {
            // Leaving the block without a commit rolls back everything inside it, including the
            // ledger's own write. The count within the block proves that a time had been written
            // before it was undone.
            const Database::Transaction outer(f.db);
            f.send({2001});
            QCOMPARE(f.sendTimes(2001), 1);
        }
        QCOMPARE(f.sendTimes(2001), 0);
        // A file whose rows fail as a whole: the orders that could be recorded get no time either.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, f.send({2001, 99999, 2003}));
        // 2001 comes before the failing order and 2003 after it, so both sides of the failure are
        // checked.
        QCOMPARE(f.sendTimes(2001), 0);
        QCOMPARE(f.sendTimes(2003), 0);
    }

    void withoutTheModulesTableNothingWaits()
    {
        Fixture f;
        f.send({2011}, 3);
        // Dropped after the send, so the ledger row is there and just the times are missing. The
        // list must come back empty rather than raise a database error.
        f.testDb.exec(QStringLiteral("DROP TABLE valto_mat.integracao_pedido_envio"));
        QCOMPARE(f.waiting(2), Ids{});
    }

    void commandLineListsTheWaitingOrders()
    {
        Fixture f;
        f.sendTheFour();
        const QStringList period{"--from", "01/11/2026", "--to", "30/11/2026"};
        // The program gets the database by name and reads the rows prepared above. This first run
        // lists the sent orders unfiltered, as the reference for the --stale run.
        const test::CliRun all = test::finishCli(
            test::startRoutingCli(f.testDb.name(), QStringList{"--company", "20", "orders", "sent"} + period));
        const test::CliRun stale = test::finishCli(test::startRoutingCli(
            f.testDb.name(), QStringList{"--company", "20", "orders", "sent", "--stale"} + period));
        QCOMPARE(all.exitCode, 0);
        QCOMPARE(stale.exitCode, 0);
        const QStringList lines = all.output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // A title line and the orders 2011 to 2014. An order with a manifest or without a send
        // time still belongs to the full list.
        QCOMPARE(lines.size(), 5);
        // The comma closes the first field, so a longer number that begins with 2011 cannot match.
        const auto line2011 = std::find_if(
            lines.cbegin(), lines.cend(), [](const QString& line) { return line.startsWith(QLatin1String("2011,")); });
        QVERIFY(line2011 != lines.cend());
        // Compares the whole output: the title line, then the 2011 line exactly as in the full
        // list, each ended by CR LF. Any extra order would break the match.
        QCOMPARE(stale.output, lines.first() + QStringLiteral("\r\n") + *line2011 + QStringLiteral("\r\n"));

        // The option goes with the sent list; combined with pending, the program ends with code 2
        // instead of ignoring it.
        const test::CliRun pending = test::finishCli(test::startRoutingCli(
            f.testDb.name(), QStringList{"--company", "20", "orders", "pending", "--stale"} + period));
        QCOMPARE(pending.exitCode, 2);
    }
};

QTEST_GUILESS_MAIN(TestStaleOrders)
#include "tst_stale_orders.moc"
