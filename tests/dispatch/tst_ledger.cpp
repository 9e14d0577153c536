// The integration ledger against the host database: recording a run's orders and Visilog clients,
// re-dispatch keeping the row and its identifier, the client states, a file's rows all or none.

#include "dispatch/core/ledger.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/database.h"
#include "support/test_database.h"

#include <QtTest>

using namespace routing;

namespace {

// Exercises the ledger's write and read functions on a database loaded from fixture.sql. Tests
// that touch the database build a Fixture of their own, so lists, row counts and identifiers start
// from the script's data. They write through ledger::gravaPedidos or ledger::gravaClientes, then
// look at the outcome from two sides: the order lists or state queries the program uses, and the
// raw integration rows. Orders have to exist in the fixture before they can be recorded, and the
// tests use 99999 as the number that fails.
struct Fixture : test::AttachedDatabase {
    Fixture()
        : AttachedDatabase(QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/fixture.sql"))
    {}

    // Goes through the same loader as the order lists, for company 20 and November 2026. The ids
    // keep the model's row order, so a comparison with a literal list checks the sorting too.
    QList<qlonglong> orders(queries::OrderList list)
    {
        SelectableListModel model;
        routing_lists::loadOrders(db, list, 20, QDate(2026, 11, 1), QDate(2026, 11, 30), model);
        QList<qlonglong> ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong();
        return ids;
    }

    // An empty result means that the order has no ledger row, which the all-or-none test relies
    // on. Otherwise position 0 is the identifier, 1 the order state, 2 the integration state and 3
    // the file name.
    QVariantList ledgerRow(qlonglong order)
    {
        Rows row = db.run(QStringLiteral("SELECT id_pedido_integracao, situacao_pedido, situacao_integracao, "
                                         "nome_arquivo FROM valto_ven.pedido_integracao WHERE sequencial_pedido = :p"),
                          {{QStringLiteral("p"), order}});
        if (!row.next())
            return {};
        return {row.value(0), row.value(1), row.value(2), row.value(3)};
    }

    void record(const QList<ledger::LedgerOrder>& orders, const QString& file)
    {
        ledger::gravaPedidos(db, orders, file);
    }
};

// Pads on the left to 15 characters: 2001 becomes eleven blanks and then 2001. The ledger must
// therefore match an order number with leading blanks to the numeric key.
ledger::LedgerOrder padded(qlonglong order)
{
    return {QString::number(order).rightJustified(15, QLatin1Char(' ')), QStringLiteral("L"), QStringLiteral("E")};
}

} // namespace

class TestLedger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dispatchedOrderMovesFromPendingToSent()
    {
        Fixture f;
        QCOMPARE(f.orders(queries::OrderList::Pending), (QList<qlonglong>{2001, 2003}));
        f.record({padded(2001)}, QStringLiteral("/srv/exportacao/REMESSA_PEDIDO-20-11-2026.txt"));
        // The move is checked from both lists: 2001 must leave Pending as well as show up in Sent,
        // while 2003 stays where it was.
        QCOMPARE(f.orders(queries::OrderList::Pending), QList<qlonglong>{2003});
        QCOMPARE(f.orders(queries::OrderList::Sent), QList<qlonglong>{2001});
        const QVariantList row = f.ledgerRow(2001);
        QCOMPARE(row.value(1).toString(), QStringLiteral("L"));
        QCOMPARE(row.value(2).toString(), QStringLiteral("E"));
        QCOMPARE(row.value(3).toString(), QStringLiteral("/srv/exportacao/REMESSA_PEDIDO-20-11-2026.txt"));
    }

    void redispatchKeepsTheRowAndItsIdentifier()
    {
        Fixture f;
        f.record({padded(2001)}, QStringLiteral("PED20112026_080000.txt"));
        // Taken before the second write, since the comparison below needs the identifier that the
        // first dispatch was given.
        const QVariant id = f.ledgerRow(2001).value(0);
        // This time the number comes without padding and with another order state. Both forms of
        // 2001 have to reach the same row.
        f.record({{QStringLiteral("2001"), QStringLiteral("F"), QStringLiteral("E")}},
                 QStringLiteral("PED21112026_090000.txt"));
        const QVariantList row = f.ledgerRow(2001);
        QCOMPARE(row.value(0), id);
        QCOMPARE(row.value(1).toString(), QStringLiteral("F"));
        QCOMPARE(row.value(3).toString(), QStringLiteral("PED21112026_090000.txt"));
        // Counts the whole table, so a second row would show up even if ledgerRow happened to read
        // the right one first.
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido_integracao")).toInt(), 1);
        // A value was drawn for the update too, so the next identifier skips one.
        QCOMPARE(f.db.ProximoSequencial(QStringLiteral("VALTO_VEN.SQ_PEDIDO_INTEGRACAO")), id.toDouble() + 2);
    }

    // The states go to the statement as JSON text: quotes, backslashes and control characters stay data.
    void statesAreRecordedAsGiven_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("quote") << QStringLiteral("\"");
        QTest::newRow("backslash") << QStringLiteral("\\");
        // U+0001 may not stand raw inside a JSON string, so it arrives intact only if it is
        // escaped on the way in and decoded by the database.
        QTest::newRow("control character") << QString(QChar(1));
        QTest::newRow("accent") << QStringLiteral("É");
    }
    void statesAreRecordedAsGiven()
    {
        QFETCH(QString, state);
        Fixture f;
        // The integration state stays at a plain E, so a failing row points to the order state
        // under test.
        f.record({{QStringLiteral("2001"), state, QStringLiteral("E")}}, QStringLiteral("PED.txt"));
        QCOMPARE(f.ledgerRow(2001).value(1).toString(), state);
    }

    void aFilesOrdersAreRecordedAllOrNone()
    {
        Fixture f;
        // The failing order sits between two good ones, so the checks below cover a row ahead of
        // the failure and one behind it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 f.record({padded(2001), padded(99999), padded(2003)}, QStringLiteral("PED.txt")));
        QVERIFY(f.ledgerRow(2001).isEmpty());
        QVERIFY(f.ledgerRow(2003).isEmpty());
        // The same two orders are accepted once 99999 is gone. This shows that the failed call
        // left the connection usable and no remains that would block a new write.
        f.record({padded(2001), padded(2003)}, QStringLiteral("PED.txt"));
        // 2002 is cancelled: not pending either.
        QCOMPARE(ledger::pedidosNaoPendentes(f.db, {2001, 2002, 2003, 99999}), (QSet<qint64>{2001, 2002, 2003}));
    }

    void clientStates()
    {
        Fixture f;
        // A client that was not recorded yields no value at all, which differs from a recorded
        // client with an empty state.
        QVERIFY(!ledger::situacaoCliente(f.db, QStringLiteral("200")).has_value());
        TClienteRastreador client;
        client.FCNPJ = QStringLiteral("200");
        client.FSituacaoIntegracao = QStringLiteral("E");
        ledger::gravaClientes(f.db, {client}, QStringLiteral("CLI20112026_080000.xls"));
        QCOMPARE(ledger::situacaoCliente(f.db, QStringLiteral("200")).value_or(QString()), QStringLiteral("E"));
        const QVariant id =
            f.db.value(QStringLiteral("SELECT id_cliente_integracao FROM valto_ven.cliente_integracao"));

        // Something outside the module asks for the client to be sent again.
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.cliente_integracao SET situacao_integracao = 'P'"));
        // The lookup has to return the state now in the table, not the E that gravaClientes wrote
        // earlier.
        QCOMPARE(ledger::situacaoCliente(f.db, QStringLiteral("200")).value_or(QString()), QStringLiteral("P"));
        // Sending again must overwrite the outside P with the record's E and take the new file
        // name, while the identifier read above stays the same.
        ledger::gravaClientes(f.db, {client}, QStringLiteral("CLI21112026_080000.xls"));
        Rows row = f.db.run(QStringLiteral("SELECT id_cliente_integracao, situacao_integracao, nome_arquivo "
                                           "FROM valto_ven.cliente_integracao"));
        QVERIFY(row.next());
        QCOMPARE(row.value(0), id);
        QCOMPARE(row.value(1).toString(), QStringLiteral("E"));
        QCOMPARE(row.value(2).toString(), QStringLiteral("CLI21112026_080000.xls"));
        // With no filter in the query, a second row here would mean that the client was inserted
        // again instead of updated.
        QVERIFY(!row.next());
    }

    // The entry overloads take the number from different fields: FDocumento for a Visilog record,
    // FNumeroPedido for a Roadnet one. No database is needed.
    void entriesReadTheRecordsOrderNumber()
    {
        TPedidoRastreador visilog;
        visilog.FDocumento = QStringLiteral("2003");
        visilog.FSituacaoPedido = QStringLiteral("L");
        visilog.FSituacaoIntegracao = QStringLiteral("E");
        QCOMPARE(ledger::entry(visilog).numeroPedido, QStringLiteral("2003"));
        TPedidoRoadnet roadnet;
        roadnet.FNumeroPedido = QStringLiteral("           2001");
        // Compared with the field itself, so the leading blanks must survive: entry does not trim,
        // and the matching is left to the ledger write.
        QCOMPARE(ledger::entry(roadnet).numeroPedido, roadnet.FNumeroPedido);
    }
};

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
