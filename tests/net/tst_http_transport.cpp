// The HTTP transport against routing-sim on 127.0.0.1: headers and credentials as sent, HTTP and transport
// failures as values, time-out, deadline, size cap and cancel, redirects (only to the same server), https for
// credentials, JSON and form bodies.

#include "net/http_transport.h"
#include "support/sim_runner.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace routing;
using routing::test::SimRunner;
using Json = nlohmann::ordered_json;

namespace {

// scenario() repeats this number inside its JSON text instead of using the constant, so the two
// have to be changed together or the requests stop matching the simulated manager.
const char* const managerCnpj = "11222333000181";

// Data for both the shared simulator and the TLS one. The conscad entry marked "drop" is the one
// droppedConnectionIsAnError asks for; wrongLoginGetsTheChallengeBack asks for a CNPJ that is not
// listed.
Json scenario()
{
    return Json::parse(R"({
        "manager": { "user": "edoc", "password": "segredo", "grupo": "G1", "cnpj": "11222333000181" },
        "conscad": [ { "cnpj": "55666777000188", "uf": "SC", "drop": true } ]
    })");
}

// Json::parse throws when the text is not JSON, so callers check response.ok() first and fail with
// the transport's own message instead of an exception.
Json echoed(const HttpResponse& response)
{
    return Json::parse(response.body.toStdString());
}

// An echoed header (names are lower case there), or a null array when it did not arrive.
QByteArray echoedHeader(const Json& echo, const char* name)
{
    const Json& headers = echo.at("headers");
    return headers.contains(name) ? QByteArray::fromStdString(headers.at(name).get<std::string>()) : QByteArray();
}

// get<std::string>() throws when the value is not a string, so a missing or mistyped echo field
// ends the test instead of comparing as empty text.
QString text(const Json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

// A request with the scenario's correct login. Callers then spoil or replace one part of it: the
// password for the 401 test, the whole URL for the TLS test.
HttpRequest conscadRequest(const SimRunner& sim, const QString& consulted, const QString& uf)
{
    HttpRequest request;
    // The three values go into a single arg() call, which fills the placeholders in one pass, so a
    // percent sign inside one value is not taken for the next placeholder.
    request.url = sim.url(QStringLiteral("/ManagerAPIWeb/nfe/conscad?grupo=G1&cnpj=%1&CNPJConsCad=%2&UF=%3")
                              .arg(QString::fromLatin1(managerCnpj), consulted, uf));
    request.headers = {{"encode", "true"}, {"cnpj", managerCnpj}, {"grupo", "G1"}};
    request.user = QStringLiteral("edoc");
    request.password = QStringLiteral("segredo");
    request.timeoutMs = 5000;
    return request;
}

// Escapes "/", "?", "&" and "=" too, so that a whole address fits in one query value.
// "/sim/echo?x=1&y=2" becomes "%2Fsim%2Fecho%3Fx%3D1%26y%3D2"; unescaped, the y would be read as a
// parameter of the redirect itself.
QString encoded(const QString& text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each one the rows of the
// slot named like it plus "_data". The slots share one simulator and one default transport. Tests
// that need other settings, or that cancel, build a transport of their own so nothing carries over
// to the next slot.
class TestHttpTransport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the other slots. When the check here fails, Qt Test skips all of them, so
    // they can use m_sim without testing the pointer.
    void initTestCase()
    {
        m_sim = std::make_unique<SimRunner>(scenario());
        QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->errorString()));
    }

    // An empty scheme means that no Authorization header may arrive at all. The other rows name
    // the prefix, with its trailing space, and what must follow it.
    void getCarriesHeadersQueryAndAuthorization_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<QByteArray>("scheme");
        QTest::addColumn<QByteArray>("credentials"); // decoded for Basic

        // The password has a colon and accented letters: only the first colon separates user from
        // password, and the text must be turned into UTF-8 before the Base64 step.
        QTest::newRow("basic") << "edoc"
                               << "s3nh@:çã"
                               << "" << QByteArray("Basic ") << QByteArray("edoc:s3nh@:çã");
        // The colon stays even with nothing after it, since Basic credentials are always user,
        // colon, password.
        QTest::newRow("basic with empty password") << "edoc"
                                                   << ""
                                                   << "" << QByteArray("Basic ") << QByteArray("edoc:");
        QTest::newRow("bearer") << ""
                                << ""
                                << "eyJ0b2tlbg" << QByteArray("Bearer ") << QByteArray("eyJ0b2tlbg");
        QTest::newRow("user wins over bearer") << "edoc"
                                               << "x"
                                               << "tok" << QByteArray("Basic ") << QByteArray("edoc:x");
        QTest::newRow("none") << ""
                              << ""
                              << "" << QByteArray() << QByteArray();
    }

    void getCarriesHeadersQueryAndAuthorization()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, bearer);
        QFETCH(QByteArray, scheme);
        QFETCH(QByteArray, credentials);

        HttpRequest request;
        // The key z comes twice with another key between, so a transport that sorted, merged or
        // re-encoded the query would show up in the comparison below.
        request.url = m_sim->url(QStringLiteral("/sim/echo/consulta?z=1&a=%C3%A7%20b&z=3"));
        // X-Lista and x-lista are one header name to HTTP. Both values must arrive, joined in the
        // order given, which a map keyed by name would not manage.
        request.headers = {
            {"X-Trace", "42"}, {"X-Lista", "primeiro"}, {"Accept", "application/xml"}, {"x-lista", "segundo"}};
        request.user = user;
        request.password = password;
        request.bearerToken = bearer;
        const HttpResponse response = m_transport.send(request);

        QVERIFY2(response.ok(), qPrintable(response.error));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.header("content-type"), QByteArray("application/json"));
        const Json echo = echoed(response);
        QCOMPARE(text(echo.at("method")), QStringLiteral("GET"));
        QCOMPARE(text(echo.at("path")), QStringLiteral("/sim/echo/consulta"));
        // The echo lists the query as an array of pairs, so this comparison covers order and
        // duplicates, and also that %C3%A7%20b still decodes to "ç b".
        QCOMPARE(echo.at("query"), Json::parse(R"([["z","1"],["a","ç b"],["z","3"]])"));
        QCOMPARE(echoedHeader(echo, "x-trace"), QByteArray("42"));
        QCOMPARE(echoedHeader(echo, "x-lista"), QByteArray("primeiro, segundo"));
        QCOMPARE(echoedHeader(echo, "accept"), QByteArray("application/xml"));
        // A GET without a body must not announce a content type; a null array here means that the
        // header did not arrive.
        QVERIFY(echoedHeader(echo, "content-type").isNull());

        const QByteArray authorization = echoedHeader(echo, "authorization");
        // The row without credentials ends here. Returning early from a test slot counts as a
        // pass, so the absence has to be checked before the return.
        if (scheme.isEmpty()) {
            QVERIFY(authorization.isNull());
            return;
        }
        QVERIFY2(authorization.startsWith(scheme), authorization.constData());
        const QByteArray value = authorization.mid(scheme.size());
        // Basic credentials are decoded before comparing, so a failure shows readable text; a
        // bearer token has to arrive exactly as it was given.
        QCOMPARE(scheme == "Basic " ? QByteArray::fromBase64(value) : value, credentials);
    }

    // The lower-case row checks that the verb is put in capitals on the way: the test compares the
    // echoed method with method.toUpper(), so "patch" must arrive as "PATCH".
    void methodsReachTheServer_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("POST") << QByteArray("POST") << QByteArray("<a>1</a>");
        QTest::newRow("PUT") << QByteArray("PUT") << QByteArray("conteúdo");
        QTest::newRow("DELETE") << QByteArray("DELETE") << QByteArray();
        QTest::newRow("lower-case patch") << QByteArray("patch") << QByteArray("{}");
    }

    void methodsReachTheServer()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, body);

        HttpRequest request;
        request.method = method;
        request.url = m_sim->url(QStringLiteral("/sim/echo"));
        request.body = body;
        // The content type is set only along with a body, so the DELETE row also checks that none
        // is made up for an empty request.
        request.contentType = body.isEmpty() ? QByteArray() : QByteArray("text/plain; charset=utf-8");
        const HttpResponse response = m_transport.send(request);

        QVERIFY2(response.ok(), qPrintable(response.error));
        const Json echo = echoed(response);
        QCOMPARE(text(echo.at("method")).toLatin1(), method.toUpper());
        QCOMPARE(QByteArray::fromStdString(echo.at("body").get<std::string>()), body);
        QCOMPARE(echoedHeader(echo, "content-type"),
                 request.contentType.isEmpty() ? QByteArray() : request.contentType);
    }

    // A null error text means that the status counts as success. In the others %1 stands for the
    // simulator's base address, known only at run time and filled in by the test.
    void statusesOtherThan2xxAreErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        QTest::newRow("200") << 200 << QString();
        QTest::newRow("204") << 204 << QString();
        QTest::newRow("404") << 404 << "HTTP 404 Not Found em %1/sim/status/404";
        QTest::newRow("500") << 500 << "HTTP 500 Internal Server Error em %1/sim/status/500";
        QTest::newRow("503") << 503 << "HTTP 503 Service Unavailable em %1/sim/status/503";
    }

    void statusesOtherThan2xxAreErrors()
    {
        QFETCH(int, status);
        QFETCH(QString, error);

        const HttpResponse response = m_transport.get(m_sim->url(QStringLiteral("/sim/status/%1").arg(status)));
        QCOMPARE(response.status, status);
        // The expected text decides both results: ok() must be true exactly in the rows where no
        // error is expected.
        QCOMPARE(response.ok(), error.isEmpty());
        QCOMPARE(response.error, error.isEmpty() ? QString() : error.arg(m_sim->baseUrl()));
        // An error status still hands over its body, so callers can read what the server said. A
        // 204 has no body by definition, hence the exception.
        QCOMPARE(response.body, status == 204 ? QByteArray() : QByteArray("status " + QByteArray::number(status)));
    }

    void wrongLoginGetsTheChallengeBack()
    {
        HttpRequest request = conscadRequest(*m_sim, QStringLiteral("12345678000190"), QStringLiteral("SP"));
        request.password = QStringLiteral("errada");
        const HttpResponse response = m_transport.send(request);

        // A transport waiting for someone to answer the challenge would end in the 5 s time-out instead.
        QCOMPARE(response.status, 401);
        QVERIFY(!response.ok());
        // The message gives the address without its query, which here would have put both CNPJs
        // into the error text.
        QCOMPARE(response.error,
                 QStringLiteral("HTTP 401 Unauthorized em %1/ManagerAPIWeb/nfe/conscad").arg(m_sim->baseUrl()));
        QCOMPARE(response.header("WWW-Authenticate"), QByteArray("Basic realm=\"ManagerAPIWeb\""));
        QCOMPARE(response.body, QByteArray("Acesso negado"));
    }

    // The server stays silent for 3000 ms and the request allows 300 ms, so the call can only end
    // well by giving up on its own.
    void silenceLongerThanTheTimeoutAborts()
    {
        HttpRequest request;
        request.url = m_sim->url(QStringLiteral("/sim/slow?ms=3000"));
        request.timeoutMs = 300;
        QElapsedTimer clock;
        clock.start();
        const HttpResponse response = m_transport.send(request);
        const qint64 elapsed = clock.elapsed();

        // Status 0 says there is no usable HTTP answer; what went wrong is then told by the error
        // text alone.
        QCOMPARE(response.status, 0);
        QCOMPARE(response.error,
                 QStringLiteral("Tempo de espera esgotado (300 ms) em %1/sim/slow").arg(m_sim->baseUrl()));
        // The bound lies well above the 300 ms time-out, to forgive a busy machine, yet below the
        // 3000 ms at which the server would have answered.
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));

        // The same transport goes on working after an abort.
        request.url = m_sim->url(QStringLiteral("/sim/slow?ms=50"));
        // The request still carries its 300 ms time-out; the 50 ms answer fits inside it.
        const HttpResponse next = m_transport.send(request);
        QVERIFY2(next.ok(), qPrintable(next.error));
        QCOMPARE(next.body, QByteArray("ok"));
    }

    void closedPortIsRefused()
    {
        // Listening without naming a port lets the system choose a free one. Closing the probe
        // then leaves a number where nothing listens, which holds as long as no other process
        // takes it before the request goes out.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();

        const HttpResponse response = m_transport.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
        QCOMPARE(response.status, 0);
        QCOMPARE(response.error, QStringLiteral("Conexão recusada por 127.0.0.1:%1").arg(port));
    }

    void droppedConnectionIsAnError()
    {
        // The consulted CNPJ and state are those of the scenario's "drop" entry, so the connection
        // ends before a complete answer.
        const HttpResponse response =
            m_transport.send(conscadRequest(*m_sim, QStringLiteral("55666777000188"), QStringLiteral("SC")));
        QCOMPARE(response.status, 0);
        QVERIFY(response.body.isEmpty());
        QCOMPARE(response.error,
                 QStringLiteral("Conexão encerrada por 127.0.0.1:%1 sem resposta completa").arg(m_sim->port()));
    }

    // With 301 and 302 a POST goes on as a GET, and 303 turns a PUT into a GET; each time the body
    // is left behind. 307 and 308 repeat the method and the body unchanged.
    void redirectsAreFollowed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("expectedMethod");
        QTest::addColumn<bool>("keepsBody");

        QTest::newRow("302 GET") << QByteArray("GET") << 302 << QByteArray("GET") << false;
        QTest::newRow("301 POST becomes GET") << QByteArray("POST") << 301 << QByteArray("GET") << false;
        QTest::newRow("302 POST becomes GET") << QByteArray("POST") << 302 << QByteArray("GET") << false;
        QTest::newRow("303 PUT becomes GET") << QByteArray("PUT") << 303 << QByteArray("GET") << false;
        QTest::newRow("307 keeps POST") << QByteArray("POST") << 307 << QByteArray("POST") << true;
        QTest::newRow("308 keeps PUT") << QByteArray("PUT") << 308 << QByteArray("PUT") << true;
    }

    void redirectsAreFollowed()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, expectedMethod);
        QFETCH(bool, keepsBody);

        // jsonRequest gets an empty address because the real one is set just below for both kinds
        // of request. A default HttpRequest is a GET, as the "302 GET" row confirms.
        HttpRequest request = method == "GET" ? HttpRequest() : jsonRequest(method, QUrl(), Json{{"n", 1}});
        // Both values must go into one arg() call. The encoded target is full of sequences such as
        // "%2F", and a second chained arg() would take their "%2" for its placeholder and destroy
        // the address.
        request.url =
            m_sim->url(QStringLiteral("/sim/redirect?to=%1&status=%2")
                           .arg(encoded(QStringLiteral("/sim/echo/alvo?x=1&y=dois")), QString::number(status)));
        const HttpResponse response = m_transport.send(request);

        QVERIFY2(response.ok(), qPrintable(response.error));
        const Json echo = echoed(response);
        QCOMPARE(text(echo.at("method")).toLatin1(), expectedMethod);
        QCOMPARE(text(echo.at("path")), QStringLiteral("/sim/echo/alvo"));
        QCOMPARE(echo.at("query"), Json::parse(R"([["x","1"],["y","dois"]])"));
        QCOMPARE(text(echo.at("body")), keepsBody ? QStringLiteral(R"({"n":1})") : QString());
        // When the body is dropped its content type has to go too; otherwise the follow-up GET
        // would describe content it does not have.
        QCOMPARE(echoedHeader(echo, "content-type").isNull(), !keepsBody);
    }

    void severalAtOnceAnswerInOrder()
    {
        // Slow answers, fast ones, a redirect, a refused address, an error status and a time-out together.
        QList<HttpRequest> requests;
        // The delays run backwards, from 240 ms for index 0 down to 40 ms for index 5, so later
        // requests tend to finish first and answers stored in order of arrival would be out of
        // place.
        for (int i = 0; i < 6; ++i) {
            HttpRequest request;
            request.url = m_sim->url(QStringLiteral("/sim/slow?ms=%1").arg((6 - i) * 40));
            requests << request;
        }
        HttpRequest redirected;
        redirected.url = m_sim->url(
            QStringLiteral("/sim/redirect?to=%1&status=302").arg(encoded(QStringLiteral("/sim/echo/alvo?n=7"))));
        // An address that cannot be used must fail in its own slot of the result and leave its
        // neighbours alone.
        HttpRequest invalid;
        invalid.url = QUrl(QStringLiteral("ftp://127.0.0.1/x"));
        HttpRequest notFound;
        notFound.url = m_sim->url(QStringLiteral("/sim/status/404"));
        HttpRequest tooSlow;
        tooSlow.url = m_sim->url(QStringLiteral("/sim/slow?ms=3000"));
        tooSlow.timeoutMs = 300;
        // This fixes the indexes checked below: 6 is the redirect, 7 the bad address, 8 the 404
        // and 9 the time-out.
        requests << redirected << invalid << notFound << tooSlow;

        // The callback fills both containers by reference, and they are read as soon as sendAll
        // returns, so every answer must have been reported by then.
        QList<int> told;
        QHash<int, QString> toldErrors;
        const QList<HttpResponse> responses =
            m_transport.sendAll(requests, 4, [&](int index, const HttpResponse& answer) {
                told << index;
                toldErrors.insert(index, answer.error);
            });
        QCOMPARE(responses.size(), requests.size());
        for (int i = 0; i < 6; ++i)
            QVERIFY2(responses[i].ok(), qPrintable(responses[i].error));
        QVERIFY2(responses[6].ok(), qPrintable(responses[6].error));
        QCOMPARE(text(echoed(responses[6]).at("path")), QStringLiteral("/sim/echo/alvo"));
        QVERIFY(responses[7].error.startsWith(QStringLiteral("Endereço inválido")));
        QCOMPARE(responses[8].status, 404);
        QVERIFY(!responses[8].ok());
        QCOMPARE(responses[9].error,
                 QStringLiteral("Tempo de espera esgotado (300 ms) em %1/sim/slow").arg(m_sim->baseUrl()));
        // Answers are reported as they finish, in an order that depends on timing. Sorting removes
        // that, and a missing or repeated index still shows in the comparison.
        std::sort(told.begin(), told.end());
        QCOMPARE(told, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9})); // each answer told once, as it came back
        for (int i = 0; i < requests.size(); ++i)
            QCOMPARE(toldErrors.value(i), responses[i].error);
    }

    // The limit is inclusive: three hops pass with a limit of 3, a fourth does not, and a limit of
    // 0 refuses the very first redirect.
    void redirectLimit_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<int>("maxRedirects");

        QTest::newRow("within the limit") << 3 << 3;
        QTest::newRow("one too many") << 4 << 3;
        QTest::newRow("none allowed") << 1 << 0;
    }

    void redirectLimit()
    {
        QFETCH(int, hops);
        QFETCH(int, maxRedirects);

        // Built from the inside out: each turn encodes the whole address so far as the next
        // redirect's target. After two turns it is
        // "/sim/redirect?to=%2Fsim%2Fredirect%3Fto%3D%252Fsim%252Fecho". The percent signs are
        // escaped again, so each hop takes off exactly one layer.
        QString target = QStringLiteral("/sim/echo");
        for (int i = 0; i < hops; ++i)
            target = QStringLiteral("/sim/redirect?to=") + encoded(target);
        HttpRequest request;
        request.url = m_sim->url(target);
        request.maxRedirects = maxRedirects;
        const HttpResponse response = m_transport.send(request);

        if (hops <= maxRedirects) {
            QVERIFY2(response.ok(), qPrintable(response.error));
            QCOMPARE(text(echoed(response).at("path")), QStringLiteral("/sim/echo"));
        } else {
            // Past the limit the caller still sees the status of the redirect that was not
            // followed, unlike a redirect to another server, which is reported with status 0.
            QCOMPARE(response.status, 302);
            QCOMPARE(response.error,
                     QStringLiteral("Limite de redirecionamentos (%1) excedido em %2/sim/redirect")
                         .arg(QString::number(maxRedirects), m_sim->baseUrl()));
        }
    }

    // The counterpart of redirectsElsewhereAreRefused: on the same server the login and the
    // caller's own headers must survive the hop, or a redirected call would arrive without its
    // login.
    void sameHostRedirectKeepsCredentials()
    {
        HttpRequest request;
        request.url = m_sim->url(QStringLiteral("/sim/redirect?to=") + encoded(QStringLiteral("/sim/echo")));
        request.user = QStringLiteral("edoc");
        request.password = QStringLiteral("segredo");
        request.headers = {{"X-Kept", "sim"}};
        const HttpResponse response = m_transport.send(request);

        QVERIFY2(response.ok(), qPrintable(response.error));
        const Json echo = echoed(response);
        QCOMPARE(echoedHeader(echo, "x-kept"), QByteArray("sim"));
        QVERIFY(echoedHeader(echo, "authorization").startsWith("Basic "));
    }

    // Another host name, port or scheme gets nothing: not the body, not the login, not even the request.
    void redirectsElsewhereAreRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("bearer");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("plain GET, other host name") << "http://localhost:%1/sim/echo"
                                                    << ""
                                                    << "" << QByteArray();
        QTest::newRow("basic, other host name") << "http://localhost:%1/sim/echo"
                                                << "edoc"
                                                << "" << QByteArray();
        QTest::newRow("bearer, other host name") << "http://localhost:%1/sim/echo"
                                                 << ""
                                                 << "tok" << QByteArray();
        QTest::newRow("a password in a form, other port") << "http://127.0.0.1:1/sim/echo"
                                                          << ""
                                                          << "" << QByteArray("password=pw");
        QTest::newRow("other scheme") << "https://127.0.0.1:%1/sim/echo"
                                      << ""
                                      << "" << QByteArray();
    }

    void redirectsElsewhereAreRefused()
    {
        QFETCH(QString, target);
        QFETCH(QString, user);
        QFETCH(QString, bearer);
        QFETCH(QByteArray, body);

        // The port row has its number written out and no placeholder. QString::arg prints a
        // warning when there is none to replace, hence the check.
        const QString to = target.contains(QLatin1String("%1")) ? target.arg(m_sim->port()) : target;
        HttpRequest request;
        request.method = body.isEmpty() ? "GET" : "POST";
        request.body = body;
        // Status 307 is the strictest case, since following it would repeat the POST with its
        // body. The target is appended and not passed through arg(), so its percent sequences stay
        // untouched.
        request.url = m_sim->url(QStringLiteral("/sim/redirect?status=307&to=") + encoded(to));
        request.user = user;
        request.password = QStringLiteral("segredo");
        request.bearerToken = bearer;
        // The simulator keeps the requests of all earlier tests as well, so only the growth of the
        // list says anything about this call.
        const qsizetype before = m_sim->requests().size();
        const HttpResponse response = m_transport.send(request);

        QCOMPARE(response.status, 0);
        QCOMPARE(response.error,
                 QStringLiteral("Redirecionamento de %1/sim/redirect para outro servidor recusado: %2")
                     .arg(m_sim->baseUrl(), QUrl(to).toDisplayString(QUrl::RemoveQuery)));
        QCOMPARE(m_sim->requests().size(), before + 1); // the redirect alone
    }

    // Credentials cross the network only encrypted: loopback and the hosts the settings name apart.
    void credentialsNeedHttps_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("secretBody");
        QTest::addColumn<QStringList>("allowHttp");
        QTest::addColumn<bool>("refused");

        // The ending .invalid is reserved and never resolves, so the rows that are not refused
        // fail at the name lookup and nothing leaves for a real server.
        const QString remote = QStringLiteral("http://servidor.invalid/api");
        QTest::newRow("basic over http") << remote << "edoc" << false << QStringList() << true;
        QTest::newRow("password in the body over http") << remote << "" << true << QStringList() << true;
        QTest::newRow("nothing secret over http") << remote << "" << false << QStringList() << false;
        // The exception goes by host name: the same address and login as in the first row pass
        // once the host is listed in allowHttp.
        QTest::newRow("basic over http to a named host")
            << remote << "edoc" << false << QStringList{QStringLiteral("servidor.invalid")} << false;
        QTest::newRow("basic over https") << "https://servidor.invalid/api"
                                          << "edoc" << false << QStringList() << false;
        QTest::newRow("basic over http to loopback") << "http://localhost:1/api"
                                                     << "edoc" << false << QStringList() << false;
    }

    void credentialsNeedHttps()
    {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(bool, secretBody);
        QFETCH(QStringList, allowHttp);
        QFETCH(bool, refused);

        // allowHttp is handed over when the transport is built, so each row needs a transport of
        // its own.
        NetSettings settings;
        settings.allowHttp = allowHttp;
        HttpTransport transport(settings);
        HttpRequest request;
        request.url = QUrl(url);
        request.user = user;
        // No body is set: the flag alone must be enough to make the request count as carrying a
        // secret.
        request.secretBody = secretBody;
        request.timeoutMs = 2000;
        const HttpResponse response = transport.send(request);

        // No row can succeed, as nothing answers at these addresses. What tells a refusal from an
        // ordinary network failure is how the error text begins.
        QVERIFY(!response.ok());
        QCOMPARE(response.error.startsWith(QStringLiteral("Credenciais não são enviadas sem conexão segura")), refused);
    }

    void httpsWithATrustedAuthority()
    {
        SimRunner tls(scenario(), SimRunner::Options{true});
        QVERIFY2(tls.isRunning(), qPrintable(tls.errorString()));
        HttpRequest request = conscadRequest(tls, QStringLiteral("55666777000188"), QStringLiteral("SC"));
        // Only the address changes. The login set by conscadRequest stays, so the last check can
        // see that it is sent over the secure connection.
        request.url = tls.tlsUrl(QStringLiteral("/sim/echo"));
        // The shared transport was built without the test authority, so the same request has to
        // fail in the handshake before it succeeds with the other transport.
        const HttpResponse untrusted = m_transport.send(request);
        QVERIFY2(untrusted.error.startsWith(QStringLiteral("Falha na conexão segura com 127.0.0.1:")),
                 qPrintable(untrusted.error));

        NetSettings trusting = NetSettings::fromSettings(); // [net] ca_file names the authority
        // The authority must be set before the transport is built from these settings.
        trusting.caFile = SimRunner::testCaPath();
        HttpTransport transport(trusting);
        const HttpResponse trusted = transport.send(request);
        QVERIFY2(trusted.ok(), qPrintable(trusted.error));
        QVERIFY(echoedHeader(echoed(trusted), "authorization").startsWith("Basic "));
    }

    void answersPastTheCapAreRefused_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<bool>("taken");

        // Announced sizes are refused before the body; chunked ones are counted as they arrive.
        for (const bool chunked : {false, true}) {
            const char* how = chunked ? "chunked" : "announced";
            // The cap itself is still allowed: with a cap of 100000, an answer of 100000 bytes is
            // taken and one of 100001 is refused, whether the size is announced or not.
            QTest::addRow("%s, under the cap", how) << qint64(100000) << qint64(100001) << chunked << true;
            QTest::addRow("%s, at the cap", how) << qint64(100000) << qint64(100000) << chunked << true;
            QTest::addRow("%s, one byte over", how) << qint64(100001) << qint64(100000) << chunked << false;
            // 50 MiB against a cap of 1 MiB, a case where the answer passes the limit long before
            // its end.
            QTest::addRow("%s, far over", how) << qint64(50 * 1024 * 1024) << qint64(1024 * 1024) << chunked << false;
        }
    }

    void answersPastTheCapAreRefused()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, cap);
        QFETCH(bool, chunked);
        QFETCH(bool, taken);

        HttpRequest request;
        request.url = m_sim->url(QStringLiteral("/sim/huge?bytes=%1&chunked=%2").arg(bytes).arg(int(chunked)));
        request.maxAnswerBytes = cap;
        const HttpResponse response = m_transport.send(request);

        QCOMPARE(response.ok(), taken);
        // A refused answer comes back with no body at all, so a caller cannot mistake the part
        // below the cap for the whole.
        QCOMPARE(response.body.size(), taken ? bytes : 0);
        if (!taken) {
            QCOMPARE(response.status, 0);
            QCOMPARE(response.error,
                     QStringLiteral("Resposta maior que o limite de %1 bytes em %2/sim/huge")
                         .arg(cap)
                         .arg(m_sim->baseUrl()));
        }
    }

    void aDripIsGivenUpAtTheDeadline()
    {
        HttpRequest request;
        request.url = m_sim->url(QStringLiteral("/sim/drip?ms=100&bytes=100"));
        request.timeoutMs = 1000; // never silent that long
        // Shorter than the 1000 ms allowed for silence. As the two limits have different error
        // texts, the check below shows that the total deadline ended the call.
        request.deadlineMs = 800;
        QElapsedTimer clock;
        clock.start();
        const HttpResponse response = m_transport.send(request);

        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(response.status, 0);
        // Bytes that had already arrived are not handed over once the deadline has passed.
        QVERIFY(response.body.isEmpty());
        QCOMPARE(response.error,
                 QStringLiteral("Prazo total da requisição esgotado (800 ms) em %1/sim/drip").arg(m_sim->baseUrl()));
    }

    // The deadline is the whole call's, its redirects' follow-ups included, sent alone or among others.
    void aRedirectChainStopsAtTheTotalDeadline_data()
    {
        QTest::addColumn<bool>("amongOthers");
        QTest::newRow("send") << false;
        QTest::newRow("sendAll") << true;
    }
    void aRedirectChainStopsAtTheTotalDeadline()
    {
        QFETCH(bool, amongOthers);
        HttpRequest request;
        // The redirect takes 600 ms and its target another 600 ms. Each fits in the 900 ms
        // deadline, but together they need 1200 ms, so a clock started afresh at each hop would
        // let the chain finish. %3F and %3D keep the second ms inside the target.
        request.url = m_sim->url(QStringLiteral("/sim/redirect?ms=600&to=/sim/slow%3Fms%3D600"));
        request.deadlineMs = 900;
        QElapsedTimer clock;
        clock.start();
        const HttpResponse response =
            amongOthers ? m_transport.sendAll({request}, 2).first() : m_transport.send(request);
        // Below the 1200 ms the whole chain would take, so the call must have been cut short and
        // not merely judged late at its end.
        QVERIFY2(clock.elapsed() < 1150, qPrintable(QString::number(clock.elapsed())));
        // The message names /sim/slow, the address being waited for when time ran out, not the one
        // the caller asked for.
        QCOMPARE(response.error,
                 QStringLiteral("Prazo total da requisição esgotado (900 ms) em %1/sim/slow").arg(m_sim->baseUrl()));
    }

    void cancelStopsTheCallAndTheNextOnes()
    {
        // A cancel stays in force until resetCancel(), so on the shared transport a failure
        // halfway through this slot would also cancel every later test.
        HttpTransport transport;
        HttpRequest request;
        request.url = m_sim->url(QStringLiteral("/sim/slow?ms=5000"));
        // The timer belongs to this thread, so it fires only because send() keeps events running
        // while it waits.
        QTimer::singleShot(200, [&transport] { transport.cancel(); });
        QElapsedTimer clock;
        clock.start();
        const HttpResponse response = transport.send(request);

        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(response.cancelled);
        QCOMPARE(response.error,
                 QStringLiteral("Requisição cancelada pelo usuário em %1/sim/slow").arg(m_sim->baseUrl()));
        request.url = m_sim->url(QStringLiteral("/sim/echo"));
        // This address would answer at once; the call is cancelled only because the earlier cancel
        // still holds. After resetCancel() the same request goes through.
        QVERIFY(transport.send(request).cancelled);
        transport.resetCancel();
        QVERIFY(transport.send(request).ok());
    }

    // A redirect met in a batch goes on from where it was sent, not from the start: nothing is sent twice.
    void aBatchFollowsARedirectOnce()
    {
        // A POST with a 307 is the case where sending twice would do harm, because the method and
        // the body are repeated at the target.
        HttpRequest request = jsonRequest("POST", QUrl(), Json{{"n", 1}});
        request.url =
            m_sim->url(QStringLiteral("/sim/redirect?status=307&to=") + encoded(QStringLiteral("/sim/echo/lote")));
        const qsizetype before = m_sim->requests().size();
        const QList<HttpResponse> responses = m_transport.sendAll({request}, 2);

        QVERIFY2(responses.first().ok(), qPrintable(responses.first().error));
        QCOMPARE(text(echoed(responses.first()).at("method")), QStringLiteral("POST"));
        QStringList paths;
        const QList<Json> requests = m_sim->requests();
        // Starts at the count taken before the call, which leaves out the requests of earlier
        // tests in the shared log.
        for (qsizetype i = before; i < requests.size(); ++i)
            paths << text(requests[i].at("path"));
        QCOMPARE(paths, (QStringList{QStringLiteral("/sim/redirect"), QStringLiteral("/sim/echo/lote")}));
    }

    void aNulInTheAnswerArrivesWhole()
    {
        const HttpResponse response = m_transport.get(m_sim->url(QStringLiteral("/sim/nul")));
        QVERIFY2(response.ok(), qPrintable(response.error));
        // The length has to be given: without it the literal would end at its NUL, and the check
        // would only look for the letter "a".
        QVERIFY(response.body.contains(QByteArray("a\0b", 3)));
    }

    void jsonBodiesKeepKeyOrder_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("post") << QByteArray("POST");
        QTest::newRow("put") << QByteArray("PUT");
    }

    void jsonBodiesKeepKeyOrder()
    {
        QFETCH(QByteArray, method);

        Json body;
        body["zeta"] = 1;
        // In an nlohmann initializer list, pairs that all start with a string become an object, so
        // this is {"b":true,"a":null}. The plain list of numbers below becomes an array.
        body["alfa"] = {{"b", true}, {"a", nullptr}};
        body["meio"] = "ação";
        body["lista"] = {3, 1, 2};
        const QUrl url = m_sim->url(QStringLiteral("/sim/echo"));
        const HttpHeaders headers = {{"X-Api-Key", "k1"}};
        const HttpResponse response =
            method == "POST" ? m_transport.postJson(url, body, headers) : m_transport.putJson(url, body, headers);

        QVERIFY2(response.ok(), qPrintable(response.error));
        const Json echo = echoed(response);
        QCOMPARE(text(echo.at("method")).toLatin1(), method);
        QCOMPARE(text(echo.at("body")),
                 QStringLiteral(R"({"zeta":1,"alfa":{"b":true,"a":null},"meio":"ação","lista":[3,1,2]})"));
        QCOMPARE(echoedHeader(echo, "content-type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(echoedHeader(echo, "x-api-key"), QByteArray("k1"));
    }

    void formValuesAreEncoded()
    {
        const HttpResponse response =
            m_transport.postForm(m_sim->url(QStringLiteral("/sim/echo")),
                                 {{"nome", "João & Maria"}, {"conta", "1+1=2"}, {"vazio", ""}, {"a b", "c/d?e"}});

        QVERIFY2(response.ok(), qPrintable(response.error));
        const Json echo = echoed(response);
        QCOMPARE(text(echo.at("method")), QStringLiteral("POST"));
        // Names are encoded as well as values. A space becomes %20 and a real plus %2B, because
        // form decoders read a bare "+" as a space. An empty value keeps its name and equals sign.
        QCOMPARE(text(echo.at("body")),
                 QStringLiteral("nome=Jo%C3%A3o%20%26%20Maria&conta=1%2B1%3D2&vazio=&a%20b=c%2Fd%3Fe"));
        QCOMPARE(echoedHeader(echo, "content-type"), QByteArray("application/x-www-form-urlencoded"));
    }

    // Four ways an address can lack something the transport needs: everything, a supported scheme,
    // a host, or both scheme and host.
    void unusableAddressesFailAtOnce_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::newRow("empty") << QUrl();
        QTest::newRow("other scheme") << QUrl(QStringLiteral("ftp://127.0.0.1/x"));
        QTest::newRow("no host") << QUrl(QStringLiteral("http:///x"));
        QTest::newRow("relative") << QUrl(QStringLiteral("/sim/echo"));
    }

    void unusableAddressesFailAtOnce()
    {
        QFETCH(QUrl, url);
        const HttpResponse response = m_transport.get(url);
        QCOMPARE(response.status, 0);
        QVERIFY2(response.error.startsWith(QStringLiteral("Endereço inválido")), qPrintable(response.error));
    }

private:
    // Held by pointer so the simulator starts in initTestCase, where a failed start can be
    // reported as a test failure.
    std::unique_ptr<SimRunner> m_sim;
    // Built with default settings and reused throughout, so the slots also show that a failed call
    // leaves it fit for the next one.
    HttpTransport m_transport;
};

QTEST_GUILESS_MAIN(TestHttpTransport)
#include "tst_http_transport.moc"
