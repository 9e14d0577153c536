// "Verificar Endereços" against the host database: which delivery addresses a planner cannot place (the
// states' CEP ranges at their edges, missing and malformed values, coordinates outside Brazil or the state,
// two clients at one point), which address of an order is checked, and the command line's list and status.

#include "routing_screen/core/address_check.h"
#include "shell/core/database.h"
#include "support/cli_runner.h"
#include "support/test_database.h"

#include <QtTest>
#include <memory>

using namespace routing;

namespace {

// The five values an address check reads, kept as text so that a case can hold a blank, a comma or
// a stray letter just as a user might have typed it. The tests fill it by position, so the order
// of the fields matters.
struct Address {
    QString cep;
    QString city;
    QString uf;
    QString latitude;
    QString longitude;
};

// The baseline address, which gives no problem: its CEP lies within SP's 01000-000 to 19999-999
// and its point within the state. Other cases change one value of it or put a second client on its
// point, so changing it here changes what they expect.
const Address campinas{QStringLiteral("13010-100"),
                       QStringLiteral("Campinas"),
                       QStringLiteral("SP"),
                       QStringLiteral("-22.9056"),
                       QStringLiteral("-47.0608")};
// Nothing a planner could use: a client whose orders go to a delivery place.
const Address nowhere{QString(), QString(), QStringLiteral("SP"), QString(), QString()};

// A test database loaded from address_fixture.sql, with helpers that insert clients, delivery
// places and orders through db. The helpers don't commit or clean up by themselves: a test either
// holds a transaction around them or leaves the rows in place, as the command line's database
// does.
struct Fixture : test::AttachedDatabase {
    Fixture()
        : AttachedDatabase(QStringLiteral(ROUTING_SOURCE_DIR "/tests/routing_screen/address_fixture.sql"))
    {}

    // Binds the address under the placeholder names that both INSERT statements below share. A key
    // renamed here has to be renamed in addClient and addPlace too.
    QVariantMap values(const Address& address)
    {
        return {{QStringLiteral("cep"), address.cep},
                {QStringLiteral("cidade"), address.city},
                {QStringLiteral("uf"), address.uf},
                {QStringLiteral("lat"), address.latitude},
                {QStringLiteral("lon"), address.longitude}};
    }

    // The client number is chosen by the caller, because the problem texts quote it and the tests
    // compare them literally.
    void addClient(qint64 client, const Address& address)
    {
        QVariantMap params = values(address);
        params.insert(QStringLiteral("c"), client);
        params.insert(QStringLiteral("nome"), QStringLiteral("Cliente %1").arg(client));
        db.run(QStringLiteral("INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, cidade, uf, cep, latitude, "
                              "longitude, sequencial_tipo_cliente)\n"
                              "VALUES (:c, :nome, :cidade, :uf, :cep, :lat, :lon, 1)"),
               params);
    }

    // An inactive place keeps its address in the table, which lets a test show that the check
    // passes over it.
    void addPlace(qint64 place, qint64 client, const Address& address, bool active = true)
    {
        QVariantMap params = values(address);
        params.insert(QStringLiteral("l"), place);
        params.insert(QStringLiteral("c"), client);
        params.insert(QStringLiteral("ativo"), active ? 1 : 0);
        db.run(
            QStringLiteral("INSERT INTO valto_fin.local_entrega (sequencial_local_entrega, codigo_cliente, cidade, uf, "
                           "cep, latitude, longitude, ativo)\n"
                           "VALUES (:l, :c, :cidade, :uf, :cep, :lat, :lon, :ativo)"),
            params);
    }

    // A pending order of November 2026 (closed unless told otherwise), delivered to the client or to one of
    // its places.
    void addOrder(qint64 order, qint64 client, const QVariant& place = {}, bool closed = true)
    {
        // The fixed values match what the command line tests ask for: company 30 and an issue date
        // within 01/11/2026 to 30/11/2026. Without a place, :l gets an empty QVariant, so that the
        // order names no delivery place.
        db.run(QStringLiteral("INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, "
                              "sequencial_local_entrega, codigo_representante, codigo_categoria_pedido, situacao, "
                              "fechado, data_emissao)\n"
                              "VALUES (:p, 30, :c, :l, 1, 1, 'L', :f, TIMESTAMP '2026-11-10 08:00')"),
               {{QStringLiteral("p"), order},
                {QStringLiteral("c"), client},
                {QStringLiteral("l"), place},
                {QStringLiteral("f"), closed ? 1 : 0}});
        // One item per order, 2 units of product 1 at 10 each. Its figures play no part in the
        // address problems.
        db.run(QStringLiteral("INSERT INTO valto_ven.item_pedido (sequencial_pedido, sequencial_produto, quantidade, "
                              "valor_unitario) VALUES (:p, 1, 2, 10)"),
               {{QStringLiteral("p"), order}});
    }

    // Checks one order and returns its problem texts in the order the check reported them. Callers
    // compare whole lists, so an extra problem, a missing one or a changed sequence fails the
    // case.
    QStringList problemsOf(qint64 order)
    {
        QStringList texts;
        for (const address_check::Problem& problem : address_check::check(db, {order})) {
            if (problem.order == order)
                texts << problem.text;
        }
        return texts;
    }
};

} // namespace

// Cases that call the check directly share m_cases and isolate themselves with a transaction that
// is never committed, which lets them reuse client 3001 and order 30001. The command line runs
// through the CLI helpers against a database found by name, so its rows must stay in place; they
// live in m_cli, where they can't disturb the other cases.
class TestAddressCheck : public QObject {
    Q_OBJECT

    // One database for the cases, each case's rows rolled back when it ends.
    std::unique_ptr<Fixture> m_cases;
    // One for the command line, which reads committed rows only.
    std::unique_ptr<Fixture> m_cli;

    // Builds the command line's database on the first call and hands the same one to later data
    // rows. The rows are inserted without a surrounding Transaction, unlike in the other cases,
    // since a rolled back row would not reach the command line.
    Fixture& commandLineFixture()
    {
        // A second pass through the inserts would add the same client and order numbers again.
        if (m_cli)
            return *m_cli;
        m_cli = std::make_unique<Fixture>();
        Fixture& f = *m_cli;
        // Client 3001 has nothing to report, so orders 30001 and 30004 can show what the command
        // prints when the address itself is good.
        f.addClient(3001, campinas);
        // No CEP and no city but a point in the state: two problems for a single order, which the
        // expected output shows as two lines.
        f.addClient(
            3002, {QString(), QString(), QStringLiteral("SP"), QStringLiteral("-23.5505"), QStringLiteral("-46.6333")});
        // A São Paulo address with Goiânia's coordinates. The CEP fits SP, so the point is the one
        // thing reported.
        f.addClient(3003,
                    {QStringLiteral("01310-100"),
                     QStringLiteral("São Paulo"),
                     QStringLiteral("SP"),
                     QStringLiteral("-16.6869"),
                     QStringLiteral("-49.2648")});
        f.addOrder(30001, 3001);
        f.addOrder(30002, 3002);
        f.addOrder(30003, 3003);
        // Left open on purpose while its client's address is good: being open is what keeps this
        // order off the pending list.
        f.addOrder(30004, 3001, {}, false);
        return f;
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the cost of creating the database
    // is paid once and not for each data row.
    void initTestCase() { m_cases = std::make_unique<Fixture>(); }
    void cleanupTestCase()
    {
        // Both databases are released here, while the test run is still going. m_cli is null if
        // the commandLine test was not selected, and reset() then does nothing.
        m_cases.reset();
        m_cli.reset();
    }

    // Each row gives one address and the exact list of texts expected for it. The rows vary one
    // thing at a time: first the CEP against the state's ranges, then city, state and coordinates,
    // and last the cases where the address belongs to a delivery place.
    void addressCases_data()
    {
        QTest::addColumn<bool>("place"); // the order names a delivery place with the address
        QTest::addColumn<QString>("cep");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<QStringList>("problems");
        // City, latitude and longitude, in the order the row helper below indexes them.
        const QString saoPaulo[] = {
            QStringLiteral("São Paulo"), QStringLiteral("-23.5505"), QStringLiteral("-46.6333")};
        const QString rio[] = {
            QStringLiteral("Rio de Janeiro"), QStringLiteral("-22.9068"), QStringLiteral("-43.1729")};
        const QString brasilia[] = {QStringLiteral("Brasília"), QStringLiteral("-15.7939"), QStringLiteral("-47.8828")};
        const QString goiania[] = {QStringLiteral("Goiânia"), QStringLiteral("-16.6869"), QStringLiteral("-49.2648")};
        const QString manaus[] = {QStringLiteral("Manaus"), QStringLiteral("-3.1190"), QStringLiteral("-60.0217")};
        // Streams the values in the order of the columns above, taking the point from a city of
        // the tested state so that only the CEP can be at fault. It returns the row still lacking
        // its last column; the caller completes it with the expected list.
        const auto row =
            [](const char* name, const QString& cep, const QString place[3], const QString& uf) -> QTestData& {
            return QTest::newRow(name) << false << cep << place[0] << uf << place[1] << place[2];
        };
        using L = QStringList;

        row("valid address", "13010-100", saoPaulo, "SP") << L{};
        // A range includes both its ends: 01000-000 and 19999-999 belong to SP, while 00999-999
        // and 20000-000, one step outside, do not.
        row("first CEP of SP", "01000-000", saoPaulo, "SP") << L{};
        row("last CEP of SP", "19999-999", saoPaulo, "SP") << L{};
        row("one past SP's last", "20000-000", saoPaulo, "SP") << L{"CEP 20000-000 fora da faixa de SP"};
        row("one before SP's first", "00999-999", saoPaulo, "SP") << L{"CEP 00999-999 fora da faixa de SP"};
        // The same CEP that is refused for SP two rows up opens RJ's range, so neighbouring ranges
        // meet without a gap or an overlap.
        row("first CEP of RJ", "20000-000", rio, "RJ") << L{};
        // DF has two ranges with a piece of GO between them: the first ends at 72799-999 and the
        // second runs from 73000-000 to 73699-999. A single span from DF's lowest CEP to its
        // highest would wrongly accept 72800-000.
        row("last CEP of DF's first range", "72799-999", brasilia, "DF") << L{};
        row("GO's range between DF's", "72800-000", brasilia, "DF") << L{"CEP 72800-000 fora da faixa de DF"};
        row("first CEP of DF's second range", "73000-000", brasilia, "DF") << L{};
        row("last CEP of DF's second range", "73699-999", brasilia, "DF") << L{};
        row("one past DF's second range", "73700-000", brasilia, "DF") << L{"CEP 73700-000 fora da faixa de DF"};
        // GO is the counterpart of DF: 72800-000 and 73700-000, both refused for DF, each open one
        // of GO's ranges.
        row("first CEP of GO's first range", "72800-000", goiania, "GO") << L{};
        row("first CEP of GO's second range", "73700-000", goiania, "GO") << L{};
        row("last CEP of GO", "76799-999", goiania, "GO") << L{};
        row("one past GO's last", "76800-000", goiania, "GO") << L{"CEP 76800-000 fora da faixa de GO"};
        // AM's numbers are interrupted too. 69300-000 belongs to RR and is refused, and AM resumes
        // at 69400-000.
        row("RR's range amid AM's", "69300-000", manaus, "AM") << L{"CEP 69300-000 fora da faixa de AM"};
        row("AM's second range", "69400-000", manaus, "AM") << L{};
        // Punctuation doesn't count: 13.010100 and 13010100 both come down to the eight digits of
        // 13010-100.
        row("CEP with a dot", "13.010100", saoPaulo, "SP") << L{};
        row("CEP of digits only", "13010100", saoPaulo, "SP") << L{};
        row("CEP missing", QString(), saoPaulo, "SP") << L{"CEP ausente"};
        // Blanks alone count as no value, so the text is "ausente" and not "inválido".
        row("CEP blank", "   ", saoPaulo, "SP") << L{"CEP ausente"};
        // Without its hyphen this is 1301100, one digit short. The message quotes the CEP as it
        // was stored, hyphen included, so the user can find it.
        row("CEP of 7 digits", "1301-100", saoPaulo, "SP") << L{"CEP inválido: 1301-100"};
        // The fifth character is the letter O, not a zero. A check that merely dropped whatever
        // isn't a digit would report seven digits here but could let a longer value with a letter
        // through.
        row("CEP with a letter", "1301O-100", saoPaulo, "SP") << L{"CEP inválido: 1301O-100"};
        row("CEP of 9 digits", "130101000", saoPaulo, "SP") << L{"CEP inválido: 130101000"};

        // The counterpart of the row helper: the CEP stays at 13010-100, valid for SP, while city,
        // state and point vary. A null pointer becomes a null QString and "" an empty one, so both
        // kinds of missing value can be given.
        const auto at = [](const char* name, const QString& city, const QString& uf, const char* lat, const char* lon)
            -> QTestData& {
            return QTest::newRow(name) << false << QStringLiteral("13010-100") << city << uf
                                       << (lat ? QString::fromLatin1(lat) : QString())
                                       << (lon ? QString::fromLatin1(lon) : QString());
        };
        at("city missing", QString(), "SP", "-22.9056", "-47.0608") << L{"Cidade ausente"};
        // An empty text is treated like the null one in the row before.
        at("city blank", "", "SP", "-22.9056", "-47.0608") << L{"Cidade ausente"};
        // Without a state there is no range for the CEP nor rectangle for the point.
        at("state missing", "Campinas", QString(), "-22.9056", "-47.0608") << L{"UF ausente"};
        at("coordinates missing", "Campinas", "SP", nullptr, nullptr) << L{"Coordenadas ausentes"};
        // One missing half is enough for the pair to count as missing; the latitude alone places
        // nothing.
        at("longitude blank", "Campinas", "SP", "-22.9056", "") << L{"Coordenadas ausentes"};
        // A decimal comma is read like a point, so -22,9056 is -22.9056 and the address passes.
        at("decimal commas", "Campinas", "SP", "-22,9056", "-47,0608") << L{};
        at("padded with blanks", "Campinas", "SP", " -22.9056 ", " -47.0608 ") << L{};
        // Text that is present but can't be read as a number is "inválidas", which differs from
        // "ausentes" above. Accepting a leading plus must not make +-47.0608 a number.
        at("two signs", "Campinas", "SP", "-22.9056", "+-47.0608") << L{"Coordenadas inválidas"};
        at("unreadable latitude", "Campinas", "SP", "-22.9O56", "-47.0608") << L{"Coordenadas inválidas"};
        at("both zero", "Campinas", "SP", "0", "0") << L{"Coordenadas zeradas"};
        // One zero is enough, however many decimals it is written with. The point gets the text
        // about zeros and no second one about lying outside Brazil or the state.
        at("latitude zero", "Campinas", "SP", "0.000", "-47.0608") << L{"Coordenadas zeradas"};
        // A point outside Brazil is also outside SP, yet just the wider problem is reported. The
        // state is compared once the country has passed.
        at("outside Brazil", "Campinas", "SP", "40.7128", "-74.0060") << L{"Coordenadas fora do Brasil"};
        at("latitude's sign lost", "Campinas", "SP", "22.9056", "-47.0608") << L{"Coordenadas fora do Brasil"};
        // Goiânia's point: inside Brazil, so the text names the state.
        at("another state's point", "Campinas", "SP", "-16.6869", "-49.2648") << L{"Coordenadas fora de SP"};
        // SP's southern edge is at -25.31: the margin keeps a point just past it.
        at("within the state's margin", "Cananéia", "SP", "-25.40", "-48.00") << L{};
        // At -25.88 the point is 0.57 degrees south of the edge, while -25.40 above is 0.09 past
        // it and is accepted. The margin therefore lies between these two distances.
        at("past the state's margin", "Guaratuba", "SP", "-25.88", "-48.57") << L{"Coordenadas fora de SP"};

        // The dispatch leaves a client abroad out of the planner's client file: nothing to place.
        QTest::newRow("client abroad") << false << "11200"
                                       << "Montevideo"
                                       << "EX"
                                       << "-34.9011"
                                       << "-56.1645" << L{};
        // Brazil reaches past its states' rectangles: an island is in Brazil, outside its state's mainland.
        QTest::newRow("an ocean island") << false << "53990-000"
                                         << "Fernando de Noronha"
                                         << "PE"
                                         << "-3.8540"
                                         << "-32.4240" << L{"Coordenadas fora de PE"};
        // Problems come in a fixed sequence: CEP, city, coordinates. A missing CEP does not stop
        // the later checks.
        QTest::newRow("several problems, in order") << false << QString() << QString() << "SP" << QString() << QString()
                                                    << L{"CEP ausente", "Cidade ausente", "Coordenadas ausentes"};
        // The order's delivery place is its address, whatever the client's own says.
        QTest::newRow("delivery place checked") << true << QString() << "Curitiba"
                                                << "PR"
                                                << "-25.4284"
                                                << "-49.2733" << L{"CEP ausente"};
        // The client behind this place has neither CEP, city nor coordinates, so an empty list
        // shows that the client's own address was not read.
        QTest::newRow("good delivery place") << true << "80010-000"
                                             << "Curitiba"
                                             << "PR"
                                             << "-25.4284"
                                             << "-49.2733" << L{};
    }
    void addressCases()
    {
        QFETCH(bool, place);
        QFETCH(QString, cep);
        QFETCH(QString, city);
        QFETCH(QString, uf);
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(QStringList, problems);
        Fixture& f = *m_cases;
        // Rolls back when it leaves scope, also when a failing QCOMPARE returns early, so the next
        // data row can insert the same numbers. It needs its name: an unnamed temporary would end
        // the transaction on this very line.
        const Database::Transaction rolledBack(f.db);
        const Address address{cep, city, uf, latitude, longitude};
        // With a place, the client gets the address without CEP, city or point. Reading the wrong
        // one of the two would show up as additional problems.
        if (place) {
            f.addClient(3001, nowhere);
            f.addPlace(501, 3001, address);
            f.addOrder(30001, 3001, 501);
        } else {
            f.addClient(3001, address);
            f.addOrder(30001, 3001);
        }
        QCOMPARE(f.problemsOf(30001), problems);
    }

    // Order 30001 goes to client 3001 at the baseline address, and each row describes a second
    // address that may share its point. The column "named" tells whether the check should then
    // report client 3002.
    void anotherClientAtTheSamePoint_data()
    {
        QTest::addColumn<bool>("sameClient");
        QTest::addColumn<bool>("place"); // the other address is a delivery place
        QTest::addColumn<bool>("active");
        QTest::addColumn<QString>("cep");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("named");
        QTest::newRow("another client, another CEP") << false << false << true << "13015-000"
                                                     << "-22.9056"
                                                     << "-47.0608" << true;
        // Two clients at one point with one CEP can simply be neighbours, so this is no problem.
        // It takes two differing CEPs to show that one of the points is wrong.
        QTest::newRow("another client, the same CEP") << false << false << true << "13010-100"
                                                      << "-22.9056"
                                                      << "-47.0608" << false;
        // A missing CEP can't contradict the other one, so it doesn't count as a different CEP.
        QTest::newRow("another client without CEP") << false << false << true << QString() << "-22.9056"
                                                    << "-47.0608" << false;
        QTest::newRow("another client's delivery place") << false << true << true << "13015-000"
                                                         << "-22.9056"
                                                         << "-47.0608" << true;
        QTest::newRow("an inactive delivery place") << false << true << false << "13015-000"
                                                    << "-22.9056"
                                                    << "-47.0608" << false;
        QTest::newRow("the client's own delivery place") << true << true << true << "13015-000"
                                                         << "-22.9056"
                                                         << "-47.0608" << false;
        // Points are compared as numbers, not as texts: -22,90560 and -22.9056 are the same
        // latitude.
        QTest::newRow("written differently") << false << false << true << "13015-000"
                                             << "-22,90560"
                                             << "-47.06080" << true;
        // Rounded to five decimals, -22.905604 is -22.90560 and -47.060801 is -47.06080, which are
        // the baseline's values. The next row moves the latitude by 0.00001 and is a different
        // point.
        QTest::newRow("the same to the fifth decimal") << false << false << true << "13015-000"
                                                       << "-22.905604"
                                                       << "-47.060801" << true;
        QTest::newRow("a fifth decimal apart") << false << false << true << "13015-000"
                                               << "-22.90561"
                                               << "-47.0608" << false;
    }
    void anotherClientAtTheSamePoint()
    {
        QFETCH(bool, sameClient);
        QFETCH(bool, place);
        QFETCH(bool, active);
        QFETCH(QString, cep);
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, named);
        Fixture& f = *m_cases;
        const Database::Transaction rolledBack(f.db);
        f.addClient(3001, campinas);
        f.addOrder(30001, 3001);
        const Address other{cep, QStringLiteral("Campinas"), QStringLiteral("SP"), latitude, longitude};
        const qint64 owner = sameClient ? 3001 : 3002;
        // When the shared point belongs to a place, client 3002 itself has no coordinates, so a
        // report can come only through the place. For sameClient the client already exists and
        // must not be inserted twice.
        if (!sameClient)
            f.addClient(3002, place ? nowhere : other);
        if (place)
            f.addPlace(502, owner, other, active);
        // The text names the client that owns the place, not the place, so one expected text
        // serves both kinds of row.
        QCOMPARE(f.problemsOf(30001),
                 named ? QStringList{QStringLiteral("Mesmas coordenadas do cliente 3002, com outro CEP")}
                       : QStringList{});
    }

    // The comparison works in both directions: each of the two orders gets a problem that names
    // the other's client.
    void bothOrdersAtOneSharedPointAreNamed()
    {
        Fixture& f = *m_cases;
        const Database::Transaction rolledBack(f.db);
        f.addClient(3001, campinas);
        f.addClient(3002,
                    {QStringLiteral("13015-000"), campinas.city, campinas.uf, campinas.latitude, campinas.longitude});
        f.addOrder(30001, 3001);
        f.addOrder(30002, 3002);
        // The numbers are passed in descending order while the problems are expected in ascending
        // order, so the result's sequence doesn't follow the caller's.
        const QList<address_check::Problem> problems = address_check::check(f.db, {30002, 30001});
        // A failing QCOMPARE leaves the function, so the indexes below are not reached with a
        // shorter list.
        QCOMPARE(problems.size(), 2);
        QCOMPARE(problems[0].order, qint64(30001));
        QCOMPARE(problems[0].client, qint64(3001));
        QCOMPARE(problems[0].text, QStringLiteral("Mesmas coordenadas do cliente 3002, com outro CEP"));
        QCOMPARE(problems[1].order, qint64(30002));
        QCOMPARE(problems[1].text, QStringLiteral("Mesmas coordenadas do cliente 3001, com outro CEP"));
    }

    // Both clients have 0 and 0 with different CEPs, which by the numbers alone is a shared point.
    // Many unfilled addresses would then accuse each other, so the zeros are reported and the
    // comparison is left out.
    void zeroIsNoSharedPoint()
    {
        Fixture& f = *m_cases;
        const Database::Transaction rolledBack(f.db);
        const Address zero{campinas.cep, campinas.city, campinas.uf, QStringLiteral("0"), QStringLiteral("0")};
        f.addClient(3001, zero);
        f.addClient(3002, {QStringLiteral("13015-000"), campinas.city, campinas.uf, zero.latitude, zero.longitude});
        f.addOrder(30001, 3001);
        QCOMPARE(f.problemsOf(30001), QStringList{QStringLiteral("Coordenadas zeradas")});
    }

    // An order shipped to another client than the buyer goes to the shipping client's address.
    void theShippingClientsAddress()
    {
        Fixture& f = *m_cases;
        const Database::Transaction rolledBack(f.db);
        // The buyer's address would give several problems, so the empty result further down can
        // only come from client 3002's address.
        f.addClient(3001, nowhere);
        f.addClient(3002, campinas);
        f.addOrder(30001, 3001);
        f.db.run(QStringLiteral(
            "UPDATE valto_ven.pedido SET codigo_cliente_remessa = 3002 WHERE sequencial_pedido = 30001"));
        QVERIFY(address_check::check(f.db, {30001}).isEmpty());
        // Spoiling the shipping client's CEP must now produce a problem. Together with the empty
        // result before it, this shows which of the two addresses is read.
        f.db.run(QStringLiteral("UPDATE valto_fin.cliente SET cep = NULL WHERE codigo_cliente = 3002"));
        const QList<address_check::Problem> problems = address_check::check(f.db, {30001});
        QCOMPARE(problems.size(), 1);
        // The problem carries the number of the client whose address was checked, not of the buyer
        // 3001, since that is the record to correct.
        QCOMPARE(problems[0].client, qint64(3002));
    }

    // Status 0 means that nothing was found. Status 1 stands both for problems in the list and for
    // a refused order number, so the rows compare the output as well.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        // The list is semicolon-separated with CRLF line ends, and the header is printed even when
        // no problem follows.
        const QString header = QStringLiteral("Pedido;Cliente;Problema\r\n");
        QTest::newRow("the period's pending orders")
            << QStringList{} << 1
            << header + "30002;3002;CEP ausente\r\n30002;3002;Cidade ausente\r\n30003;3003;Coordenadas fora de SP\r\n";
        QTest::newRow("a good order") << QStringList{"--orders", "30001"} << 0 << header;
        // One good and one bad order: the good one leaves no line, but a single problem is enough
        // for status 1.
        QTest::newRow("some orders") << QStringList{"--orders", "30003,30001"} << 1
                                     << header + "30003;3003;Coordenadas fora de SP\r\n";
        // 30004 is not closed: it is not on the list.
        QTest::newRow("an order not pending") << QStringList{"--orders", "30001,30004"} << 1
                                              << "error: O pedido 30004 não está na lista de pendentes do período.\n";
    }
    void commandLine()
    {
        QFETCH(QStringList, options);
        QFETCH(int, status);
        QFETCH(QString, output);
        Fixture& f = commandLineFixture();
        // Company and period are fixed here and the row's options are appended. The database is
        // passed by name, so the command opens it by itself.
        const test::CliRun run = test::finishCli(test::startRoutingCli(
            f.testDb.name(),
            QStringList{"--company", "30", "addresses", "--from", "01/11/2026", "--to", "30/11/2026"} + options));
        // Compared before the status, so that a failure shows what the command printed and not
        // just a number.
        QCOMPARE(run.output, output);
        QCOMPARE(run.exitCode, status);
    }

    // Calls that are refused for their arguments: a missing period, an order list with a part that
    // isn't a number, and a word that belongs to no option.
    void commandLineUsage_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::newRow("no period") << QStringList{};
        QTest::newRow("orders that are no numbers")
            << QStringList{"--from", "01/11/2026", "--to", "30/11/2026", "--orders", "30001,abc"};
        QTest::newRow("a stray word") << QStringList{"--from", "01/11/2026", "--to", "30/11/2026", "all"};
    }
    void commandLineUsage()
    {
        QFETCH(QStringList, options);
        // Any existing database will do, because these calls end at their arguments. That is why
        // m_cases serves here although its cases leave no rows behind.
        const test::CliRun run = test::finishCli(
            test::startRoutingCli(m_cases->testDb.name(), QStringList{"--company", "30", "addresses"} + options));
        // Status 2 keeps a wrong call apart from the 1 that stands for problems found.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.output.contains(QStringLiteral("Tente 'routing addresses --help'.")), qPrintable(run.output));
    }
};

// Runs with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestAddressCheck)
#include "tst_address_check.moc"
