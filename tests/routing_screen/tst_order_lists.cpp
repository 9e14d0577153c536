// The routing screen's lists against the host database: which orders each list holds for a company,
// a period and a date kind, and the values computed for them.

#include "routing_screen/core/list_definitions.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "shell/core/database.h"
#include "support/test_database.h"

#include <QtTest>

using namespace routing;
using routing::queries::OrderList;

namespace {

// The period used by most tests here. Both days belong to it, so an order dated at midnight on 30
// November still counts.
const QDate novemberFirst(2026, 11, 1);
const QDate novemberLast(2026, 11, 30);

// A test database loaded from fixture.sql, with helpers that load an order list and return it in a
// form that is easy to compare. Each test creates its own, so it can change parameters, the time
// zone or rows without undoing anything.
struct Fixture : test::AttachedDatabase {
    Fixture()
        : AttachedDatabase(QStringLiteral(ROUTING_SOURCE_DIR "/tests/routing_screen/fixture.sql"))
    {}

    // Loads a list through the same model the screen's lists use and returns the order numbers row
    // by row. The rows' sequence is kept, so a comparison checks sorting as well as membership.
    QList<qlonglong>
    orders(OrderList list, int company = 10, const QDate& from = novemberFirst, const QDate& to = novemberLast)
    {
        SelectableListModel model;
        routing_lists::loadOrders(db, list, company, from, to, model);
        QList<qlonglong> ids;
        for (int row = 0; row < model.rowCount(); ++row)
            ids << model.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong();
        return ids;
    }

    // Finds one order in company 10's pending list for November and copies its row into a map from
    // field name to value. An order that isn't listed gives an empty map, whose values read as 0,
    // empty text or null; a test should therefore also compare something that isn't empty.
    QVariantMap pendingRow(qlonglong order)
    {
        SelectableListModel model;
        routing_lists::loadOrders(db, OrderList::Pending, 10, novemberFirst, novemberLast, model);
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.value(row, QStringLiteral("SEQUENCIAL_PEDIDO")).toLongLong() != order)
                continue;
            QVariantMap values;
            for (int column = 0; column < model.columnCount(); ++column)
                values.insert(model.fieldName(column), model.value(row, column));
            return values;
        }
        return {};
    }
};

using Ids = QList<qlonglong>;

} // namespace

// The tests go from which orders a list holds, through its computed columns, to what is done with
// a loaded list: key lists for the marked rows and the CSV text. Expected numbers refer to rows in
// fixture.sql, so a change there can affect several tests at once.
class TestOrderLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The same November is read by three kinds of date, and the pending list differs for each. The
    // inconsistent and sent lists hold the same orders for each valid kind.
    void rowsByDateKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Ids>("pending");
        QTest::addColumn<Ids>("inconsistent");
        QTest::addColumn<Ids>("sent");
        // 1003 issued on the last day at midnight is in, 1004 at 10:00 is out; 1002 is delivered in
        // December, 1014 billed in October.
        QTest::newRow("issue date") << "E" << Ids{1001, 1002, 1003, 1014, 1015, 1016, 1018} << Ids{1006}
                                    << Ids{1007, 1008, 1017};
        // By delivery date 1002 drops out, as it is delivered in December, and 1004 comes in,
        // since the hour of its issue no longer matters.
        QTest::newRow("delivery date") << "T" << Ids{1001, 1003, 1004, 1014, 1015, 1016, 1018} << Ids{1006}
                                       << Ids{1007, 1008, 1017};
        // By billing date 1014 drops out, billed in October, while both 1002 and 1004 are in.
        QTest::newRow("billing date") << "F" << Ids{1001, 1002, 1003, 1004, 1015, 1016, 1018} << Ids{1006}
                                      << Ids{1007, 1008, 1017};
        // An unknown kind must select no date at all: the lists come back empty, neither failing
        // nor falling back to another kind.
        QTest::newRow("unknown kind lists nothing") << "X" << Ids{} << Ids{} << Ids{};
    }
    void rowsByDateKind()
    {
        QFETCH(QString, kind);
        QFETCH(Ids, pending);
        QFETCH(Ids, inconsistent);
        QFETCH(Ids, sent);
        Fixture f;
        // The kind is a stored parameter, not an argument of loadOrders, so it has to be written
        // before the lists are loaded.
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET roteirizar_pedidos_filtro = :k"),
                      {{QStringLiteral("k"), kind}});
        QCOMPARE(f.orders(OrderList::Pending), pending);
        QCOMPARE(f.orders(OrderList::Inconsistent), inconsistent);
        QCOMPARE(f.orders(OrderList::Sent), sent);
    }

    // Order 1003, at midnight on the last day, and 1004, ten hours later, stand on either side of
    // the period's end. If that end moved with the session's zone, an earlier one would lose 1003
    // and one ten hours later would take in 1004.
    void periodDoesNotDependOnTheSessionTimeZone()
    {
        Fixture f;
        // Far from the workstation's zone: the period's ends are still the days' midnights.
        f.testDb.exec(QStringLiteral("SET TIME ZONE 'Pacific/Kiritimati'"));
        QCOMPARE(f.orders(OrderList::Pending), (Ids{1001, 1002, 1003, 1014, 1015, 1016, 1018}));
        // Adak is on the other side of the date line from Kiritimati, so the two zones shift a
        // time in opposite directions from the one in between.
        f.testDb.exec(QStringLiteral("SET TIME ZONE 'America/Adak'"));
        QCOMPARE(f.orders(OrderList::Pending), (Ids{1001, 1002, 1003, 1014, 1015, 1016, 1018}));
    }

    // Company 11 has no parameters: its list is empty, the parameters come back as an empty result
    // and the layout code as 0, all without an exception. Company 12 shows that another company
    // gets its own orders.
    void companyWithoutParametersListsNothing()
    {
        Fixture f;
        QVERIFY(f.orders(OrderList::Pending, 11).isEmpty());
        QVERIFY(routing_lists::companyParameters(f.db, 11).isEmpty());
        QCOMPARE(routing_lists::layoutCode(routing_lists::companyParameters(f.db, 11)), 0);
        QCOMPARE(f.orders(OrderList::Pending, 12), Ids{1013});
    }

    // Expected volumes, weight and value for orders whose items are counted in different ways. The
    // last row is the simple reference: 2 volumes, 5.0 in weight and 20.0 in value, or 2.5 and 10
    // for each volume.
    void itemTotals_data()
    {
        QTest::addColumn<qlonglong>("order");
        QTest::addColumn<double>("volumes");
        QTest::addColumn<double>("weight");
        QTest::addColumn<double>("value");
        // Items of each kind are described in the fixture.
        QTest::newRow("unit, weighed, shipped by weight") << qlonglong(1016) << 10.0 << 24.0 << 87.5;
        QTest::newRow("shipped weighed, bulk, unshipped by weight") << qlonglong(1018) << 9.0 << 15.7 << 63.0;
        QTest::newRow("one plain item") << qlonglong(1001) << 2.0 << 5.0 << 20.0;
    }
    void itemTotals()
    {
        QFETCH(qlonglong, order);
        QFETCH(double, volumes);
        QFETCH(double, weight);
        QFETCH(double, value);
        Fixture f;
        const QVariantMap row = f.pendingRow(order);
        // QCOMPARE compares doubles with a small relative tolerance, so a sum such as 15.7 needn't
        // match to the last bit.
        QCOMPARE(row.value("TOTAL_QTDE").toDouble(), volumes);
        QCOMPARE(row.value("TOTAL_PESO").toDouble(), weight);
        QCOMPARE(row.value("VALOR_TOTAL").toDouble(), value);
    }

    void computedColumnsOfAnOrder()
    {
        Fixture f;
        const QVariantMap row = f.pendingRow(1016);
        // Phone, fax and CEP are expected without punctuation, as bare digits.
        QCOMPARE(row.value("TELEFONE").toString(), QStringLiteral("1932321000"));
        QCOMPARE(row.value("FAX").toString(), QStringLiteral("1932321000"));
        QCOMPARE(row.value("TEMPO_SERVICO").toInt(), 200);
        // The accented letter counts as one character: "Entregar pela manhã," is 8 + 1 + 4 + 1 + 6
        // = 20. A cut counted in bytes would end one character earlier.
        QCOMPARE(row.value("OBSERVACAO_PEDIDO").toString(),
                 QStringLiteral("Entregar pela manhã,")); // the first 20 characters
        QCOMPARE(row.value("SELECIONADO").toInt(), 0);
        // The column exists in the pending list but holds null there; in the sent list it can hold
        // S, as listShapes shows.
        QVERIFY(row.value("PEDIDO_INATIVO").isNull());
        // The street text already includes the number, which is also given separately in NUMERO.
        QCOMPARE(row.value("ENDERECO").toString(), QStringLiteral("Rua das Flores, 120"));
        QCOMPARE(row.value("NUMERO").toString(), QStringLiteral("120"));
        QCOMPARE(row.value("ESTADO").toString(), QStringLiteral("São Paulo"));
        QCOMPARE(row.value("CEP").toString(), QStringLiteral("13010100"));
        QCOMPARE(row.value("NOME").toString(), QStringLiteral("CAPITAL"));
        QCOMPARE(row.value("NOME_FANTAZIA").toString(), QStringLiteral("Mercado Central"));
        QCOMPARE(row.value("REPRESENTANTE").toString(), QStringLiteral("REP UM"));
        QCOMPARE(row.value("CONSULTA_SEFAZ").toInt(), 1);
        QCOMPARE(row.value("DESCRICAO_TIPO_CLIENTE").toString(), QStringLiteral("VAREJO"));
        QCOMPARE(row.value("ID_ENTRADA").toString(), QStringLiteral("A"));
    }

    void defaultsAndTheDeliveryPlace()
    {
        Fixture f;
        const QVariantMap plain = f.pendingRow(1001);
        QCOMPARE(plain.value("TEMPO_SERVICO").toInt(), 20);
        // The same text that order 1016 shows as its trade name: here it fills the observation
        // column.
        QCOMPARE(plain.value("OBSERVACAO_PEDIDO").toString(), QStringLiteral("Mercado Central"));
        const QVariantMap place = f.pendingRow(1015);
        QCOMPARE(place.value("ENDERECO").toString(), QStringLiteral("Avenida Brasil"));
        // For a delivery place the number reads 0 and the district a single blank, so these
        // columns hold a value and not null. The address, city and state also come from the place.
        QCOMPARE(place.value("NUMERO").toString(), QStringLiteral("0"));
        QCOMPARE(place.value("BAIRRO").toString(), QStringLiteral(" "));
        QCOMPARE(place.value("CIDADE").toString(), QStringLiteral("Curitiba"));
        QCOMPARE(place.value("UF").toString(), QStringLiteral("PR"));
        QCOMPARE(place.value("ESTADO").toString(), QStringLiteral("Paraná"));
        QCOMPARE(place.value("CEP").toString(), QStringLiteral("80000000"));
    }

    // The lists share one loader but not one set of columns. This pins the columns that tell them
    // apart, which readers look up by name.
    void listShapes()
    {
        Fixture f;
        SelectableListModel inconsistent;
        routing_lists::loadOrders(f.db, OrderList::Inconsistent, 10, novemberFirst, novemberLast, inconsistent);
        QCOMPARE(inconsistent.value(0, QStringLiteral("SITUACAO_SINTEGRA")).toString(),
                 QStringLiteral("Bloqueado na SEFAZ"));
        QCOMPARE(inconsistent.fieldNames().last(), QStringLiteral("REPRESENTANTE"));
        SelectableListModel sent;
        routing_lists::loadOrders(f.db, OrderList::Sent, 10, novemberFirst, novemberLast, sent);
        // Rows 0 and 2 are the sent orders 1007 and 1017. They went out in different files, so
        // each row must show its own file's name.
        QCOMPARE(sent.value(0, QStringLiteral("NOME_ARQUIVO")).toString(), QStringLiteral("PED01112026_080000.txt"));
        QCOMPARE(sent.value(0, QStringLiteral("PEDIDO_INATIVO")).toString(), QStringLiteral("S"));
        QCOMPARE(sent.value(2, QStringLiteral("NOME_ARQUIVO")).toString(), QStringLiteral("PED02112026_080000.txt"));
        // fieldIndex gives -1 for a name the list doesn't have.
        for (const char* absent : {"SITUACAO_SINTEGRA", "NUMERO", "SEQUENCIAL_ROMANEIO", "CGC"})
            QCOMPARE(sent.fieldIndex(QLatin1String(absent)), -1);
        // The file name sits right after the delivery date. If both columns were missing, -1 would
        // be compared with 0 and the test would still fail.
        QCOMPARE(sent.fieldNames().indexOf("NOME_ARQUIVO"), sent.fieldNames().indexOf("DATA_ENTREGA") + 1);
    }

    // The added item of product 3 makes the query itself fail, and with it the loading of the
    // list, even though it belongs to just one order. An error is preferred to a list with a wrong
    // weight.
    void weighedItemWithoutWeightsFailsTheWholeList()
    {
        Fixture f;
        f.testDb.exec(QStringLiteral("INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_produto, "
                                     "quantidade, valor_unitario) VALUES (1001, 3, 2, 1)"));
        SelectableListModel model;
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, routing_lists::loadOrders(f.db, OrderList::Pending, 10, novemberFirst, novemberLast, model));
        // The model stays closed after the failure, so there are no partial rows that could be
        // taken for a full list.
        QVERIFY(!model.isOpen());
    }

    // The marked rows' numbers are written to valto.clausula_in under a key, where other
    // statements can read them. Key 1 holds orders, key 2 vehicles, and keys 3 and 4 the two
    // halves of a product group's code.
    void keyListsTakeTheMarkedRowsInListOrder()
    {
        Fixture f;
        SelectableListModel model;
        routing_lists::loadOrders(f.db, OrderList::Pending, 10, novemberFirst, novemberLast, model);
        QCOMPARE(routing_lists::ClausulaPedidosSelecionados(f.db, model), 0);
        // Rows 0 and 2 of the pending list are orders 1001 and 1003; the unmarked 1002 between
        // them must not be written.
        model.setMark(0, true);
        model.setMark(2, true);
        QCOMPARE(routing_lists::ClausulaPedidosSelecionados(f.db, model), 2);
        // The query sorts by numero itself, so this compares which numbers were stored. The cast
        // to bigint removes any decimals from the text.
        QCOMPARE(
            f.db.value(QStringLiteral("SELECT string_agg(CAST(CAST(numero AS bigint) AS text), ',' ORDER BY numero) "
                                      "FROM valto.clausula_in WHERE chave = 1"))
                .toString(),
            QStringLiteral("1001,1003"));
        // A model that was never loaded counts as nothing marked. The call still removes the two
        // numbers stored before, as the count of 0 shows; otherwise a later reader would get the
        // old selection.
        SelectableListModel closed;
        QCOMPARE(routing_lists::ClausulaPedidosSelecionados(f.db, closed), 0);
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto.clausula_in WHERE chave = 1")).toInt(), 0);
    }

    void productAndVehicleKeyLists()
    {
        Fixture f;
        f.testDb.exec(
            QStringLiteral("INSERT INTO valto_mat.familia (codigo_familia, descricao, ativo) VALUES (1, 'Massas', 1), "
                           "(2, 'Laticinios', 1);"
                           "INSERT INTO valto_mat.grupo (codigo_familia, codigo_grupo, descricao, ativo) VALUES "
                           "(1, 10, 'Biscoitos', 1), (1, 11, 'Inativo', 0), (2, 20, 'Queijos', 1);"));
        SelectableListModel products;
        routing_lists::loadProducts(f.db, products);
        // Three groups were inserted, but the inactive group 11 is left out.
        QCOMPARE(products.rowCount(), 2);
        // Row 1 is group 20 of family 2. One marked row counts as 1 although it stores two
        // numbers: the family under key 3 and the group under key 4, because the group's code is
        // kept together with its family's.
        products.setMark(1, true);
        QCOMPARE(routing_lists::ClausulaProdutosSelecionados(f.db, products), 1);
        QCOMPARE(
            f.db.value(QStringLiteral("SELECT CAST(numero AS int) FROM valto.clausula_in WHERE chave = 3")).toInt(), 2);
        QCOMPARE(
            f.db.value(QStringLiteral("SELECT CAST(numero AS int) FROM valto.clausula_in WHERE chave = 4")).toInt(),
            20);
    }

    void vehicleKeyList()
    {
        Fixture f;
        f.testDb.exec(QStringLiteral(
            "INSERT INTO valto_fro.equipamento (codigo_equipamento, descricao, numero_placa, ativo_inativo) VALUES "
            "(7, 'Truck', 'ABC 1D23', 'A'), (8, 'Velho', 'XYZ 9Z99', 'I'), (9, 'Toco', 'DEF 4G56', 'A');"));
        SelectableListModel vehicles;
        routing_lists::loadVehicles(f.db, vehicles);
        QCOMPARE(vehicles.rowCount(), 2); // the inactive one is left out
        // With vehicle 8 left out, row 1 is vehicle 9. The rows don't follow the description, by
        // which Toco would come before Truck.
        vehicles.setMark(1, true);
        QCOMPARE(routing_lists::ClausulaVeiculosSelecionados(f.db, vehicles), 1);
        QCOMPARE(
            f.db.value(QStringLiteral("SELECT CAST(numero AS int) FROM valto.clausula_in WHERE chave = 2")).toInt(), 9);
    }

    // Which clients are sent in the initial load for a period, in the order they are listed. The
    // numbers aren't ascending because the list is sorted by name.
    void initialLoadClients_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<Ids>("clients");
        // 102 lives abroad, 103 has only a cancelled order, 104 was billed in October.
        QTest::newRow("issue date") << "E" << Ids{101, 104, 100};
        // This list has no delivery date of its own to go by, so kind T gives the same clients as
        // kind E.
        QTest::newRow("delivery date reads the issue date") << "T" << Ids{101, 104, 100};
        // Client 104, billed in October, drops out when the billing date counts.
        QTest::newRow("billing date") << "F" << Ids{101, 100};
    }
    void initialLoadClients()
    {
        QFETCH(QString, kind);
        QFETCH(Ids, clients);
        Fixture f;
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET roteirizar_pedidos_filtro = :k"),
                      {{QStringLiteral("k"), kind}});
        RecordListModel list;
        routing_lists::loadInitialLoadClients(f.db, 10, novemberFirst, novemberLast, list);
        Ids listed;
        for (int row = 0; row < list.rowCount(); ++row)
            listed << list.value(row, QStringLiteral("CODIGO_CLIENTE")).toLongLong();
        QCOMPARE(listed, clients);
    }

    void initialLoadClientColumns()
    {
        Fixture f;
        RecordListModel list;
        routing_lists::loadInitialLoadClients(f.db, 10, novemberFirst, novemberLast, list);
        QCOMPARE(list.rowCount(), 3);
        // Reads a cell as text, so the comparisons below also check how numbers and codes are
        // written.
        const auto column = [&](int row, const char* field) {
            return list.value(row, QLatin1String(field)).toString();
        };
        // Ordered by name: "Cliente Sem Tipo", "Comércio ...", "Mercado Central".
        QCOMPARE(column(0, "ENDERECO"), QStringLiteral("Rua B,"));
        // A client without coordinates has null here, not 0, which would be a point of its own.
        QVERIFY(list.value(0, QStringLiteral("LATITUDE")).isNull());
        QCOMPARE(column(1, "RAZAO_SOCIAL"), QStringLiteral("Comércio de Alimentos Cão Ltda"));
        // The street is cut to 45 characters, ending at "Ol", and the comma and number follow
        // uncut: 45 + 1 + 4 = 50. In the rows without a number the comma remains at the end.
        QCOMPARE(column(1, "ENDERECO"), QStringLiteral("Avenida Presidente Juscelino Kubitschek de Ol,1234"));
        QCOMPARE(column(1, "CEP"), QStringLiteral("11010000"));
        QCOMPARE(column(1, "SITUACAO"), QStringLiteral("0"));
        QCOMPARE(column(1, "HORA_INICIAL"), QStringLiteral("0000"));
        // A client with a delivery place is listed with the place's address and its own coordinates.
        QCOMPARE(column(2, "ENDERECO"), QStringLiteral("Avenida Brasil,"));
        QCOMPARE(column(2, "MUNICIPIO"), QStringLiteral("Curitiba"));
        QCOMPARE(column(2, "ESTADO"), QStringLiteral("PR"));
        // These are the client's coordinates although the address in the same row is the place's,
        // so the two columns must not be taken as one location.
        QCOMPARE(column(2, "LATITUDE"), QStringLiteral("-22.905678"));
        QCOMPARE(column(2, "CNPJ"), QStringLiteral("12345678000190"));
    }

    // Two loads fall in the period. The stored state is shown as a word, and the text about a
    // load's problems is passed on unchanged.
    void routedLoadsOfThePeriod()
    {
        Fixture f;
        RecordListModel list;
        routing_lists::loadRoutedLoads(f.db, 10, novemberFirst, novemberLast, list);
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.value(0, QStringLiteral("ID_RETORNO_ROTEIRIZADOR")).toInt(), 72);
        QCOMPARE(list.value(0, QStringLiteral("SITUACAODESC")).toString(), QStringLiteral("Pendente"));
        QCOMPARE(list.value(1, QStringLiteral("SITUACAODESC")).toString(), QStringLiteral("Finalizado"));
        QCOMPARE(list.value(1, QStringLiteral("INCONSISTENCIAS")).toString(),
                 QStringLiteral("Romaneio 9 já expedido."));
    }

    void csvHasTheVisibleCaptionsAndShownValues()
    {
        Fixture f;
        SelectableListModel model;
        routing_lists::loadOrders(f.db, OrderList::Pending, 10, novemberFirst, novemberLast, model);
        // Captions, visibility and number formats come from the definition, so it is applied to
        // the model before the text is made.
        applyDefinition(model, lists::pending());
        const QStringList lines = toCsv(model, lists::pending()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.first(),
                 QStringLiteral("Pedido,Romaneio,Razão Social,Nome Fantasia,Bairro,Cidade,Vendedor,"
                                "Emissão,Entrega,Peso,Volumes,Região Venda"));
        // Order 1016 has no Romaneio, hence the two commas after its number. The weight is written
        // with a decimal comma, so 24,00 has to stand in quotes to remain one field, while the 10
        // volumes need neither decimals nor quotes.
        QVERIFY2(lines.contains(QStringLiteral("1016,,Mercado Central Ltda,Mercado Central,Centro,Campinas,REP UM,"
                                               "10/11/2026 08:00:00,12/11/2026,\"24,00\",10,CAPITAL")),
                 qPrintable(lines.join('\n')));
    }
};

// The models and the CSV text work without a window, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestOrderLists)
#include "tst_order_lists.moc"
