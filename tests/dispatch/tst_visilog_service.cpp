// The client of Visilog's route web service against routing-sim: the authentication text, the
// envelope and action the service accepts, the period's dates, the answers ("T" + separator, "[]",
// other texts) and the failures (SOAP fault, HTTP error, time-out, malformed envelope).

#include "dispatch/core/visilog_rotas_ws.h"
#include "net/http_transport.h"
#include "shell/core/error.h"
#include "support/scoped_settings.h"
#include "support/sim_runner.h"

#include <QSettings>
#include <QtTest>

using namespace routing;
using routing::test::SimRunner;
using Json = nlohmann::ordered_json;

namespace {

// Calls the route service's client against a local simulator and checks the returned text or the
// error raised. scenario() tells the simulator which account to accept and what to answer for each
// period; query() makes one call through a real HTTP transport. A test therefore picks its answer
// by picking the dates. The simulator has to be running before query(), which takes the address
// from it. The namespace ends in a slash, and the action name is appended to it directly.
const QString targetNamespace = QStringLiteral("http://www.visilog.com.br/webservices/");

// Periods are matched on both dates together. The first one, 01/12 to 13/12, spans the later days
// as well, yet a query from 02/12 to 02/12 gets the entry for that day. A new case needs a pair of
// dates not used here.
Json scenario(const std::string& usuario, const std::string& senha)
{
    // An entry answers in one of several ways: routes or a result text inside a proper reply, a
    // SOAP fault, or a raw status and body that bypass the envelope. The entry with delayMs holds
    // its answer for 3000 ms, and the time-out case relies on the client giving up before that.
    return Json{
        {"visilog",
         {{"namespace", targetNamespace.toStdString()},
          {"usuario", usuario},
          {"senha", senha},
          {"periods",
           Json::array({{{"dateI", "01/12/2023"},
                         {"dateF", "13/12/2023"},
                         {"routes", Json::array({{{"ROT_PLACA", "ABC1234"}, {"ROT_LISTPED", Json::array()}}})}},
                        {{"dateI", "02/12/2023"}, {"dateF", "02/12/2023"}, {"result", "Erro: lote bloqueado"}},
                        {{"dateI", "03/12/2023"}, {"dateF", "03/12/2023"}, {"fault", "Banco de rotas fora do ar"}},
                        {{"dateI", "04/12/2023"},
                         {"dateF", "04/12/2023"},
                         {"status", 500},
                         {"body", "<html>Internal Server Error</html>"}},
                        {{"dateI", "05/12/2023"}, {"dateF", "05/12/2023"}, {"delayMs", 3000}},
                        {{"dateI", "06/12/2023"},
                         {"dateF", "06/12/2023"},
                         {"status", 200},
                         {"body", "<soap:Envelope xmlns:soap=\"x\"><soap:Body>"}}})}}}};
}

QString query(SimRunner& sim,
              const QVariantMap& parameters,
              const QDate& from,
              const QDate& to,
              const QString& password,
              const QString& ns = targetNamespace)
{
    HttpTransport transport;
    // The password travels in the settings and the user name in the parameter map, so a test can
    // get one wrong and keep the other right. The simulator's own address stands in for the
    // service's.
    VisiLogRotasWs service(transport, VisilogSettings{sim.baseUrl(), ns, password, 1000});
    return consultaRotasPeriodo(service, parameters, from, to);
}

// An empty user name still puts the key in the map, with an empty value; that is how the row with
// empty parameters is sent.
QVariantMap login(const QString& usuario)
{
    return {{QStringLiteral("USUARIO_WS_VISILOG"), usuario}};
}

} // namespace

class TestVisilogService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void authenticationText_data();
    void authenticationText();
    void answers_data();
    void answers();
    void failures_data();
    void failures();
    void settingsMissing();
};

void TestVisilogService::authenticationText_data()
{
    QTest::addColumn<QString>("usuario");
    QTest::addColumn<QString>("senha");
    QTest::addColumn<QString>("text");
    // The expected text is compared character by character, so the order of the keys and the lack
    // of blanks count, not just the JSON values.
    QTest::newRow("empty parameters") << QString() << QString()
                                      << R"([{"AUT_CONTA":212,"AUT_LOCAL":"001","AUT_SENHA":"","AUT_USUARIO":""}])";
    // Both characters that JSON must escape appear in the password: the backslash is doubled and
    // the quote gets one in front, so \24" is sent as \\24\". The user name has a quote as well.
    QTest::newRow("a quote and a backslash")
        << "serra\"verde"
        << R"(Sv#20\24"ws)"
        << R"([{"AUT_CONTA":212,"AUT_LOCAL":"001","AUT_SENHA":"Sv#20\\24\"ws","AUT_USUARIO":"serra\"verde"}])";
}

// The text as the service reads it: the sim accepts the call only when the account it parses is the scenario's.
void TestVisilogService::authenticationText()
{
    QFETCH(QString, usuario);
    QFETCH(QString, senha);
    QFETCH(QString, text);
    // Checks the text by itself first. If this passes and the call below fails, the fault lies in
    // the envelope or the transport, for instance in how the quotes are carried inside the XML.
    QCOMPARE(seacAut(usuario, senha), text);
    SimRunner sim(scenario(usuario.toStdString(), senha.toStdString()));
    QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
    // The reply carries T and a separator in front of the list; what query() returns must start at
    // the bracket.
    QCOMPARE(query(sim, login(usuario), QDate(2023, 12, 1), QDate(2023, 12, 13), senha),
             QStringLiteral(R"([{"ROT_PLACA":"ABC1234","ROT_LISTPED":[]}])"));
    // The simulator logs what it received, so the checks below look at the request on the wire
    // rather than at the client's own view of it.
    const Json request = sim.requests().last();
    QCOMPARE(request["method"], "POST");
    QCOMPARE(request["path"], "/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx");
    // SOAP 1.1 wants the action in double quotes in the header, so the quotes are part of the
    // expected value.
    QCOMPARE(request["headers"]["soapaction"], "\"" + targetNamespace.toStdString() + "getRotasPer\"");
    QCOMPARE(request["status"], 200);
    // The log holds no password.
    if (!senha.isEmpty())
        QVERIFY(!sim.logText().contains(senha.toUtf8()));
}

void TestVisilogService::answers_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("answer");
    QTest::newRow("T and a separator before the list")
        << QDate(2023, 12, 1) << QDate(2023, 12, 13) << QStringLiteral(R"([{"ROT_PLACA":"ABC1234","ROT_LISTPED":[]}])");
    // No entry of the scenario covers November, and a period without routes gives an empty list,
    // not an error.
    QTest::newRow("no routes") << QDate(2023, 11, 1) << QDate(2023, 11, 30) << QStringLiteral("[]");
    // A reply without the leading T comes back unchanged as an ordinary return value. No exception
    // marks it, so the caller has to tell it from a list.
    QTest::newRow("another text is passed on")
        << QDate(2023, 12, 2) << QDate(2023, 12, 2) << QStringLiteral("Erro: lote bloqueado");
}

void TestVisilogService::answers()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, answer);
    // The account matches the one used in the query below, leaving the dates as the one thing that
    // varies between rows.
    SimRunner sim(scenario("serraverde.ws", "Sv#2024ws"));
    QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
    QCOMPARE(query(sim, login(QStringLiteral("serraverde.ws")), from, to, QStringLiteral("Sv#2024ws")), answer);
}

void TestVisilogService::failures_data()
{
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("error");
    const QString ok = QStringLiteral("Sv#2024ws");
    QTest::newRow("SOAP fault") << QDate(2023, 12, 3) << ok << targetNamespace
                                << "O serviço de rotas da Visilog respondeu com erro: Banco de rotas fora do ar";
    // Uses the same day as the SOAP fault row but expects another message: the account is checked
    // before the period's entry is looked up.
    QTest::newRow("wrong password") << QDate(2023, 12, 3) << "outra" << targetNamespace
                                    << "O serviço de rotas da Visilog respondeu com erro: Falha na autenticação: "
                                       "usuário ou senha inválidos.";
    // The action header is built from the configured namespace, so a wrong one is refused by name,
    // again before the entry for that day counts.
    QTest::newRow("namespace of another service")
        << QDate(2023, 12, 3) << ok << "http://tempuri.org/"
        << "O serviço de rotas da Visilog respondeu com erro: Server did not recognize the value of HTTP Header "
           "SOAPAction: http://tempuri.org/getRotasPer.";
    // The expected text stops at the colon, because the detail that follows comes from the
    // transport. The time-out row does the same.
    QTest::newRow("HTTP 500") << QDate(2023, 12, 4) << ok << targetNamespace
                              << "O serviço de rotas da Visilog não atendeu a consulta: ";
    QTest::newRow("time-out") << QDate(2023, 12, 5) << ok << targetNamespace
                              << "O serviço de rotas da Visilog não respondeu: ";
    // The status is 200 and the envelope is never closed, so this failure comes from reading the
    // reply and not from HTTP.
    QTest::newRow("malformed envelope") << QDate(2023, 12, 6) << ok << targetNamespace
                                        << "Serviço de rotas da Visilog: A resposta do serviço não pôde ser lida";
}

void TestVisilogService::failures()
{
    QFETCH(QDate, day);
    QFETCH(QString, password);
    QFETCH(QString, ns);
    QFETCH(QString, error);
    SimRunner sim(scenario("serraverde.ws", "Sv#2024ws"));
    QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
    // A try block instead of the throwing macro, because the message has to be inspected and not
    // just the type of the exception.
    try {
        query(sim, login(QStringLiteral("serraverde.ws")), day, day, password, ns);
        // Reached when query() returns normally; without it, a failure that went unreported would
        // pass the test.
        QFAIL("no error");
    } catch (const Error& e) {
        // Compares the beginning only, since some rows give a prefix. The full message is printed
        // on a mismatch.
        QVERIFY2(e.message().startsWith(error), qPrintable(e.message()));
        // The message may be shown to a user, so it must not repeat the password. The row that
        // sends outra is exempt from this check.
        QVERIFY(!e.message().contains(password) || password == QLatin1String("outra"));
    }
}

void TestVisilogService::settingsMissing()
{
    // An empty list of settings stays in force until the end of the test. fromSettings() must then
    // throw instead of returning a half-filled configuration that would fail later, at the first
    // call.
    const routing::test::ScopedSettings empty({});
    QVERIFY_THROWS_EXCEPTION(Error, VisilogSettings::fromSettings());
}

QTEST_GUILESS_MAIN(TestVisilogService)
#include "tst_visilog_service.moc"
