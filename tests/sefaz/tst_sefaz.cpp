// The registration consult and the check before a dispatch, against routing-sim standing in for the
// electronic-document manager.

#include "dispatch/widgets/dispatch_actions.h"
#include "net/http_transport.h"
#include "routing_screen/core/routing_lists.h"
#include "routing_screen/core/selectable_list_model.h"
#include "routing_screen/widgets/tf_integracao_pedidos_roteirizacao.h"
#include "sefaz/core/sefaz_check.h"
#include "sefaz/core/sefaz_consult.h"
#include "sefaz/widgets/tf_consulta_cliente_sefaz_multi_selecao.h"
#include "shell/core/database.h"
#include "shell/core/progress.h"
#include "support/scripted_http_server.h"
#include "support/scripted_ui.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>
#include <csignal>

using namespace routing;
using json = nlohmann::ordered_json;
using routing::test::ScriptedUi;
using routing::test::SimRunner;
using routing::test::TestDatabase;

namespace {

// The tests pass this punctuated form to the consult, while the answers built by retConsCad carry
// the digits only, 12345678000190. The two forms must count as the same client.
const char* const clientCnpj = "12.345.678/0001-90"; // client 200, stored with punctuation

// Builds one entry for a scenario's "registrations" list. The situation runs opposite to the
// consult's result: "1" makes ConsultaCNPJ return 0 and "0" makes it return 1.
json registration(const char* ie, const char* situation, const char* name = "PADARIA SAO JOAO")
{
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array. ordered_json keeps the keys in the order written here.
    return {{"IE", ie},
            {"cSit", situation},
            {"xNome", name},
            {"xLgr", "RUA DAS FLORES"},
            {"nro", "123"},
            {"xBairro", "CENTRO"},
            {"cMun", "3550308"},
            {"xMun", "SAO PAULO"},
            {"CEP", "01310-100"}};
}

// A registration answer, verbatim, for the document and state given.
std::string
retConsCad(const std::string& cnpj, const std::string& uf, const char* situation, const std::string& prologue = {})
{
    // The prologue goes between the XML declaration and the root element, the one place where a
    // DOCTYPE may stand. The CNPJ is written at the query level, in the registration and in the
    // name, so an answer for another client differs in all three.
    return R"(<?xml version="1.0" encoding="UTF-8"?>)" + prologue +
           R"(<retConsCad xmlns="http://www.portalfiscal.inf.br/nfe" versao="2.00"><infCons><cStat>111</cStat>)"
           R"(<xMotivo>Consulta cadastro com uma ocorrencia</xMotivo><UF>)" +
           uf + "</UF><CNPJ>" + cnpj + "</CNPJ><infCad><IE>123456789</IE><CNPJ>" + cnpj + "</CNPJ><UF>" + uf +
           "</UF><cSit>" + situation + "</cSit><xNome>CLIENTE " + cnpj + "</xNome></infCad></infCons></retConsCad>";
}

// Answers, verbatim, that cannot be client 200's (SP): another CNPJ, another state, a DTD.
QList<std::pair<const char*, std::string>> otherSubjects()
{
    // The situation is fixed at "0", so an answer wrongly accepted would give result 1. The
    // expected 9 can then come only from refusing the answer.
    const auto answer = [](const std::string& cnpj, const std::string& uf, const std::string& prologue) {
        return retConsCad(cnpj, uf, "0", prologue);
    };
    // Each answer departs from client 200's own in one respect, so each row tests one ground for
    // refusal. The same list feeds the result test and the cache test.
    return {{"another client's answer: not reached", answer("99888777000166", "SP", "")},
            {"another state's answer: not reached", answer("12345678000190", "RJ", "")},
            {"an answer with a DTD: not reached",
             answer("12345678000190", "SP", R"(<!DOCTYPE retConsCad [<!ENTITY x "y">]>)")}};
}

// A registration manager that answers each query with the asked document's registration (active), and
// also sends another document's (inactive) where nobody asked for it: on the idle connection after each
// answer, or just before the next answer on a kept connection.
class StrayAnswersManager {
public:
    // OnTheIdleConnection sends the stray after the proper answer, when no query is open.
    // BeforeTheNextAnswer puts it where the client expects the reply to its next query.
    enum class When { OnTheIdleConnection, BeforeTheNextAnswer };
    // The handler captures this and uses m_answered, so the object must stay where it was built
    // for as long as the server runs.
    explicit StrayAnswersManager(When when)
        : m_server(
              [this, when](QTcpSocket* socket, const QByteArray& requestLine) { answer(socket, requestLine, when); })
    {}
    int port() const { return m_server.port(); }

private:
    // Content-Length is the body's size in bytes and has to be exact: two whole answers can follow
    // each other on one connection, and the length is what separates them.
    static QByteArray http(const std::string& body)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
               QByteArray::number(qsizetype(body.size())) + "\r\n\r\n" + QByteArray::fromStdString(body);
    }
    // Answers for whatever document and state the query names, so the proper answer is right for
    // every client and only the stray one can bring in a wrong registration.
    void answer(QTcpSocket* socket, const QByteArray& requestLine, When when)
    {
        // A request line has the form method, target, version, parted by spaces. value(1) takes
        // the target, and gives an empty array instead of failing when the line has no second
        // part.
        const QUrlQuery query(QUrl(QString::fromLatin1(requestLine.split(' ').value(1))));
        const std::string cnpj = query.queryItemValue(QStringLiteral("CNPJConsCad")).toStdString();
        const std::string uf = query.queryItemValue(QStringLiteral("UF")).toStdString();
        // The stray keeps the asked state and is inactive, so only its CNPJ gives it away. If it
        // were used, the result would be 1 where the test expects 0.
        const QByteArray stray = http(retConsCad("99888777000166", uf, "0"));
        // The count is read before it is raised: the first query on a socket sees 0 and gets no
        // stray, the second sees 1 and gets the stray first. Because of the && the count moves in
        // this mode only.
        if (when == When::BeforeTheNextAnswer && m_answered[socket]++ > 0) // on a kept connection
            socket->write(stray);
        socket->write(http(retConsCad(cnpj, uf, "1")));
        // The 50 ms let the proper answer be read first, so the stray lands on a connection with
        // no open query. Passing the socket as context drops the timer if the socket is destroyed
        // before then.
        if (when == When::OnTheIdleConnection)
            QTimer::singleShot(50, socket, [socket, stray] { socket->write(stray); });
    }

    // Queries answered so far on each connection, counted only for BeforeTheNextAnswer. It is
    // declared before the server so that it exists before the handler can run and is destroyed
    // after the server.
    QHash<QTcpSocket*, int> m_answered;
    routing::test::ScriptedHttpServer m_server;
};

json scenario(const json& entries)
{
    // The user, password and group have to agree with the row the Fixture writes to
    // valto_nfe.parametros, and the CNPJ with the cgc it gives company 20. Change them together.
    return {{"manager", {{"user", "edoc"}, {"password", "segredo"}, {"grupo", "G1"}, {"cnpj", "11222333000181"}}},
            {"conscad", entries}};
}

// The database, simulator, transport and consult that one test works with. The member order
// matters: consult takes references to db and transport, so both must be declared before it.
struct Fixture {
    TestDatabase testDb;
    Database db;
    SimRunner sim;
    HttpTransport transport;
    TF_SEFAZ consult{db, transport};

    // The password is only the one stored in the database; the simulator always expects the
    // scenario's. Passing another value therefore makes the manager refuse the login.
    explicit Fixture(const json& entries, const char* password = "segredo")
        : sim(scenario(entries))
    {
        // The members, consult among them, are already built when this body runs, so db gets its
        // connection only here. No consult may be made before this line.
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/fixture.sql"));
        // Sets the state most tests start from: orders whose category asks for the check, and
        // clients that are companies ('J') and so are consulted. Tests that need something else
        // change it after building the Fixture.
        testDb.exec(QStringLiteral("UPDATE valto_fis.empresa SET cgc = '11222333000181' WHERE codigo_empresa = 20;"
                                   "UPDATE valto_ven.categoria_pedido SET consulta_sit_cliente_sefaz = 1;"
                                   "UPDATE valto_fin.cliente SET inscricao_estadual = '123.456.789', tipo_pessoa = 'J';"
                                   "DELETE FROM valto.clausula_in;"));
        // The port is bound at run time from the running simulator. Tests that redirect or remove
        // the manager update or delete this row.
        testDb.exec(
            QStringLiteral("INSERT INTO valto_nfe.parametros (codigo_empresa, edoc_host, edoc_porta, edoc_grupo, "
                           "edoc_usuario, edoc_senha) VALUES (20, '127.0.0.1', :port, 'G1', 'edoc', :password)"),
            {{QStringLiteral("port"), sim.port()}, {QStringLiteral("password"), QString::fromUtf8(password)}});
        db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(20)"));
    }

    // Counts what reached the simulator, which is how the tests tell a cached answer from a new
    // query. Queries sent to a StrayAnswersManager are not counted here.
    int requests() const { return int(sim.requests().size()); }

    // The command line's dispatch of order 2001, its files going to the folder, started.
    void startDispatch(QProcess& cli, const QString& folder) const
    {
        testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = :f"),
                    {{QStringLiteral("f"), folder}});
        // The child process inherits the whole environment, and PGDATABASE points it at this
        // test's database. Its writes can then be checked through the Fixture.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGDATABASE"), testDb.name());
        cli.setProcessEnvironment(env);
        // start returns at once, so the caller has to wait for the process. The Fixture and the
        // folder must outlive it, since it uses both.
        cli.start(
            QStringLiteral(ROUTING_BINARY_DIR "/bin/routing"),
            {"--company", "20", "--yes", "dispatch", "--from", "01/11/2026", "--to", "30/11/2026", "--orders", "2001"});
    }
    // A table name cannot be a bound parameter, so it is joined to the statement. Pass literal
    // names only.
    int rows(const QString& table) { return db.value(QStringLiteral("SELECT count(*) FROM ") + table).toInt(); }

    // Every call queries the database again, so a test can see orders leave the list:
    // checkBlocksInactiveClientsOrders finds two rows before the check and none after it.
    std::unique_ptr<SelectableListModel> pending()
    {
        auto list = std::make_unique<SelectableListModel>();
        routing_lists::loadOrders(db, queries::OrderList::Pending, 20, QDate(2026, 11, 1), QDate(2026, 11, 30), *list);
        return list;
    }
};

// Turns each row into one comparable line, such as "2001|     200-JOAO|BLOQUEADO|SIM|Red". The
// client number is padded to eight characters, hence the five spaces before 200.
QStringList rowTexts(const QList<SefazResultRow>& rows)
{
    QStringList texts;
    // The four texts go into one arg call, which replaces their markers in a single pass. A
    // percent sign with a digit inside a client's name is then not taken for a marker.
    for (const SefazResultRow& row : rows)
        texts
            << QStringLiteral("%1|%2|%3|%4|%5").arg(row.PEDIDO).arg(row.CLIENTE, row.SITUACAO, row.BLOQUEADO, row.COR);
    return texts;
}

// The check over both pending orders (2001 and 2003, both of client 200), marked; its result rows.
QStringList checkBothOrders(Fixture& f)
{
    // Marking rows 0 and 1 relies on the list holding both orders, so a test must not take either
    // of them out of the pending list before calling this.
    auto list = f.pending();
    list->setMark(0, true);
    list->setMark(1, true);
    SefazCheck check(f.db, f.consult);
    NoProgress progress;
    return rowTexts(check.consultarDadosSefaz(*list, progress));
}

} // namespace

// Each test builds its own Fixture, so request counts start at zero. A slot ending in _data
// supplies the rows for the slot of the same name without that ending.
class TestSefaz : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The results expected here are 0 for active, 1 for not active, -1 when the answer gives no
    // usable status and 9 when no valid answer was got.
    void consultResult_data()
    {
        // The scenario travels as JSON text, because a QByteArray is a type the test table can
        // already hold. The test parses it again.
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<int>("result");
        QTest::newRow("active") << QByteArray(json::array({{{"cnpj", clientCnpj},
                                                            {"uf", "SP"},
                                                            {"registrations", {registration("123456789", "1")}}}})
                                                  .dump()
                                                  .c_str())
                                << 0;
        QTest::newRow("not active") << QByteArray(json::array({{{"cnpj", clientCnpj},
                                                                {"registrations", {registration("123456789", "0")}}}})
                                                      .dump()
                                                      .c_str())
                                    << 1;
        // The first registration listed decides, even when the second is the one with the client's
        // own IE. Here "1" comes before "0", so the result is 0.
        QTest::newRow("112: an active one before the client's own inactive one")
            << QByteArray(json::array({{{"cnpj", clientCnpj},
                                        {"registrations", {registration("999", "1"), registration("123456789", "0")}}}})
                              .dump()
                              .c_str())
            << 0;
        // The same two registrations in the opposite order give 1, which shows that it is the
        // position that counts.
        QTest::newRow("112: the client's own inactive one first")
            << QByteArray(json::array({{{"cnpj", clientCnpj},
                                        {"registrations", {registration("123456789", "0"), registration("999", "1")}}}})
                              .dump()
                              .c_str())
            << 1;
        // With no entry for the client there is an answer but no status in it. That is kept apart
        // from 9, since the check goes on to treat the client as exempt.
        QTest::newRow("SEFAZ rejects: no usable status") << QByteArray("[]") << -1;
        QTest::newRow("manager error: not reached")
            << QByteArray(
                   json::array({{{"cnpj", clientCnpj}, {"managerError", "EspdManNFeException: certificado vencido"}}})
                       .dump()
                       .c_str())
            << 9;
        QTest::newRow("dropped connection: not reached")
            << QByteArray(json::array({{{"cnpj", clientCnpj}, {"drop", true}}}).dump().c_str()) << 9;
        // An answer that is not the asked client's is no answer: never another client's registration.
        for (const auto& [name, xml] : otherSubjects())
            QTest::newRow(name) << QByteArray(json::array({{{"cnpj", clientCnpj}, {"xml", xml}}}).dump().c_str()) << 9;
        // The entry still matches the asked client and only the registration inside names another
        // CNPJ. Were it used, its "0" would give 1 instead of 9.
        json otherRegistration = registration("123456789", "0");
        otherRegistration["CNPJ"] = "99888777000166";
        QTest::newRow("a registration of another CNPJ: not reached")
            << QByteArray(json::array({{{"cnpj", clientCnpj}, {"registrations", {otherRegistration}}}}).dump().c_str())
            << 9;
    }
    void consultResult()
    {
        QFETCH(QByteArray, entries);
        QFETCH(int, result);
        Fixture f(json::parse(entries.constData()));
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), result);
        // Every row of the table expects the manager to be asked, even those that end in 9, so
        // there is a first request to look at.
        const json request = f.sim.requests().first();
        QCOMPARE(QString::fromStdString(request["authUser"].get<std::string>()), QStringLiteral("edoc"));
        // The simulator's log must not show the manager's password in plain text.
        QVERIFY(!f.sim.logText().contains("segredo"));
    }

    void answerFieldsAreDecoded()
    {
        // The name mixes three kinds of escape: &amp; from XML itself, the numeric &#193;, and
        // &Aacute;, which is an HTML name that plain XML does not define. All must come out as
        // characters.
        json active = registration("123456789", "1", "PADARIA S&amp;A &#193;GUA &Aacute;");
        // The dash leaves no usable city name in the answer, so the city has to come from the
        // table row added below, whose code 3550308 equals the registration's cMun.
        active["xMun"] = "-";
        active["xCpl"] = "LOJA 2";
        Fixture f(json::array({{{"cnpj", clientCnpj}, {"registrations", {active}}}}));
        f.testDb.exec(
            QStringLiteral("INSERT INTO valto_fin.cidade (codigo_cidade, descricao, uf, codigo_municipio_ibge) "
                           "VALUES (1, 'São Paulo', 'SP', 3550308)"));
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), 0);
        const TXMLCadastro& answer = f.consult.XMLCadastro();
        QCOMPARE(answer.Nome, QStringLiteral("PADARIA S&A ÁGUA Á"));
        // The address joins street and complement; the house number 123 from the registration is
        // not part of it.
        QCOMPARE(answer.Endereco, QStringLiteral("RUA DAS FLORES, LOJA 2"));
        QCOMPARE(answer.Cidade, QStringLiteral("São Paulo")); // by the IBGE code
        QCOMPARE(answer.CEP, QStringLiteral("01310100"));
        QCOMPARE(answer.SituacaoRetorno, QStringLiteral("111"));
    }

    void answersAreKeptForADay()
    {
        // The manager would give the same answer each time, so the results alone cannot show the
        // cache at work. Only the request count does.
        Fixture f(json::array({{{"cnpj", clientCnpj}, {"registrations", {registration("123456789", "1")}}}}));
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), 0);
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), 0);
        QCOMPARE(f.requests(), 1);
        // A day and a bit later the answer is asked again.
        f.testDb.exec(QStringLiteral("UPDATE valto.cache_cadastro SET data = data - INTERVAL '25 hours'"));
        // The kept row is now 25 hours old, past the 24 hours for which it counts, so this consult
        // goes to the manager and the count rises to 2.
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), 0);
        QCOMPARE(f.requests(), 2);
        // The new answer replaces the old row for this client instead of adding a second one.
        QCOMPARE(f.rows(QStringLiteral("valto.cache_cadastro")), 1);
    }

    void longAnswersAndErrorsAreNotCached_data()
    {
        QTest::addColumn<QByteArray>("entry");
        for (const auto& [name, xml] : otherSubjects())
            QTest::newRow(name) << QByteArray(json{{"cnpj", clientCnpj}, {"xml", xml}}.dump().c_str());
        // The name alone has 4100 characters, so the answer is over the limit whatever else it
        // holds. The temporary string lives until the statement ends, by which time the JSON has
        // its own copy.
        json longAnswer = {{"cnpj", clientCnpj},
                           {"registrations", {registration("123456789", "1", std::string(4100, 'X').c_str())}}};
        QTest::newRow("over 4000 characters") << QByteArray(longAnswer.dump().c_str());
        QTest::newRow("manager error") << QByteArray(
            json{{"cnpj", clientCnpj}, {"managerError", "EXCEPTION: fila cheia"}}.dump().c_str());
    }
    void longAnswersAndErrorsAreNotCached()
    {
        QFETCH(QByteArray, entry);
        Fixture f(json::array({json::parse(entry.constData())}));
        // The same consult is made twice, and the second must give the same result without help
        // from the cache.
        const int first = f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20);
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), first);
        QCOMPARE(first, entry.contains("registrations") ? 0 : 9);                 // a long answer is still used
        const bool otherSubject = json::parse(entry.constData()).contains("xml"); // asked again, once, each time
        if (!entry.contains("registrations"))                                     // the reason is told
            QVERIFY(!f.consult.XMLCadastro().MotivoRetorno.isEmpty());
        // An answer about another subject is asked for again once within each consult, so two
        // consults make 2 x 2 = 4 requests. The other rows make one request per consult, 2 in all.
        QCOMPARE(f.requests(), otherSubject ? 4 : 2);
        QCOMPARE(f.rows(QStringLiteral("valto.cache_cadastro")), 0);
    }

    // A manager that sends answers nobody asked for on its kept connections: every client gets its own
    // registration (the connection is shut, or the query asked again on a fresh one), and no kept answer
    // names another document.
    void strayAnswersNeverBecomeAnotherClientsRegistration_data()
    {
        // The enum is passed as an int, which the test table can hold without registering a type,
        // and is turned back when the manager is built.
        QTest::addColumn<int>("when");
        QTest::newRow("on the idle connection") << int(StrayAnswersManager::When::OnTheIdleConnection);
        QTest::newRow("just before the next answer") << int(StrayAnswersManager::When::BeforeTheNextAnswer);
    }
    void strayAnswersNeverBecomeAnotherClientsRegistration()
    {
        QFETCH(int, when);
        Fixture f(json::array());
        StrayAnswersManager manager{StrayAnswersManager::When(when)};
        // The consult object already exists, so this works because the settings are read when a
        // consult is made. From here on the Fixture's own simulator gets no queries.
        f.testDb.exec(QStringLiteral("UPDATE valto_nfe.parametros SET edoc_porta = :port"),
                      {{QStringLiteral("port"), manager.port()}});
        // Four different clients, so the cache cannot answer for any of them and each consult has
        // to use the connection.
        const QStringList clients{QStringLiteral("11111111000191"),
                                  QStringLiteral("22222222000191"),
                                  QStringLiteral("33333333000191"),
                                  QStringLiteral("44444444000191")};
        for (const QString& client : clients) {
            QCOMPARE(f.consult.ConsultaCNPJ(client, QStringLiteral("SP"), 20), 0); // active, as the manager says
            QCOMPARE(f.consult.XMLCadastro().CNPJ, client);
            // The wait is longer than the 50 ms after which the stray is sent, so in the idle case
            // it has arrived before the next client is asked.
            QTest::qWait(150);
        }
        // The same for the check's many consults at once, the stray answers coming while they go on.
        QList<std::pair<QString, QString>> many;
        // i runs from 5 to 40, which gives 36 clients, none of them among the four already
        // consulted and cached.
        for (int i = 5; i <= 40; ++i)
            many << std::pair{QStringLiteral("%1000191").arg(i, 8, 10, QLatin1Char('0')), QStringLiteral("SP")};
        const QHash<QString, TF_SEFAZ::Consulta> results = f.consult.ConsultaVarios(many);
        QCOMPARE(results.size(), many.size());
        for (const auto& [cnpj, uf] : many) {
            // The results are looked up by key because a hash keeps no order. A missing key would
            // give a default value, so the size is compared first.
            const TF_SEFAZ::Consulta& result = results.value(TF_SEFAZ::chave(cnpj, uf));
            QCOMPARE(result.resultado, 0); // its own: asked again on a fresh connection when another came
            QCOMPARE(result.cadastro.CNPJ, cnpj);
        }
        // Counts kept answers that do not contain their own row's CNPJ, where position gives 0, or
        // that contain the stray one. Not one such row may exist.
        QCOMPARE(f.testDb
                     .value(QStringLiteral("SELECT count(*) FROM valto.cache_cadastro "
                                           "WHERE position(cnpj IN xml) = 0 OR xml LIKE '%99888777000166%'"))
                     .toInt(),
                 0);
    }

    void managerProblemsAreNotReached()
    {
        // The client is registered as active, so only the wrong stored password can lead to 9. The
        // reason has to carry the HTTP status 401.
        Fixture f(json::array({{{"cnpj", clientCnpj}, {"registrations", {registration("123456789", "1")}}}}), "errada");
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), 9);
        QVERIFY(f.consult.XMLCadastro().MotivoRetorno.contains(QStringLiteral("401")));
        // Without the manager's settings nothing is asked at all.
        f.testDb.exec(QStringLiteral("DELETE FROM valto_nfe.parametros"));
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), 9);
        QCOMPARE(f.consult.XMLCadastro().MotivoRetorno,
                 QStringLiteral("Parametros NFE não configurado para a empresa"));
        // The one request is the refused login. Once the settings row is gone, the consult ends
        // before it contacts the manager.
        QCOMPARE(f.requests(), 1);
    }

    void timeOutIsNotReached()
    {
        // The manager answers after 14 seconds, two more than the 12 second read time-out. With a
        // shorter delay the consult would return 0, so keep this above the time-out; the test
        // takes about 12 seconds.
        Fixture f(json::array(
            {{{"cnpj", clientCnpj}, {"delayMs", 14000}, {"registrations", {registration("123456789", "1")}}}}));
        QCOMPARE(f.consult.ConsultaCNPJ(QString::fromLatin1(clientCnpj), QStringLiteral("SP"), 20), 9);
        // It ended for its read time-out, and for nothing else.
        QVERIFY2(
            f.consult.XMLCadastro().MotivoRetorno.startsWith(QStringLiteral("Tempo de espera esgotado (12000 ms)")),
            qPrintable(f.consult.XMLCadastro().MotivoRetorno));
    }

    void checkBlocksInactiveClientsOrders()
    {
        Fixture f(json::array({{{"cnpj", clientCnpj}, {"registrations", {registration("123456789", "0")}}}}));
        auto list = f.pending();
        SelectableListModel& pending = *list;
        QCOMPARE(pending.rowCount(), 2); // 2001 and 2003, both of client 200
        pending.setMark(0, true);
        pending.setMark(1, true);
        QVERIFY(SefazCheck::needsCheck(pending));
        // The clock is passed in and fixed, because the date becomes part of the stored file name
        // checked below.
        SefazCheck check(f.db, f.consult, [] { return QDateTime(QDate(2026, 11, 20), QTime(9, 0)); });
        NoProgress progress;
        const QList<SefazResultRow> rows = check.consultarDadosSefaz(pending, progress);
        QCOMPARE(rowTexts(rows),
                 (QStringList{"2001|     200-JOAO|BLOQUEADO|SIM|Red", "2003|     200-JOAO|BLOQUEADO|SIM|Red"}));
        // Blocking an order also removes its mark, and that is what keeps it out of the dispatch
        // that follows.
        QCOMPARE(pending.markedCount(), 0);
        QCOMPARE(f.requests(), 1); // the second order's consult comes from the cache
        // Both orders share one client and one answer, yet the blocking history gets a row for
        // each order.
        QCOMPARE(f.rows(QStringLiteral("valto_fin.historico_bloqueio_cliente")), 2);
        Rows occurrence = f.db.run(QStringLiteral("SELECT historico, nome_arquivo, tipo_consulta, arquivo "
                                                  "FROM valto_fin.ocorrencia_cliente"));
        QVERIFY(occurrence.next());
        QCOMPARE(occurrence.value(0).toString(), QStringLiteral("Consulta Automática Sefaz"));
        // The name is the CNPJ as stored, then the day as ddMMyyyy, then the extension:
        // 12.345.678/0001-90 followed by 20112026 and .xml.
        QCOMPARE(occurrence.value(1).toString(), QStringLiteral("12.345.678/0001-9020112026.xml"));
        QCOMPARE(occurrence.value(2).toString(), QStringLiteral("Z"));
        QVERIFY(occurrence.value(3).toString().contains(QStringLiteral("<cSit>0</cSit>")));
        // The list is loaded afresh, and both orders have moved from the pending to the
        // inconsistent list. The model loaded before the check is not used for this.
        QCOMPARE(f.pending()->rowCount(), 0);
        SelectableListModel inconsistent;
        routing_lists::loadOrders(
            f.db, queries::OrderList::Inconsistent, 20, QDate(2026, 11, 1), QDate(2026, 11, 30), inconsistent);
        QCOMPARE(inconsistent.rowCount(), 2);
    }

    void checkConsultsEachClientOncePerRun()
    {
        // An answer too long for the cache: only the run itself can spare the second request.
        Fixture f(json::array({{{"cnpj", clientCnpj},
                                {"registrations", {registration("123456789", "1", std::string(4100, 'X').c_str())}}}}));
        QCOMPARE(checkBothOrders(f),
                 (QStringList{"2001|     200-JOAO|HABILITADO|NÃO|Green", "2003|     200-JOAO|HABILITADO|NÃO|Green"}));
        QCOMPARE(f.requests(), 1);
        // With nothing in the cache, the single request shows that the second order reused the
        // answer held by the run.
        QCOMPARE(f.rows(QStringLiteral("valto.cache_cadastro")), 0);
        // Each order keeps its own occurrence, with the whole answer.
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_fin.ocorrencia_cliente "
                                           "WHERE length(arquivo) > 4000"))
                     .toInt(),
                 2);
    }

    void checkOutcomes_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("person");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("occurrences");
        // Both this row and the next use an empty scenario and differ only in the person type: "F"
        // is released without a request, while "J" is asked about and found exempt.
        QTest::newRow("a person: released without a consult") << QByteArray("[]") << "F"
                                                              << "2001|     200-JOAO|HABILITADO|NÃO|Green"
                                                              << "H" << 0;
        QTest::newRow("SEFAZ gives no status: exempt") << QByteArray("[]") << "J"
                                                       << "2001|     200-JOAO|ISENTO|NÃO|Green"
                                                       << "H" << 1;
        // An unreachable manager does not block the order. Its status becomes "N" instead of "H",
        // and the occurrence keeps the reason.
        QTest::newRow("manager unreachable: not consulted")
            << QByteArray(
                   json::array({{{"cnpj", clientCnpj}, {"managerError", "EspdManNFeException: sem certificado"}}})
                       .dump()
                       .c_str())
            << "J"
            << "2001|     200-JOAO|NAO CONSULTADO|NÃO|clBlack"
            << "N" << 1;
    }
    void checkOutcomes()
    {
        QFETCH(QByteArray, entries);
        QFETCH(QString, person);
        QFETCH(QString, row);
        QFETCH(QString, status);
        QFETCH(int, occurrences);
        Fixture f(json::parse(entries.constData()));
        // This overwrites the 'J' that the Fixture gave every client, and must come before the
        // check reads the clients.
        f.testDb.exec(QStringLiteral("UPDATE valto_fin.cliente SET tipo_pessoa = :p"), {{QStringLiteral("p"), person}});
        auto list = f.pending();
        SelectableListModel& pending = *list;
        pending.setMark(0, true); // 2003 stays unmarked: it is not verified
        SefazCheck check(f.db, f.consult);
        NoProgress progress;
        QCOMPARE(rowTexts(check.consultarDadosSefaz(pending, progress)), QStringList{row});
        QCOMPARE(
            f.db.value(QStringLiteral("SELECT situacao_sintegra FROM valto_ven.pedido WHERE sequencial_pedido = 2001"))
                .toString(),
            status);
        // The status of the unmarked order stays null although it belongs to the same client: the
        // check writes to marked orders only.
        QVERIFY(
            f.db.value(QStringLiteral("SELECT situacao_sintegra FROM valto_ven.pedido WHERE sequencial_pedido = 2003"))
                .isNull());
        QCOMPARE(f.rows(QStringLiteral("valto_fin.ocorrencia_cliente")), occurrences);
        QCOMPARE(f.requests(), occurrences); // a person is not consulted at all
        // None of these outcomes blocks the order, so its mark must survive the check.
        QCOMPARE(pending.isMarked(0), true);
        if (status == QLatin1String("N")) {
            QVERIFY(f.db.value(QStringLiteral("SELECT historico FROM valto_fin.ocorrencia_cliente"))
                        .toString()
                        .contains(QStringLiteral("sem certificado")));
        }
    }

    void unreadableManagerSettingsLeaveTheOrdersNotConsulted()
    {
        Fixture f(json::array());
        // With the table renamed, reading the settings raises a database error, which is a
        // different case from finding no row. The orders must still get their result rows, and the
        // error text, which names the table, goes into each occurrence.
        f.testDb.exec(QStringLiteral("ALTER TABLE valto_nfe.parametros RENAME TO parametros_fora"));
        QCOMPARE(checkBothOrders(f),
                 (QStringList{"2001|     200-JOAO|NAO CONSULTADO|NÃO|clBlack",
                              "2003|     200-JOAO|NAO CONSULTADO|NÃO|clBlack"}));
        QCOMPARE(f.requests(), 0);
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_fin.ocorrencia_cliente WHERE historico LIKE "
                                           "'%Motivo: %parametros%'"))
                     .toInt(),
                 2);
    }

    void errorsStayWithTheirOrder()
    {
        Fixture f(json::array({{{"cnpj", clientCnpj}, {"registrations", {registration("123456789", "0")}}}}));
        // The blocking history cannot be written: each order gets an error row, the loop goes on.
        f.testDb.exec(QStringLiteral("ALTER TABLE valto_fin.historico_bloqueio_cliente RENAME TO historico_fora"));
        QCOMPARE(checkBothOrders(f),
                 (QStringList{"2001|     200-JOAO|***ERRO NA CONSULTA A SEFAZ***|NÃO|Red",
                              "2003|     200-JOAO|***ERRO NA CONSULTA A SEFAZ***|NÃO|Red"}));
        // Each order's occurrence is stored before the blocking history, so the later failure must
        // not undo it.
        QCOMPARE(f.rows(QStringLiteral("valto_fin.ocorrencia_cliente")), 2); // written before the error, kept
    }

    void blockedOrderLeavesTheDispatch()
    {
        // 2003 goes to client 201 (active), 2001 to client 200 (inactive).
        Fixture f(json::array(
            {{{"cnpj", clientCnpj}, {"registrations", {registration("123456789", "0")}}},
             {{"cnpj", "98765432000110"}, {"uf", "MG"}, {"registrations", {registration("5551234", "1")}}}}));
        // With the shipping client and the delivery place cleared, the check takes order 2003 for
        // client 201, so the two orders get different answers in one run.
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.pedido SET codigo_cliente_remessa = NULL, "
                                     "sequencial_local_entrega = NULL WHERE sequencial_pedido = 2003"));
        QTemporaryDir dir;
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = :f"),
                      {{QStringLiteral("f"), dir.path()}});
        ScriptedUi ui;
        // One answer is queued, for the question asked before the files are made.
        ui.confirmAnswers << true;
        QStringList shown;
        QString label;
        QList<QColor> colours;
        // Takes the place of showing the window. The handler calls FormShow itself, which runs the
        // check, and then copies what the window holds, since the window is gone once the action
        // returns.
        ui.onModal = [&](QWidget* window) {
            auto* check = qobject_cast<TF_ConsultaClienteSefazMultiSelecao*>(window);
            check->FormShow();
            label = check->label()->text();
            for (int row = 0; row < check->memPedidos()->rowCount(); ++row) {
                shown << check->memPedidos()->item(row, 2)->text();
                colours << check->memPedidos()->item(row, 0)->foreground().color();
            }
            return 0;
        };
        // The action builds the check window for each dispatch and returns its verdict to the
        // screen. The object is declared before the screen that keeps a pointer to it, so it is
        // destroyed later.
        DispatchActions actions([](TF_IntegracaoPedidosRoteirizacao& screen) {
            TF_ConsultaClienteSefazMultiSelecao check(screen.database(), screen.ui(), &screen);
            return check.gerenciaConsultaClienteSefaz(screen.Q_Pedidos());
        });
        TF_IntegracaoPedidosRoteirizacao screen(f.db, ui);
        screen.setActions(&actions);
        screen.show();
        screen.setPeriod(QDate(2026, 11, 1), QDate(2026, 11, 30));
        screen.B_LocalizarClick();
        // Marks both pending orders, so it has to follow the search that fills the list.
        screen.MarcaPendentes(1);
        screen.findChild<QToolButton*>(QStringLiteral("B_Gerar"))->click();
        QCOMPARE(ui.modalWindows, QStringList{QStringLiteral("TF_ConsultaClienteSefazMultiSelecao")});
        QCOMPARE(shown, (QStringList{QStringLiteral("BLOQUEADO"), QStringLiteral("HABILITADO")}));
        // The row colour "Green" is shown as the dark green 0, 128, 0 and not as Qt's own green,
        // which is 0, 255, 0.
        QCOMPARE(colours, (QList<QColor>{QColor(255, 0, 0), QColor(0, 128, 0)}));
        // The label still shows the last order consulted, so 2003 also proves that the run went on
        // after blocking 2001.
        QCOMPARE(label, QStringLiteral("Consultando o Pedido... 2003"));
        QCOMPARE(f.db.value(QStringLiteral("SELECT string_agg(CAST(sequencial_pedido AS text), ',') "
                                           "FROM valto_ven.pedido_integracao"))
                     .toString(),
                 QStringLiteral("2003"));
        // The search fills the list of the current tab, so the tab has to be changed before
        // searching again.
        screen.pgPedidos()->setCurrentIndex(TF_IntegracaoPedidosRoteirizacao::Inconsistentes);
        screen.B_LocalizarClick();
        QCOMPARE(screen.Q_PedidosInconsistente().rowCount(), 1);
        QCOMPARE(screen.Q_PedidosInconsistente().value(0, QStringLiteral("SEQUENCIAL_PEDIDO")).toInt(), 2001);
    }

    void noOrderNeedsTheCheck()
    {
        Fixture f(json::array());
        // With the flag null in every category no order asks for the check, although one is
        // marked.
        f.testDb.exec(QStringLiteral("UPDATE valto_ven.categoria_pedido SET consulta_sit_cliente_sefaz = NULL"));
        ScriptedUi ui;
        TF_IntegracaoPedidosRoteirizacao screen(f.db, ui);
        auto list = f.pending();
        list->setMark(0, true);
        TF_ConsultaClienteSefazMultiSelecao check(f.db, ui, &screen);
        check.gerenciaConsultaClienteSefaz(*list);
        QVERIFY(ui.modalWindows.isEmpty());
        QCOMPARE(f.requests(), 0);
        // The label still has its opening text, which shows that the run never began.
        QCOMPARE(check.label()->text(), QStringLiteral("Consultando Pedido..."));
    }

    void cliPrintsTheCheck()
    {
        Fixture f(json::array({{{"cnpj", clientCnpj}, {"registrations", {registration("123456789", "0")}}}}));
        QTemporaryDir dir;
        QProcess cli;
        f.startDispatch(cli, dir.path());
        QVERIFY(cli.waitForFinished(30000));
        // The whole standard output is compared, so order and wording both count. The blocked
        // order loses its mark, the dispatch then finds none selected, and the total is 0 of the 1
        // order asked for.
        QCOMPARE(QString::fromUtf8(cli.readAllStandardOutput()),
                 QStringLiteral(
                     "sefaz: 2001;     200-JOAO;BLOQUEADO;SIM\n"
                     "confirmation: Confirma a geração dos Arquivos de Roteirização de Remessa para os pedidos "
                     "selecionados?\n"
                     "error: OPERAÇÃO NÃO PERMITIDA! É necessário selecionar ao menos um pedido. Por favor verifique.\n"
                     "dispatched: 0 of 1 orders\n"));
        QCOMPARE(cli.exitCode(), 1); // the blocked order was not dispatched
    }

    // Ctrl+C while the manager takes its time: the check stops, nothing is written and nothing dispatched.
    void cliCancelledCheckDispatchesNothing()
    {
        // The 20 second delay outlasts both the 4 second wait below and the 12 second read
        // time-out, so the signal arrives while the request is still open.
        Fixture f(json::array({{{"cnpj", clientCnpj}, {"delayMs", 20000}}}));
        QTemporaryDir dir;
        QProcess cli;
        // Both output streams are merged, so the comparison below covers everything the program
        // prints, wherever it prints it.
        cli.setProcessChannelMode(QProcess::MergedChannels);
        f.startDispatch(cli, dir.path());
        QVERIFY(cli.waitForStarted());
        QTest::qWait(4000); // well into the manager's delay
        ::kill(pid_t(cli.processId()), SIGINT);
        // The limit of 10 seconds after the signal ends before the manager would answer, so the
        // program cannot pass by simply waiting for the reply.
        QVERIFY(cli.waitForFinished(10000));

        // A process ended by the signal's default action would be reported as a crash. NormalExit
        // shows that the program caught it and left by itself.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(cli.readAll()),
                 QStringLiteral("error: Consulta à Sefaz cancelada pelo usuário: nenhum pedido foi enviado.\n"));
        QVERIFY(QDir(dir.path()).isEmpty());
        QCOMPARE(f.rows(QStringLiteral("valto_ven.pedido_integracao")), 0);
        QCOMPARE(f.rows(QStringLiteral("valto_fin.historico_bloqueio_cliente")), 0);
        // The cancelled run must leave every order without a status, so that a later check starts
        // from the same state.
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido WHERE situacao_sintegra IS NOT NULL"))
                     .toInt(),
                 0);
    }
};

// QTEST_MAIN creates the application object that the window tests need. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSefaz)
#include "tst_sefaz.moc"
