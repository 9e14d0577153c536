// routing-sim as a program: the manager's registration query (answers built from the scenario, verbatim
// answers, error reports, delays, dropped connections, the checks a real server makes), the request log
// and its secrets, the command line and the stop signal; Trafegus and Ravex's invoiced trips (what they
// remember between requests, their logins, their failures); answers that misbehave on purpose (nested too
// deep, too large, dripping, redirecting, holding a NUL) and https with the test certificate authority.

#include "net/http_transport.h"
#include "support/sim_runner.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>
#include <memory>

using namespace routing;
using routing::test::SimRunner;
using Json = nlohmann::ordered_json;

namespace {

const char* const managerCnpj = "11222333000181";
const char* const password = "s3gr3d0-Ω";
const char* const verbatimXml = "<retConsCad versao=\"2.00\"><infCons><cStat>111</cStat></infCons></retConsCad>";

const char* const trafegusUser = "trafegus.teste";
const char* const trafegusPassword = "T#s3nha";
const char* const ravexToken = "ravex-token";

Json tripServices()
{
    return Json::parse(R"({
        "trafegus": { "usuario": "trafegus.teste", "senha": "T#s3nha", "appCode": "123",
                      "vehicles": { "abc-1d23": "V-7" }, "drivers": { "123.456.789-09": "M-1" },
                      "assistants": { "98765432100": "A-1" }, "carriers": { "11.222.333/0001-81": "C-1" } },
        "ravex": { "username": "r", "password": "p", "token": "ravex-token", "invoicedTrips": { "7001": "VF-77" } }
    })");
}

Json scenario()
{
    Json root = Json::parse(R"({
        "manager": { "user": "edoc", "grupo": "G1", "cnpj": "11.222.333/0001-81" },
        "conscad": [
            { "cnpj": "12.345.678/0001-90", "uf": "SP", "dhCons": "2026-03-05T10:20:30-03:00",
              "registrations": [
                { "IE": "123456789", "cSit": "1", "xNome": "PADARIA S&amp;A", "xFant": "PAO &amp; CIA",
                  "xRegApur": "NORMAL - REGIME PERIODICO DE APURACAO", "CNAE": "4721102",
                  "xLgr": "AV PAULISTA", "nro": "1000", "xCpl": "LOJA 2", "xBairro": "BELA VISTA",
                  "cMun": "3550308", "xMun": "SAO PAULO", "CEP": "01310100" },
                { "IE": "987654321", "cSit": "0", "xNome": "PADARIA FILIAL", "xCpl": "", "nro": "",
                  "xLgr": "RUA B", "cMun": "3550308", "xMun": "SAO PAULO", "CEP": "01000000" } ] },
            { "cnpj": "22333444000155", "uf": "MG", "xml": "" },
            { "cnpj": "33444555000166", "uf": "PR", "managerError": "EspdManNFeException: certificado vencido" },
            { "cnpj": "44555666000177", "uf": "RS", "delayMs": 700 },
            { "cnpj": "55666777000188", "uf": "SC", "drop": true },
            { "cnpj": "66777888000199", "uf": "BA", "cStat": "111", "xMotivo": "Consulta cadastro com uma ocorrencia",
              "registrations": [ { "IE": "111", "CNPJ": "66777888000199", "UF": "BA", "cSit": "1" } ] } ],
        "conscadDefault": { "cStat": "259", "xMotivo": "Rejeicao: CNPJ da consulta nao cadastrado como contribuinte na UF" }
    })");
    root["manager"]["password"] = password;
    root["conscad"][1]["xml"] = verbatimXml;
    root.update(tripServices());
    return root;
}

struct Query {
    QString grupo = QStringLiteral("G1");
    QString cnpj = QString::fromLatin1(managerCnpj);
    QString consulted;
    QString uf;
};

HttpRequest conscadRequest(const SimRunner& sim, const Query& query)
{
    HttpRequest request;
    request.url = sim.url(QStringLiteral("/ManagerAPIWeb/nfe/conscad?grupo=%1&cnpj=%2&CNPJConsCad=%3&UF=%4")
                              .arg(QString::fromLatin1(QUrl::toPercentEncoding(query.grupo)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(query.cnpj)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(query.consulted)),
                                   query.uf));
    request.headers = {{"encode", "true"}, {"cnpj", query.cnpj.toUtf8()}, {"grupo", query.grupo.toUtf8()}};
    request.user = QStringLiteral("edoc");
    request.password = QString::fromUtf8(password);
    request.timeoutMs = 5000;
    return request;
}

// The registration answer as read by an XML parser: infCons's own fields and, per infCad, every text
// element inside it (ender's included) by name.
struct Answer {
    QString error;
    QString rootNamespace;
    QMap<QString, QString> infCons;
    QList<QMap<QString, QString>> infCad;
};

Answer parseAnswer(const QByteArray& xml)
{
    Answer answer;
    QXmlStreamReader reader(xml);
    QStringList path;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (path.isEmpty())
                answer.rootNamespace = reader.namespaceUri().toString();
            path << reader.name().toString();
            if (reader.name() == QLatin1String("infCad"))
                answer.infCad.append(QMap<QString, QString>());
        } else if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
        } else if (token == QXmlStreamReader::Characters && !reader.isWhitespace() && path.size() >= 3) {
            const QString name = path.last();
            if (path.contains(QLatin1String("infCad")))
                answer.infCad.last()[name] = reader.text().toString();
            else if (path.at(path.size() - 2) == QLatin1String("infCons"))
                answer.infCons[name] = reader.text().toString();
        }
    }
    if (reader.hasError())
        answer.error = reader.errorString();
    return answer;
}

// A request to Trafegus or Ravex, signed in as the scenario says (Basic and the application's code, the token).
HttpRequest
tripRequest(const SimRunner& sim, const QByteArray& method, const QString& path, const QByteArray& body = {})
{
    HttpRequest request;
    request.method = method;
    request.url = sim.url(path);
    request.body = body;
    request.timeoutMs = 5000;
    if (path.startsWith(QLatin1String("/trafegus/"))) {
        request.user = QString::fromLatin1(trafegusUser);
        request.password = QString::fromLatin1(trafegusPassword);
        request.headers = {{"X-App-Trafegus", "123"}};
    } else {
        request.bearerToken = QString::fromLatin1(ravexToken);
    }
    return request;
}

Json answerOf(const HttpResponse& response)
{
    return Json::parse(response.body.toStdString(), nullptr, false);
}

// A trip as Trafegus takes it.
Json trafegusTrip(const std::string& externalCode)
{
    Json trip = Json::parse(R"({
        "viagem": [ { "viag_codigo_externo": "", "viag_ttra_codigo": 1, "viag_pgpg_codigo": 2,
                      "documento_transportador": "11222333000181", "veiculos": [ { "placa": "ABC1D23" } ],
                      "motoristas": [ { "cpf_moto": "12345678909" } ], "viag_previsao_inicio": "2026-03-05 08:00",
                      "viag_previsao_fim": "2026-03-05 18:00", "rota_codigo": 9, "coordenadas": [],
                      "rota_descricao": "Rota 9" } ],
        "origem": { "vloc_descricao": "CD" },
        "locais": [ { "vloc_descricao": "Cliente", "conhecimentos": [ { "numero": 1 } ] } ],
        "destino": { "vloc_descricao": "CD" }
    })");
    trip["viagem"][0]["viag_codigo_externo"] = externalCode;
    return trip;
}

QByteArray text(const Json& value)
{
    return QByteArray::fromStdString(value.dump());
}

QByteArray tripStatus(int status)
{
    return text(Json{{"status_viagem", {{"id_novo_status", status}}}});
}

QByteArray invoicedTrip(int identificador)
{
    return text(Json{{"identificador", identificador},
                     {"estimativaInicio", "2026-03-05T08:00:00"},
                     {"estimativaFim", "2026-03-05T18:00:00"},
                     {"embarcadorId", 12},
                     {"veiculoId", "VE-3"}});
}

struct Step {
    QByteArray method;
    QString path;
    QByteArray body;
    int status;
    Json answer; // the whole answer; null: only the status counts
};

// Sends the steps in turn, each answer checked before the next step goes.
void runSteps(HttpTransport& transport, const SimRunner& sim, const QList<Step>& steps)
{
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& step = steps.at(i);
        const HttpResponse response = transport.send(tripRequest(sim, step.method, step.path, step.body));
        const QByteArray where =
            "step " + QByteArray::number(i) + ", " + step.method + ' ' + step.path.toUtf8() + ": " + response.body;
        QVERIFY2(response.status == step.status, where.constData());
        QVERIFY2(step.answer.is_null() || answerOf(response) == step.answer, where.constData());
    }
}

std::string queryValue(const Json& logLine, const std::string& name)
{
    for (const Json& item : logLine.at("query")) {
        if (item.at(0) == name)
            return item.at(1).get<std::string>();
    }
    return {};
}

// What a plain Qt client got, and how it came: the pieces' arrival times and the length announced before them.
struct Fetched {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray location;
    QByteArray body; // only when kept
    qint64 received = 0;
    qint64 announcedLength = -1; // Content-Length as known when the first piece came
    qint64 firstPiece = 0;
    QList<qint64> arrivals; // milliseconds after sending, one per piece
};

void takePiece(QNetworkReply& reply, Fetched& fetched, qint64 at, bool keepBody)
{
    const QByteArray piece = reply.readAll();
    if (piece.isEmpty())
        return;
    if (fetched.arrivals.isEmpty()) {
        fetched.announcedLength = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong();
        fetched.firstPiece = piece.size();
    }
    fetched.arrivals << at;
    fetched.received += piece.size();
    if (keepBody)
        fetched.body += piece;
}

// Sends the request without following redirections, reading the body piece by piece as it comes.
Fetched fetch(QNetworkAccessManager& manager,
              QNetworkRequest request,
              const QByteArray& method = "GET",
              const QByteArray& body = {},
              bool keepBody = true)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    Fetched fetched;
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, method, body));
    QObject::connect(
        reply.get(), &QNetworkReply::readyRead, [&] { takePiece(*reply, fetched, clock.elapsed(), keepBody); });
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, reply.get(), &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();
    takePiece(*reply, fetched, clock.elapsed(), keepBody);
    fetched.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    fetched.error = reply->error();
    fetched.location = reply->rawHeader("Location");
    return fetched;
}

// Ravex and PathFind, with the failure for one resource: "token" and the registrations are Ravex's, "auth" PathFind's.
Json misbehaving(const QString& resource, const Json& failure)
{
    Json root = Json::parse(R"({"ravex": {"username": "u", "password": "p", "token": "t"},
                               "pathfind": {"operationCode": "o", "userCode": "c", "uuid": "i", "token": "pt"}})");
    root[resource == QLatin1String("auth") ? "pathfind" : "ravex"]["failures"][resource.toStdString()] = failure;
    return root;
}

// The request of that resource which misbehaving()'s services answer 200 to when it does not fail.
Fetched callService(QNetworkAccessManager& manager, const SimRunner& sim, const QString& resource, bool keepBody = true)
{
    QNetworkRequest request(sim.url(QStringLiteral("/ravex/api/") + resource));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QByteArray body = "{}";
    if (resource == QLatin1String("token")) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        body = "grant_type=password&username=u&password=p";
    } else if (resource == QLatin1String("auth")) {
        request.setUrl(sim.url(QStringLiteral("/pathfind/api/auth")));
        body = R"({"operationCode":"o","userCode":"c","uuid":"i"})";
    } else {
        request.setRawHeader("Authorization", "Bearer t");
    }
    return fetch(manager, request, "POST", body, keepBody);
}

QByteArray deepArrays(int depth)
{
    return "{\"success\":true,\"data\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + '}';
}

QByteArray deepObjects(int depth)
{
    return "{\"success\":true,\"data\":" + QByteArray("{\"a\":").repeated(depth) + '1' + QByteArray(depth, '}') + '}';
}

// {"success":true,"data":"xxx..."} of that size.
QByteArray streamedSuccess(qint64 bytes)
{
    return "{\"success\":true,\"data\":\"" + QByteArray(bytes - 26, 'x') + "\"}";
}

// The simulator's peak resident memory in kB, or -1.
qint64 peakMemoryKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QNetworkRequest trustingTestCa(const QUrl& url)
{
    QNetworkRequest request(url);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(SimRunner::testCaPath());
    request.setSslConfiguration(ssl);
    return request;
}

QString tlsFixture(const char* name)
{
    return QStringLiteral(ROUTING_SOURCE_DIR "/tests/support/tls/") + QString::fromLatin1(name);
}

} // namespace

class TestRoutingSim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_sim = std::make_unique<SimRunner>(scenario());
        QVERIFY2(m_sim->isRunning(), qPrintable(m_sim->errorString()));
    }

    void registrationsBecomeTheAnswer()
    {
        const HttpResponse response = m_transport.send(
            conscadRequest(*m_sim, {.consulted = QStringLiteral("12.345.678/0001-90"), .uf = QStringLiteral("SP")}));
        QVERIFY2(response.ok(), qPrintable(response.error));
        QCOMPARE(response.header("Content-Type"), QByteArray("application/xml; charset=utf-8"));

        const Answer answer = parseAnswer(response.body);
        QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
        QCOMPARE(answer.rootNamespace, QStringLiteral("http://www.portalfiscal.inf.br/nfe"));
        QCOMPARE(answer.infCons.value("cStat"), QStringLiteral("112"));
        QCOMPARE(answer.infCons.value("xMotivo"), QStringLiteral("Consulta cadastro com mais de uma ocorrencia"));
        QCOMPARE(answer.infCons.value("UF"), QStringLiteral("SP"));
        QCOMPARE(answer.infCons.value("CNPJ"), QStringLiteral("12345678000190"));
        QCOMPARE(answer.infCons.value("dhCons"), QStringLiteral("2026-03-05T10:20:30-03:00"));
        QCOMPARE(answer.infCons.value("cUF"), QStringLiteral("35"));
        QCOMPARE(answer.infCad.size(), 2);

        const QMap<QString, QString> expected = {{"IE", "123456789"},
                                                 {"CNPJ", "12345678000190"},
                                                 {"UF", "SP"},
                                                 {"cSit", "1"},
                                                 {"xNome", "PADARIA S&A"},
                                                 {"xFant", "PAO & CIA"},
                                                 {"xRegApur", "NORMAL - REGIME PERIODICO DE APURACAO"},
                                                 {"CNAE", "4721102"},
                                                 {"xLgr", "AV PAULISTA"},
                                                 {"nro", "1000"},
                                                 {"xCpl", "LOJA 2"},
                                                 {"xBairro", "BELA VISTA"},
                                                 {"cMun", "3550308"},
                                                 {"xMun", "SAO PAULO"},
                                                 {"CEP", "01310100"}};
        QCOMPARE(answer.infCad.at(0), expected);
        // Empty fields are left out, not written empty.
        QCOMPARE(answer.infCad.at(1).keys(),
                 QStringList({"CEP", "CNPJ", "IE", "UF", "cMun", "cSit", "xLgr", "xMun", "xNome"}));
        QCOMPARE(answer.infCad.at(1).value("cSit"), QStringLiteral("0"));
        QVERIFY(!response.body.contains("<xCpl></xCpl>") && !response.body.contains("<nro></nro>"));
        QVERIFY(response.body.contains("<xCpl>LOJA 2</xCpl>"));
        QVERIFY(response.body.contains("<ender><xLgr>AV PAULISTA</xLgr>"));
    }

    void answerKinds_data()
    {
        QTest::addColumn<QString>("consulted");
        QTest::addColumn<QString>("uf");
        QTest::addColumn<QByteArray>("body"); // exact, when given
        QTest::addColumn<QString>("cStat");   // of a built answer, when given
        QTest::addColumn<QString>("xMotivo");
        QTest::addColumn<int>("registrations");

        const QString rejection = QStringLiteral("Rejeicao: CNPJ da consulta nao cadastrado como contribuinte na UF");
        QTest::newRow("verbatim xml") << "22333444000155"
                                      << "MG" << QByteArray(verbatimXml) << ""
                                      << "" << 0;
        QTest::newRow("manager error report") << "33.444.555/0001-66"
                                              << "PR" << QByteArray("EspdManNFeException: certificado vencido") << ""
                                              << "" << 0;
        QTest::newRow("stated status") << "66777888000199"
                                       << "ba" << QByteArray() << "111"
                                       << "Consulta cadastro com uma ocorrencia" << 1;
        QTest::newRow("unknown CNPJ") << "99887766000155"
                                      << "SP" << QByteArray() << "259" << rejection << 0;
        QTest::newRow("known CNPJ, other state") << "12345678000190"
                                                 << "RJ" << QByteArray() << "259" << rejection << 0;
        QTest::newRow("delay alone answers the default") << "44555666000177"
                                                         << "RS" << QByteArray() << "259" << rejection << 0;
    }

    void answerKinds()
    {
        QFETCH(QString, consulted);
        QFETCH(QString, uf);
        QFETCH(QByteArray, body);
        QFETCH(QString, cStat);
        QFETCH(QString, xMotivo);
        QFETCH(int, registrations);

        const HttpResponse response = m_transport.send(conscadRequest(*m_sim, {.consulted = consulted, .uf = uf}));
        QVERIFY2(response.ok(), qPrintable(response.error));
        if (!body.isEmpty()) {
            QCOMPARE(response.body, body);
            return;
        }
        const Answer answer = parseAnswer(response.body);
        QVERIFY2(answer.error.isEmpty(), qPrintable(answer.error));
        QCOMPARE(answer.infCons.value("cStat"), cStat);
        QCOMPARE(answer.infCons.value("xMotivo"), xMotivo);
        QCOMPARE(answer.infCons.value("UF"), uf);
        QCOMPARE(answer.infCad.size(), registrations);
    }

    void delayHoldsTheAnswerBack()
    {
        HttpRequest request =
            conscadRequest(*m_sim, {.consulted = QStringLiteral("44555666000177"), .uf = QStringLiteral("RS")});
        request.timeoutMs = 200;
        const HttpResponse early = m_transport.send(request);
        QCOMPARE(early.status, 0);
        QVERIFY2(early.error.startsWith(QStringLiteral("Tempo de espera esgotado")), qPrintable(early.error));

        request.timeoutMs = 5000;
        QElapsedTimer clock;
        clock.start();
        const HttpResponse late = m_transport.send(request);
        QVERIFY2(late.ok(), qPrintable(late.error));
        QVERIFY2(clock.elapsed() >= 700, qPrintable(QString::number(clock.elapsed())));
    }

    void dropClosesTheConnectionWithoutAnswer()
    {
        const HttpResponse response = m_transport.send(
            conscadRequest(*m_sim, {.consulted = QStringLiteral("55666777000188"), .uf = QStringLiteral("SC")}));
        QCOMPARE(response.status, 0);
        QVERIFY(!response.error.isEmpty());

        int dropped = 0;
        for (const Json& line : m_sim->requests()) {
            if (queryValue(line, "CNPJConsCad") == "55666777000188") {
                QCOMPARE(line.at("status").get<int>(), 0);
                ++dropped;
            }
        }
        QVERIFY(dropped >= 1);
    }

    void requestsARealServerRefuses_data()
    {
        QTest::addColumn<QString>("grupo"); // in the query and the header alike
        QTest::addColumn<QString>("omitParameter");
        QTest::addColumn<QByteArray>("header"); // replaced (or removed, when the value is empty)
        QTest::addColumn<QByteArray>("headerValue");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("userPassword");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");

        const QString pw = QString::fromUtf8(password);
        QTest::newRow("no grupo") << "G1"
                                  << "grupo" << QByteArray() << QByteArray() << "edoc" << pw << 400
                                  << QByteArray("Parametro obrigatorio ausente: grupo");
        QTest::newRow("no cnpj") << "G1"
                                 << "cnpj" << QByteArray() << QByteArray() << "edoc" << pw << 400
                                 << QByteArray("Parametro obrigatorio ausente: cnpj");
        QTest::newRow("no CNPJConsCad") << "G1"
                                        << "CNPJConsCad" << QByteArray() << QByteArray() << "edoc" << pw << 400
                                        << QByteArray("Parametro obrigatorio ausente: CNPJConsCad");
        QTest::newRow("no UF") << "G1"
                               << "UF" << QByteArray() << QByteArray() << "edoc" << pw << 400
                               << QByteArray("Parametro obrigatorio ausente: UF");
        QTest::newRow("encode missing") << "G1"
                                        << "" << QByteArray("encode") << QByteArray() << "edoc" << pw << 400
                                        << QByteArray("Cabecalho encode ausente ou diferente de true");
        QTest::newRow("encode false") << "G1"
                                      << "" << QByteArray("encode") << QByteArray("false") << "edoc" << pw << 400
                                      << QByteArray("Cabecalho encode ausente ou diferente de true");
        QTest::newRow("cnpj header differs")
            << "G1"
            << "" << QByteArray("cnpj") << QByteArray("11222333000182") << "edoc" << pw << 400
            << QByteArray("Cabecalhos cnpj e grupo devem repetir os parametros da consulta");
        QTest::newRow("grupo header missing")
            << "G1"
            << "" << QByteArray("grupo") << QByteArray() << "edoc" << pw << 400
            << QByteArray("Cabecalhos cnpj e grupo devem repetir os parametros da consulta");
        QTest::newRow("wrong password") << "G1"
                                        << "" << QByteArray() << QByteArray() << "edoc" << pw + "x" << 401
                                        << QByteArray("Acesso negado");
        QTest::newRow("wrong user") << "G1"
                                    << "" << QByteArray() << QByteArray() << "outro" << pw << 401
                                    << QByteArray("Acesso negado");
        QTest::newRow("no login") << "G1"
                                  << "" << QByteArray() << QByteArray() << ""
                                  << "" << 401 << QByteArray("Acesso negado");
        QTest::newRow("group the manager does not serve") << "G2"
                                                          << "" << QByteArray() << QByteArray() << "edoc" << pw << 200
                                                          << QByteArray("EspdManNFeException: grupo G2 nao cadastrado");
    }

    void requestsARealServerRefuses()
    {
        QFETCH(QString, grupo);
        QFETCH(QString, omitParameter);
        QFETCH(QByteArray, header);
        QFETCH(QByteArray, headerValue);
        QFETCH(QString, user);
        QFETCH(QString, userPassword);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        HttpRequest request = conscadRequest(
            *m_sim, {.grupo = grupo, .consulted = QStringLiteral("12345678000190"), .uf = QStringLiteral("SP")});
        request.user = user;
        request.password = userPassword;
        if (!omitParameter.isEmpty()) {
            QUrlQuery query(request.url);
            query.removeAllQueryItems(omitParameter);
            request.url.setQuery(query);
        }
        if (!header.isEmpty()) {
            request.headers.removeIf([&header](const auto& item) { return item.first == header; });
            if (!headerValue.isEmpty())
                request.headers.append({header, headerValue});
        }
        const HttpResponse response = m_transport.send(request);

        QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        QCOMPARE(response.header("WWW-Authenticate"),
                 status == 401 ? QByteArray("Basic realm=\"ManagerAPIWeb\"") : QByteArray());
    }

    void companyOutsideTheGroupGetsAReport()
    {
        const HttpResponse response = m_transport.send(conscadRequest(*m_sim,
                                                                      {.cnpj = QStringLiteral("99888777000166"),
                                                                       .consulted = QStringLiteral("12345678000190"),
                                                                       .uf = QStringLiteral("SP")}));
        QCOMPARE(response.status, 200);
        QCOMPARE(response.body, QByteArray("EspdManNFeException: empresa 99888777000166 nao pertence ao grupo G1"));
    }

    void logHoldsEveryRequestAndNoSecret()
    {
        SimRunner sim(scenario());
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        HttpRequest good =
            conscadRequest(sim, {.consulted = QStringLiteral("12345678000190"), .uf = QStringLiteral("SP")});
        QVERIFY(m_transport.send(good).ok());
        HttpRequest wrong = good;
        wrong.password = QStringLiteral("tentativa-errada");
        QCOMPARE(m_transport.send(wrong).status, 401);
        HttpRequest bearer;
        bearer.method = "POST";
        bearer.url = sim.url(QStringLiteral("/sim/echo?b=2&a=1"));
        bearer.bearerToken = QStringLiteral("token-secreto");
        bearer.body = "corpo";
        QVERIFY(m_transport.send(bearer).ok());

        const QList<Json> lines = sim.requests();
        QCOMPARE(lines.size(), 3);
        const Json& first = lines.at(0);
        QCOMPARE(first.at("method"), "GET");
        QCOMPARE(first.at("path"), "/ManagerAPIWeb/nfe/conscad");
        QCOMPARE(
            first.at("query"),
            Json::parse(R"([["grupo","G1"],["cnpj","11222333000181"],["CNPJConsCad","12345678000190"],["UF","SP"]])"));
        QCOMPARE(first.at("authUser"), "edoc");
        QCOMPARE(first.at("status"), 200);
        QCOMPARE(first.at("headers").at("encode"), "true");
        QCOMPARE(first.at("headers").at("cnpj"), "11222333000181");
        QCOMPARE(first.at("headers").at("grupo"), "G1");
        QVERIFY(!first.at("headers").contains("authorization"));
        QCOMPARE(lines.at(1).at("authUser"), "edoc");
        QCOMPARE(lines.at(1).at("status"), 401);
        QCOMPARE(lines.at(2).at("method"), "POST");
        QCOMPARE(lines.at(2).at("query"), Json::parse(R"([["b","2"],["a","1"]])"));
        QCOMPARE(lines.at(2).at("authUser"), "");
        QCOMPARE(lines.at(2).at("status"), 200);

        const QByteArray log = sim.logText();
        for (const QByteArray& secret : {QByteArray(password),
                                         QByteArray("tentativa-errada"),
                                         QByteArray("token-secreto"),
                                         QByteArray("edoc:" + QByteArray(password)).toBase64(),
                                         QByteArray("edoc:tentativa-errada").toBase64()})
            QVERIFY2(!log.contains(secret), secret.constData());
        QVERIFY(!log.toLower().contains("authorization"));
        QVERIFY(!log.contains("corpo"));
    }

    void trafegusAnswers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer"); // exact; empty: any {"error": "..."}

        const auto tripWithout = [](const char* key) {
            Json trip = trafegusTrip("T-1");
            trip.erase(key);
            return text(trip);
        };
        Json noPlate = trafegusTrip("T-1");
        noPlate["viagem"][0]["veiculos"] = Json::array({{{"codigo", 1}}});
        Json loosePapers = trafegusTrip("T-1");
        loosePapers["locais"][0]["conhecimentos"] = Json::object();

        QTest::newRow("plate as typed") << QByteArray("GET") << "/trafegus/api/veiculo/abc%201d-23" << QByteArray()
                                        << 200 << QByteArray(R"({"codigo":"V-7"})");
        QTest::newRow("carrier by formatted document")
            << QByteArray("GET") << "/trafegus/api/transportador/11.222.333%2F0001-81" << QByteArray() << 200
            << QByteArray(R"({"codigo":"C-1"})");
        QTest::newRow("driver by digits") << QByteArray("GET") << "/trafegus/api/motorista/12345678909" << QByteArray()
                                          << 200 << QByteArray(R"({"codigo":"M-1"})");
        QTest::newRow("assistant by formatted CPF") << QByteArray("GET") << "/trafegus/api/ajudante/987.654.321-00"
                                                    << QByteArray() << 200 << QByteArray(R"({"codigo":"A-1"})");
        QTest::newRow("unknown vehicle") << QByteArray("GET") << "/trafegus/api/veiculo/ZZZ9Z99" << QByteArray() << 404
                                         << QByteArray(R"({"error":"Veículo não encontrado"})");
        QTest::newRow("unknown assistant") << QByteArray("GET") << "/trafegus/api/ajudante/12345678909" << QByteArray()
                                           << 404 << QByteArray(R"({"error":"Ajudante não encontrado"})");
        QTest::newRow("unknown carrier") << QByteArray("GET") << "/trafegus/api/transportador/99888777000166"
                                         << QByteArray() << 404
                                         << QByteArray(R"({"error":"Transportador não encontrado"})");
        QTest::newRow("registration of two records")
            << QByteArray("POST") << "/trafegus/api/veiculo"
            << QByteArray(
                   R"({"veiculo":[{"placa":"AAA1111","tipo_veiculo":"T"},{"placa":"BBB2222","tipo_veiculo":"T"}]})")
            << 400 << QByteArray();
        QTest::newRow("registration not in a list")
            << QByteArray("POST") << "/trafegus/api/motorista"
            << QByteArray(R"({"motorista":{"cpf_motorista":"52998224725","nome":"Ana"}})") << 400 << QByteArray();
        QTest::newRow("registration short of a field")
            << QByteArray("POST") << "/trafegus/api/transportador"
            << QByteArray(
                   R"({"transportador":[{"documento_transportador":"45997418000153","tipo_pessoa":"J","nome":"X"}]})")
            << 400 << QByteArray();
        QTest::newRow("registration under another name")
            << QByteArray("POST") << "/trafegus/api/ajudante"
            << QByteArray(R"({"motorista":[{"cpf_ajudante":"11144477735","nome":"Bia"}]})") << 400 << QByteArray();
        QTest::newRow("trip without stops")
            << QByteArray("POST") << "/trafegus/api/viagem" << tripWithout("locais") << 400 << QByteArray();
        QTest::newRow("trip without destination")
            << QByteArray("POST") << "/trafegus/api/viagem" << tripWithout("destino") << 400 << QByteArray();
        QTest::newRow("trip vehicle without plate")
            << QByteArray("POST") << "/trafegus/api/viagem" << text(noPlate) << 400 << QByteArray();
        QTest::newRow("trip papers not a list")
            << QByteArray("POST") << "/trafegus/api/viagem" << text(loosePapers) << 400 << QByteArray();
        QTest::newRow("status of an unknown trip") << QByteArray("PUT") << "/trafegus/api/viagem/4999" << tripStatus(1)
                                                   << 404 << QByteArray(R"({"error":"Viagem não encontrada"})");
        QTest::newRow("status neither 1 nor 2")
            << QByteArray("PUT") << "/trafegus/api/viagem/4999" << tripStatus(3) << 400 << QByteArray();
    }

    void trafegusAnswers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);

        const HttpResponse response = m_transport.send(tripRequest(*m_sim, method, path, body));
        QCOMPARE(response.status, status);
        if (!answer.isEmpty()) {
            QCOMPARE(answerOf(response), Json::parse(answer.toStdString()));
            return;
        }
        const Json error = answerOf(response);
        QVERIFY2(error.is_object() && error.size() == 1 && error.value("error", "") != "", response.body.constData());
    }

    void trafegusRegistrationIsFoundLater_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("answerKey");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("searched"); // the same record as another client might write it

        QTest::newRow("vehicle") << "veiculo"
                                 << QByteArray(R"({"veiculo":[{"placa":"qrs-4e56","tipo_veiculo":"TRUCK"}]})")
                                 << "codigo_veiculo"
                                 << "TV"
                                 << "QRS4E56";
        QTest::newRow("driver") << "motorista"
                                << QByteArray(R"({"motorista":[{"cpf_motorista":"529.982.247-25","nome":"Ana"}]})")
                                << "codigo_motorista"
                                << "TM"
                                << "52998224725";
        QTest::newRow("assistant") << "ajudante"
                                   << QByteArray(R"({"ajudante":[{"cpf_ajudante":"11144477735","nome":"Bia"}]})")
                                   << "codigo_embarcador"
                                   << "TA"
                                   << "111.444.777-35";
        QTest::newRow("carrier") << "transportador"
                                 << QByteArray(R"({"transportador":[{"documento_transportador":"45.997.418/0001-53",
                                                  "tipo_pessoa":"J","nome":"X","razao_social":"X LTDA"}]})")
                                 << "codigo_transportador"
                                 << "TT"
                                 << "45997418000153";
    }

    void trafegusRegistrationIsFoundLater()
    {
        QFETCH(QString, resource);
        QFETCH(QByteArray, body);
        QFETCH(QString, answerKey);
        QFETCH(QString, prefix);
        QFETCH(QString, searched);

        const QString search =
            QStringLiteral("/trafegus/api/%1/%2").arg(resource, QString::fromLatin1(QUrl::toPercentEncoding(searched)));
        QCOMPARE(m_transport.send(tripRequest(*m_sim, "GET", search)).status, 404);

        const HttpResponse registered =
            m_transport.send(tripRequest(*m_sim, "POST", QStringLiteral("/trafegus/api/") + resource, body));
        QCOMPARE(registered.status, 200);
        const Json answer = answerOf(registered);
        QVERIFY2(answer.is_object() && answer.size() == 1 && answer.contains(answerKey.toStdString()),
                 registered.body.constData());
        const std::string code = answer.at(answerKey.toStdString()).get<std::string>();
        QVERIFY2(QString::fromStdString(code).startsWith(prefix + QLatin1Char('-')), code.c_str());

        const HttpResponse found = m_transport.send(tripRequest(*m_sim, "GET", search));
        QCOMPARE(found.status, 200);
        QCOMPARE(answerOf(found), Json({{"codigo", code}}));
    }

    void trafegusTripIsInsertedEffectedAndCancelled()
    {
        SimRunner sim(tripServices());
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        const QString trips = QStringLiteral("/trafegus/api/viagem");
        const QByteArray first = text(trafegusTrip("R-1"));
        runSteps(m_transport,
                 sim,
                 {{"POST", trips, first, 200, {{"cod_viagem", "5001"}}},
                  {"POST", trips, first, 400, {{"error", "Viagem já cadastrada"}}},
                  {"POST", trips, text(trafegusTrip("R-2")), 200, {{"cod_viagem", "5002"}}},
                  {"PUT", trips + "/5001", " " + tripStatus(1), 201, {{"cod_viagem", "5001"}, {"status", "efetivada"}}},
                  {"PUT", trips + "/5001", tripStatus(2), 201, {{"cod_viagem", "5001"}, {"status", "cancelada"}}},
                  {"PUT", trips + "/5001", tripStatus(1), 400, {{"error", "Viagem cancelada"}}},
                  {"PUT", trips + "/5001", tripStatus(2), 400, {{"error", "Viagem cancelada"}}},
                  {"POST", trips, first, 200, {{"cod_viagem", "5003"}}},
                  {"POST", trips, text(trafegusTrip("R-2")), 400, {{"error", "Viagem já cadastrada"}}}});
        if (QTest::currentTestFailed())
            return;
        // What the client sent is in the log, for the client's own tests to read.
        const Json line = sim.requests().first();
        QCOMPARE(line.at("path"), "/trafegus/api/viagem");
        QCOMPARE(line.at("authUser"), trafegusUser);
        QCOMPARE(line.at("headers").at("x-app-trafegus"), "123");
        QCOMPARE(line.at("body"), first.toStdString());
    }

    void ravexInvoicedTripLivesUntilCancelled()
    {
        SimRunner sim(tripServices());
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        const QString api = QStringLiteral("/ravex/api/viagemfaturada");
        const Json notFound = {{"success", false}, {"message", "Viagem faturada não encontrada"}};
        const QByteArray delivery = R"({"sequencia":1,"pontoReferenciaId":"P1","pedidos":[7]})";
        const QByteArray invoice = R"({"numero":10,"serie":"1"})";
        const QByteArray item = R"({"referenciaItem":"1","produtoId":"PD-4"})";
        Json incomplete = Json::parse(invoicedTrip(7002).toStdString());
        incomplete.erase("veiculoId");
        runSteps(m_transport,
                 sim,
                 {{"GET", api + "/identificador/7001", {}, 200, {{"success", true}, {"data", {{"id", "VF-77"}}}}},
                  {"GET", api + "/identificador/7002", {}, 404, notFound},
                  {"POST", api, text(incomplete), 400, nullptr},
                  {"POST", api, invoicedTrip(7002), 200, {{"success", true}, {"data", "VF-1"}}},
                  {"GET", api + "/identificador/7002", {}, 200, {{"success", true}, {"data", {{"id", "VF-1"}}}}},
                  {"POST", api + "/VF-9/entrega", delivery, 404, notFound},
                  {"POST", api + "/VF-1/entrega", delivery, 200, {{"success", true}, {"data", "EN-1"}}},
                  {"GET",
                   api + "/VF-1/entrega/P1",
                   {},
                   200,
                   {{"success", true},
                    {"data", {{"id", "EN-1"}, {"sequencia", 1}, {"pontoReferenciaId", "P1"}, {"pedidos", {7}}}}}},
                  {"GET", api + "/VF-77/entrega/P1", {}, 404, nullptr},
                  {"GET", api + "/VF-1/entrega/P2", {}, 404, nullptr},
                  {"POST", api + "/VF-77/entrega/EN-1/notafiscal", invoice, 404, nullptr},
                  {"POST", api + "/VF-1/entrega/EN-1/notafiscal", invoice, 200, {{"success", true}, {"data", "NF-1"}}},
                  {"POST", api + "/VF-77/entrega/EN-1/notafiscal/NF-1/item", item, 404, nullptr},
                  {"POST",
                   api + "/VF-1/entrega/EN-1/notafiscal/NF-1/item",
                   item,
                   200,
                   {{"success", true}, {"data", "IN-1"}}},
                  {"PUT", api + "/VF-1/cancelar", R"({"motivoId":3,"observacao":"x"})", 400, nullptr},
                  {"PUT", api + "/VF-1/cancelar", R"({"motivoId":"3"})", 400, nullptr},
                  {"PUT",
                   api + "/VF-1/cancelar",
                   R"({"motivoId":3})",
                   200,
                   {{"success", true}, {"data", "Viagem VF-1 cancelada"}}},
                  {"GET",
                   api + "/identificador/7002",
                   {},
                   200,
                   {{"success", true}, {"data", {{"id", "VF-1"}, {"situacao", "Cancelada"}}}}},
                  {"GET", api + "/VF-1/entrega/P1", {}, 404, nullptr},
                  {"POST", api + "/VF-1/entrega", delivery, 404, notFound},
                  {"POST", api + "/VF-1/entrega/EN-1/notafiscal", invoice, 404, nullptr},
                  {"PUT", api + "/VF-1/cancelar", R"({"motivoId":3})", 404, notFound},
                  {"GET", api + "/identificador/7001", {}, 200, {{"success", true}, {"data", {{"id", "VF-77"}}}}}});
    }

    void tripServicesRefuseStrangers_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("spoiled"); // what of the sign-in is wrong
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray badLogin = R"({"error":"Usuário ou senha inválidos"})";
        const QByteArray otherApplication = R"({"error":"Aplicação não autorizada"})";
        const QByteArray denied = R"({"message":"Authorization has been denied for this request."})";
        QTest::newRow("search, wrong password") << QByteArray("GET") << "/trafegus/api/veiculo/ABC1D23"
                                                << "password" << 401 << badLogin;
        QTest::newRow("registration, no login") << QByteArray("POST") << "/trafegus/api/motorista"
                                                << "login" << 401 << badLogin;
        QTest::newRow("trip, other user") << QByteArray("POST") << "/trafegus/api/viagem"
                                          << "user" << 401 << badLogin;
        QTest::newRow("search, other application") << QByteArray("GET") << "/trafegus/api/transportador/11222333000181"
                                                   << "application" << 403 << otherApplication;
        QTest::newRow("status change, no application code") << QByteArray("PUT") << "/trafegus/api/viagem/5001"
                                                            << "no application" << 403 << otherApplication;
        QTest::newRow("invoiced trip search, other token")
            << QByteArray("GET") << "/ravex/api/viagemfaturada/identificador/7001"
            << "token" << 401 << denied;
        QTest::newRow("delivery, no token") << QByteArray("POST") << "/ravex/api/viagemfaturada/VF-77/entrega"
                                            << "no token" << 401 << denied;
        QTest::newRow("cancellation, other token") << QByteArray("PUT") << "/ravex/api/viagemfaturada/VF-77/cancelar"
                                                   << "token" << 401 << denied;
    }

    void tripServicesRefuseStrangers()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, spoiled);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);

        HttpRequest request = tripRequest(*m_sim, method, path, R"({"motivoId":3})");
        if (spoiled == QLatin1String("password"))
            request.password += QLatin1Char('x');
        else if (spoiled == QLatin1String("user"))
            request.user = QStringLiteral("outro");
        else if (spoiled == QLatin1String("login"))
            request.user.clear();
        else if (spoiled == QLatin1String("application"))
            request.headers = {{"X-App-Trafegus", "124"}};
        else if (spoiled == QLatin1String("no application"))
            request.headers.clear();
        else if (spoiled == QLatin1String("token"))
            request.bearerToken = QStringLiteral("outro-token");
        else
            request.bearerToken.clear();
        const HttpResponse response = m_transport.send(request);
        QCOMPARE(response.status, status);
        QCOMPARE(answerOf(response), Json::parse(answer.toStdString()));
    }

    // Each failure key stands for its own request, and with "times" it gives way.
    void tripFailuresAnswerInstead_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("fails");

        const QString t = QStringLiteral("/trafegus/api/");
        const QString r = QStringLiteral("/ravex/api/viagemfaturada");
        const QByteArray vehicle = R"({"veiculo":[{"placa":"AAA1111","tipo_veiculo":"T"}]})";
        const QByteArray delivery = R"({"sequencia":1,"pontoReferenciaId":"P1"})";
        const QByteArray invoice = R"({"numero":"10","serie":"1"})";
        QTest::newRow("busca-veiculo") << "busca-veiculo" << QByteArray("GET") << t + "veiculo/ABC1D23" << QByteArray()
                                       << true;
        QTest::newRow("busca-motorista") << "busca-motorista" << QByteArray("GET") << t + "motorista/12345678909"
                                         << QByteArray() << true;
        QTest::newRow("busca-ajudante") << "busca-ajudante" << QByteArray("GET") << t + "ajudante/98765432100"
                                        << QByteArray() << true;
        QTest::newRow("busca-transportador")
            << "busca-transportador" << QByteArray("GET") << t + "transportador/11222333000181" << QByteArray() << true;
        QTest::newRow("veiculo") << "veiculo" << QByteArray("POST") << t + "veiculo" << vehicle << true;
        QTest::newRow("motorista") << "motorista" << QByteArray("POST") << t + "motorista"
                                   << QByteArray(R"({"motorista":[{"cpf_motorista":"52998224725","nome":"Ana"}]})")
                                   << true;
        QTest::newRow("ajudante") << "ajudante" << QByteArray("POST") << t + "ajudante"
                                  << QByteArray(R"({"ajudante":[{"cpf_ajudante":"11144477735","nome":"Bia"}]})")
                                  << true;
        QTest::newRow("transportador")
            << "transportador" << QByteArray("POST") << t + "transportador"
            << QByteArray(R"({"transportador":[{"documento_transportador":"45997418000153","tipo_pessoa":"J",
                             "nome":"X","razao_social":"X LTDA"}]})")
            << true;
        QTest::newRow("search failure spares the registration")
            << "busca-veiculo" << QByteArray("POST") << t + "veiculo" << vehicle << false;
        QTest::newRow("viagem") << "viagem" << QByteArray("POST") << t + "viagem" << text(trafegusTrip("F-1")) << true;
        QTest::newRow("efetivar") << "efetivar" << QByteArray("PUT") << t + "viagem/5001" << tripStatus(1) << true;
        QTest::newRow("cancelar") << "cancelar" << QByteArray("PUT") << t + "viagem/5001" << tripStatus(2) << true;
        QTest::newRow("efetivar spares a cancellation")
            << "efetivar" << QByteArray("PUT") << t + "viagem/5001" << tripStatus(2) << false;
        QTest::newRow("localizar-viagem")
            << "localizar-viagem" << QByteArray("GET") << r + "/identificador/7001" << QByteArray() << true;
        QTest::newRow("viagem-faturada") << "viagem-faturada" << QByteArray("POST") << r << invoicedTrip(7002) << true;
        QTest::newRow("localizar-entrega")
            << "localizar-entrega" << QByteArray("GET") << r + "/VF-77/entrega/P1" << QByteArray() << true;
        QTest::newRow("entrega") << "entrega" << QByteArray("POST") << r + "/VF-77/entrega" << delivery << true;
        QTest::newRow("entrega of that point")
            << "entrega:P1" << QByteArray("POST") << r + "/VF-77/entrega" << delivery << true;
        QTest::newRow("entrega of another point")
            << "entrega:P2" << QByteArray("POST") << r + "/VF-77/entrega" << delivery << false;
        QTest::newRow("nota-fiscal") << "nota-fiscal" << QByteArray("POST") << r + "/VF-77/entrega/EN-1/notafiscal"
                                     << invoice << true;
        QTest::newRow("nota-fiscal of that number")
            << "nota-fiscal:10" << QByteArray("POST") << r + "/VF-77/entrega/EN-1/notafiscal" << invoice << true;
        QTest::newRow("nota-fiscal of another number")
            << "nota-fiscal:11" << QByteArray("POST") << r + "/VF-77/entrega/EN-1/notafiscal" << invoice << false;
        QTest::newRow("nota-fiscal-item")
            << "nota-fiscal-item" << QByteArray("POST") << r + "/VF-77/entrega/EN-1/notafiscal/NF-1/item"
            << QByteArray(R"({"referenciaItem":"1","produtoId":"PD-4"})") << true;
        QTest::newRow("cancelar-viagem") << "cancelar-viagem" << QByteArray("PUT") << r + "/VF-77/cancelar"
                                         << QByteArray(R"({"motivoId":3})") << true;
    }

    void tripFailuresAnswerInstead()
    {
        QFETCH(QString, failure);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, fails);

        Json root = tripServices();
        const std::string service = path.startsWith(QLatin1String("/trafegus/")) ? "trafegus" : "ravex";
        root[service]["failures"][failure.toStdString()] = {{"status", 503}, {"body", "fora do ar"}, {"times", 1}};
        SimRunner sim(root);
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));

        const HttpResponse first = m_transport.send(tripRequest(sim, method, path, body));
        QCOMPARE(first.status == 503 && first.body == "fora do ar", fails);
        const HttpResponse second = m_transport.send(tripRequest(sim, method, path, body));
        QVERIFY2(second.status != 503 && second.status != 0, second.body.constData());
    }

    void listensOnTheGivenPorts_data()
    {
        QTest::addColumn<bool>("tls");

        QTest::newRow("http") << false;
        QTest::newRow("http and https") << true;
    }

    void listensOnTheGivenPorts()
    {
        QFETCH(bool, tls);
        QTcpServer probe;
        QTcpServer tlsProbe;
        QVERIFY(probe.listen(QHostAddress::LocalHost) && tlsProbe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        const quint16 tlsPort = tlsProbe.serverPort();
        probe.close();
        tlsProbe.close();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("s.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
        file.close();

        QStringList arguments = {
            QStringLiteral("--port"), QString::number(port), QStringLiteral("--scenario"), file.fileName()};
        if (tls)
            arguments << QStringLiteral("--tls-port") << QString::number(tlsPort) << QStringLiteral("--tls-cert")
                      << tlsFixture("server.pem") << QStringLiteral("--tls-key") << tlsFixture("server-key.pem");
        QProcess sim;
        sim.start(QStringLiteral(ROUTING_BINARY_DIR "/bin/routing-sim"), arguments);
        QVERIFY(sim.waitForStarted());
        QByteArray expected = QStringLiteral("routing-sim listening on 127.0.0.1:%1\n").arg(port).toUtf8();
        if (tls)
            expected += QStringLiteral("routing-sim listening for https on 127.0.0.1:%1\n").arg(tlsPort).toUtf8();
        while (sim.bytesAvailable() < expected.size() && sim.waitForReadyRead(10000)) {
        }
        QCOMPARE(sim.readAllStandardOutput(), expected);
        // Without a manager in the scenario its paths are not there.
        QCOMPARE(
            m_transport.get(QUrl(QStringLiteral("http://127.0.0.1:%1/ManagerAPIWeb/nfe/conscad").arg(port))).status,
            404);
        if (tls) {
            const QUrl url(QStringLiteral("https://127.0.0.1:%1/ManagerAPIWeb/nfe/conscad").arg(tlsPort));
            QCOMPARE(fetch(m_manager, trustingTestCa(url)).status, 404);
        }
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 0);
    }

    void aPortInUseIsRefused()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("s.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
        file.close();
        QProcess second;
        second.start(
            QStringLiteral(ROUTING_BINARY_DIR "/bin/routing-sim"),
            {QStringLiteral("--port"), QString::number(m_sim->port()), QStringLiteral("--scenario"), file.fileName()});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 1);
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("cannot listen on 127.0.0.1:%1").arg(m_sim->port())), qPrintable(said));
        // Every request still reaches the first simulator.
        const int before = int(m_sim->requests().size());
        m_transport.get(m_sim->url(QStringLiteral("/ManagerAPIWeb/nfe/conscad")));
        QCOMPARE(int(m_sim->requests().size()), before + 1);
    }

    void badUsageExitsWithStatus2_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");

        QTest::newRow("nothing") << QStringList() << "--scenario is required";
        QTest::newRow("no scenario") << QStringList({"--port", "0"}) << "--scenario is required";
        QTest::newRow("value missing") << QStringList({"--scenario"}) << "--scenario needs a value";
        QTest::newRow("unknown option") << QStringList({"--scenario", "x.json", "--verbose"})
                                        << "unknown argument: --verbose";
        QTest::newRow("port not a number")
            << QStringList({"--scenario", "x.json", "--port", "8o"}) << "--port must be a number from 0 to 65535";
        QTest::newRow("port too large") << QStringList({"--scenario", "x.json", "--port", "70000"})
                                        << "--port must be a number from 0 to 65535";
        QTest::newRow("certificate without its key")
            << QStringList({"--scenario", "x.json", "--tls-cert", "c.pem"}) << "--tls-cert and --tls-key go together";
        QTest::newRow("key without its certificate")
            << QStringList({"--tls-key", "k.pem", "--scenario", "x.json"}) << "--tls-cert and --tls-key go together";
        QTest::newRow("https port without certificate")
            << QStringList({"--scenario", "x.json", "--tls-port", "0"}) << "--tls-port needs --tls-cert and --tls-key";
        QTest::newRow("https port not a number")
            << QStringList({"--scenario", "x.json", "--tls-cert", "c", "--tls-key", "k", "--tls-port", "-1"})
            << "--tls-port must be a number from 0 to 65535";
    }

    void badUsageExitsWithStatus2()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);

        QProcess sim;
        sim.start(QStringLiteral(ROUTING_BINARY_DIR "/bin/routing-sim"), arguments);
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 2);
        const QString error = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(error.contains(message) && error.contains(QStringLiteral("usage: routing-sim")), qPrintable(error));
        QVERIFY(sim.readAllStandardOutput().isEmpty());
    }

    void faultyScenarioIsRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");

        QTest::newRow("not JSON") << QByteArray("{ \"conscad\": [ }") << "parse error";
        QTest::newRow("misspelt key") << QByteArray(R"({"conscad": [{"cnpj": "1", "delayMS": 10}]})")
                                      << "conscad[0]: unknown key \"delayMS\"";
        QTest::newRow("entry without CNPJ")
            << QByteArray(R"({"conscad": [{"uf": "SP"}]})") << "conscad[0].cnpj is missing";
        QTest::newRow("registration field not text")
            << QByteArray(R"({"conscad": [{"cnpj": "1", "registrations": [{"cSit": 1}]}]})")
            << "conscad[0].registrations[0].cSit must be a string";
        QTest::newRow("manager incomplete")
            << QByteArray(R"({"manager": {"user": "u"}})") << "manager.password is missing";
        QTest::newRow("Visilog answer of two kinds")
            << QByteArray(R"({"visilog": {"namespace": "n", "usuario": "u", "senha": "s",
                              "default": {"routes": [], "fault": "f"}}})")
            << "visilog.default: give one of";
        QTest::newRow("Trafegus without its application code")
            << QByteArray(R"({"trafegus": {"usuario": "u", "senha": "s"}})") << "trafegus.appCode is missing";
        QTest::newRow("Trafegus code not text")
            << QByteArray(R"({"trafegus": {"usuario": "u", "senha": "s", "appCode": "1", "drivers": {"123": 45}}})")
            << "trafegus.drivers.123 must be a string";
        QTest::newRow("Ravex invoiced trips not a table")
            << QByteArray(R"({"ravex": {"username": "u", "password": "p", "token": "t", "invoicedTrips": []}})")
            << "ravex.invoicedTrips must be an object";
        const auto failing = [](const char* failure) -> QByteArray {
            return QByteArray(
                       R"({"ravex": {"username": "u", "password": "p", "token": "t", "failures": {"produto": )") +
                   failure + "}}}";
        };
        const QString produto = QStringLiteral("ravex.failures.produto");
        QTest::newRow("arrays 0 deep") << failing(R"({"deepArrays": 0})")
                                       << produto + ".deepArrays must be a whole number from 1 to 5000000";
        QTest::newRow("arrays too deep") << failing(R"({"deepArrays": 5000001})")
                                         << produto + ".deepArrays must be a whole number from 1 to 5000000";
        QTest::newRow("object depth as text")
            << failing(R"({"deepObjects": "9"})") << produto + ".deepObjects must be a whole number from 1 to 5000000";
        QTest::newRow("huge answer below its frame")
            << failing(R"({"hugeBytes": 25})")
            << produto + ".hugeBytes must be a whole number from 26 to 1099511627776";
        QTest::newRow("drip of a fraction")
            << failing(R"({"dripMs": 1.5})") << produto + ".dripMs must be a whole number from 1 to 60000";
        QTest::newRow("drip backwards") << failing(R"({"dripMs": -5})")
                                        << produto + ".dripMs must be a whole number from 1 to 60000";
        QTest::newRow("redirect not text") << failing(R"({"redirect": 5})") << produto + ".redirect must be a string";
        QTest::newRow("redirect nowhere") << failing(R"({"redirect": ""})") << produto + ".redirect must be a URL";
        QTest::newRow("redirect of a success") << failing(R"({"redirect": "/x", "status": 200})")
                                               << produto + ".status must be from 300 to 399 with \"redirect\"";
        QTest::newRow("two bodies") << failing(R"({"deepArrays": 3, "body": "x"})") << produto + ": give only one of";
        QTest::newRow("huge and deep") << failing(R"({"hugeBytes": 100, "deepObjects": 3})")
                                       << produto + ": give only one of";
        QTest::newRow("drip of a huge body")
            << failing(R"({"dripMs": 5, "hugeBytes": 100})") << produto + ".dripMs goes with neither";
        QTest::newRow("dropped connection that misbehaves")
            << failing(R"({"status": 0, "deepArrays": 3})") << produto + ".status 0 drops the connection";
        QTest::newRow("plain failure without status")
            << failing(R"({"body": "x"})") << produto + ".status must be an HTTP status";
        QTest::newRow("misbehaviour misspelt")
            << failing(R"({"deepArray": 3})") << produto + ": unknown key \"deepArray\"";
        QTest::newRow("PathFind token failure")
            << QByteArray(R"({"pathfind": {"operationCode": "o", "userCode": "c", "uuid": "i", "token": "t",
                              "failures": {"auth": {"hugeBytes": true}}}})")
            << "pathfind.failures.auth.hugeBytes must be a whole number";
        QTest::newRow("Visilog period misspelt")
            << QByteArray(R"({"visilog": {"namespace": "n", "usuario": "u", "senha": "s",
                              "periods": [{"dateI": "01/12/2023", "datef": "02/12/2023"}]}})")
            << "visilog.periods[0]: unknown key \"datef\"";
    }

    void faultyScenarioIsRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);

        SimRunner sim(text);
        QVERIFY(!sim.isRunning());
        QVERIFY2(sim.errorString().contains(message), qPrintable(sim.errorString()));
        QCOMPARE(sim.stop(), 1);
    }

    // What an .asmx service refuses before it reads the call: the content type, the action, the envelope.
    void visilogRefusesWhatTheServiceWould_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");

        const QByteArray action = "\"http://v.test/getRotasPer\"";
        const QByteArray call =
            R"(<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><getRotasPer xmlns="http://v.test/"><SeacAut>[{"AUT_CONTA":212,"AUT_LOCAL":"001","AUT_SENHA":"s","AUT_USUARIO":"u"}]</SeacAut><dateI>01/12/2023</dateI><dateF>01/12/2023</dateF></getRotasPer></s:Body></s:Envelope>)";
        QTest::newRow("accepted") << QByteArray("text/xml; charset=utf-8") << action << call << 200
                                  << QByteArray("<getRotasPerResult>[]</getRotasPerResult>");
        QTest::newRow("JSON body") << QByteArray("application/json") << action << call << 415
                                   << QByteArray("Unsupported Media Type");
        QTest::newRow("unknown action") << QByteArray("text/xml") << QByteArray("\"http://v.test/getTudo\"") << call
                                        << 500
                                        << QByteArray("Server did not recognize the value of HTTP Header SOAPAction");
        QTest::newRow("malformed envelope")
            << QByteArray("text/xml") << action << QByteArray(call).replace("</s:Body>", "") << 500
            << QByteArray("Server was unable to read request.");
        QTest::newRow("operation of another namespace")
            << QByteArray("text/xml") << action << QByteArray(call).replace("xmlns=\"http://v.test/\"", "xmlns=\"x\"")
            << 500 << QByteArray("Server did not recognize the value of the request element");
        QTest::newRow("another account") << QByteArray("text/xml") << action
                                         << QByteArray(call).replace("\"s\",", "\"t\",") << 500
                                         << QByteArray("Falha na autentica");
    }

    void visilogRefusesWhatTheServiceWould()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        SimRunner sim(Json{{"visilog", {{"namespace", "http://v.test/"}, {"usuario", "u"}, {"senha", "s"}}}});
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        HttpRequest request;
        request.method = "POST";
        request.url = sim.url(QStringLiteral("/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx"));
        request.contentType = contentType;
        request.headers << std::pair{QByteArray("SOAPAction"), action};
        request.body = body;
        const HttpResponse response = m_transport.send(request);
        QCOMPARE(response.status, status);
        QVERIFY2(response.body.contains(answer), response.body.constData());
    }

    void stopSignalEndsPendingDelays()
    {
        SimRunner sim(scenario());
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, sim.port());
        QVERIFY(client.waitForConnected(5000));
        client.write("GET /sim/slow?ms=60000 HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(client.waitForBytesWritten(5000));
        QTest::qWait(300); // the request is in the handler's wait by now

        // A wait that ignored the signal would outlast stop()'s patience and end in a kill (-1).
        QCOMPARE(sim.stop(), 0);
    }

    // Each misbehaviour of a failure, on Ravex's token request, a registration and PathFind's token request;
    // "times" then lets the service answer as usual.
    void failuresMisbehave_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QByteArray>("failure");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("location");

        QTest::newRow("deep arrays") << "produto" << QByteArray(R"({"deepArrays": 500000, "times": 1})") << 200
                                     << deepArrays(500000) << QByteArray();
        QTest::newRow("deep objects") << "auth" << QByteArray(R"({"deepObjects": 200000, "times": 1})") << 200
                                      << deepObjects(200000) << QByteArray();
        QTest::newRow("deep objects with a status")
            << "token" << QByteArray(R"({"deepObjects": 3, "status": 500, "times": 1})") << 500
            << QByteArray(R"({"success":true,"data":{"a":{"a":{"a":1}}}})") << QByteArray();
        QTest::newRow("NUL byte in the body")
            << "token" << QByteArray(R"({"status": 400, "body": "abc\u0000def", "times": 1})") << 400
            << QByteArray("abc\0def", 7) << QByteArray();
        QTest::newRow("redirect") << "pedido"
                                  << QByteArray("{\"redirect\": \"https://elsewhere.test/steal?x=1\", \"times\": 1}")
                                  << 307 << QByteArray() << QByteArray("https://elsewhere.test/steal?x=1");
        QTest::newRow("redirect with its status")
            << "auth" << QByteArray(R"({"redirect": "/elsewhere", "status": 301, "times": 1})") << 301 << QByteArray()
            << QByteArray("/elsewhere");
    }

    void failuresMisbehave()
    {
        QFETCH(QString, resource);
        QFETCH(QByteArray, failure);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, location);
        SimRunner sim(misbehaving(resource, Json::parse(failure.toStdString())));
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));

        const Fetched first = callService(m_manager, sim, resource);
        QCOMPARE(first.status, status);
        QCOMPARE(first.body.size(), body.size());
        QVERIFY(first.body == body);
        QCOMPARE(first.location, location);
        const Fetched second = callService(m_manager, sim, resource);
        QCOMPARE(second.status, 200);
    }

    // A huge answer announces its length and streams; the simulator never holds it whole.
    void hugeAnswersStream_data()
    {
        QTest::addColumn<QString>("path"); // empty: a Ravex registration failing with "hugeBytes"
        QTest::addColumn<qint64>("bytes");

        QTest::newRow("failure") << QString() << qint64(5000000);
        QTest::newRow("generic endpoint") << QStringLiteral("/sim/huge?bytes=5000000") << qint64(5000000);
        QTest::newRow("failure of 400 MB") << QString() << qint64(400000000);
    }

    void hugeAnswersStream()
    {
        QFETCH(QString, path);
        QFETCH(qint64, bytes);
        SimRunner sim(misbehaving(QStringLiteral("produto"), {{"hugeBytes", bytes}}));
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));

        const bool keep = bytes <= 5000000;
        const Fetched fetched = path.isEmpty() ? callService(m_manager, sim, QStringLiteral("produto"), keep)
                                               : fetch(m_manager, QNetworkRequest(sim.url(path)), "GET", {}, keep);
        QCOMPARE(fetched.status, 200);
        QCOMPARE(fetched.announcedLength, bytes);
        QVERIFY2(fetched.firstPiece < bytes, "the answer came whole");
        QCOMPARE(fetched.received, bytes);
        if (keep)
            QVERIFY(fetched.body == streamedSuccess(bytes));
        const qint64 peak = peakMemoryKb(sim.processId());
        QVERIFY2(peak > 0 && peak < 100 * 1024, qPrintable(QString::number(peak)));
    }

    void drippedAnswersComeByteByByte_data()
    {
        QTest::addColumn<QString>("path");       // empty: a Ravex registration failing with this failure
        QTest::addColumn<QByteArray>("failure"); // its whole entry
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<QByteArray>("body");

        QTest::newRow("failure's body") << QString() << QByteArray(R"({"dripMs": 100, "body": "[1,2]"})") << 100
                                        << QByteArray("[1,2]");
        QTest::newRow("default body with a status") << QString() << QByteArray(R"({"dripMs": 40, "status": 503})") << 40
                                                    << QByteArray(R"({"success":true,"data":"1"})");
        QTest::newRow("deep body") << QString() << QByteArray(R"({"dripMs": 30, "deepArrays": 4})") << 30
                                   << QByteArray(R"({"success":true,"data":[[[[]]]]})");
        QTest::newRow("generic endpoint")
            << QStringLiteral("/sim/drip?ms=100&bytes=6") << QByteArray() << 100 << QByteArray("xxxxxx");
    }

    void drippedAnswersComeByteByByte()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, failure);
        QFETCH(int, intervalMs);
        QFETCH(QByteArray, body);
        SimRunner sim(path.isEmpty() ? misbehaving(QStringLiteral("produto"), Json::parse(failure.toStdString()))
                                     : Json::object());
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));

        const Fetched fetched = path.isEmpty() ? callService(m_manager, sim, QStringLiteral("produto"))
                                               : fetch(m_manager, QNetworkRequest(sim.url(path)));
        QCOMPARE(fetched.body, body);
        QVERIFY2(fetched.arrivals.size() >= body.size() / 2, qPrintable(QString::number(fetched.arrivals.size())));
        const qint64 spread = fetched.arrivals.last() - fetched.arrivals.first();
        QVERIFY2(spread >= (body.size() - 1) * intervalMs * 8 / 10, qPrintable(QString::number(spread)));
    }

    // A drip whose client went away ends, and its thread serves others: with every one of the simulator's
    // threads once held by a drip of hours, a new request is still answered.
    void aClientThatGoesAwayEndsTheDrip()
    {
        SimRunner sim(Json::object());
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        for (int i = 0; i < 16; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, sim.port());
            QVERIFY(clients.back()->waitForConnected(5000));
            clients.back()->write("GET /sim/drip?ms=20&bytes=1000000 HTTP/1.1\r\nHost: x\r\n\r\n");
        }
        for (const auto& client : clients)
            QVERIFY(client->waitForReadyRead(5000));
        clients.clear();

        QNetworkRequest request(sim.url(QStringLiteral("/sim/echo")));
        request.setTransferTimeout(5000);
        const Fetched fetched = fetch(m_manager, request);
        QCOMPARE(fetched.status, 200);
    }

    void genericBadAnswers_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // exact, for status 200

        QTest::newRow("deep arrays") << "/sim/deep?depth=4" << 200 << QByteArray(R"({"success":true,"data":[[[[]]]]})");
        QTest::newRow("deep objects") << "/sim/deep?depth=2&kind=object" << 200
                                      << QByteArray(R"({"success":true,"data":{"a":{"a":1}}})");
        QTest::newRow("very deep arrays") << "/sim/deep?depth=500000&kind=array" << 200 << deepArrays(500000);
        QTest::newRow("NUL raw and escaped")
            << "/sim/nul" << 200 << QByteArray("{\"raw\":\"a\0b\",\"escaped\":\"a\\u0000b\"}", 34);
        QTest::newRow("depth 0") << "/sim/deep?depth=0" << 400 << QByteArray();
        QTest::newRow("unknown kind") << "/sim/deep?depth=2&kind=set" << 400 << QByteArray();
        QTest::newRow("huge below its frame") << "/sim/huge?bytes=25" << 400 << QByteArray();
        QTest::newRow("drip without interval") << "/sim/drip?bytes=3" << 400 << QByteArray();
        QTest::newRow("drip of nothing") << "/sim/drip?ms=5&bytes=0" << 400 << QByteArray();
    }

    void genericBadAnswers()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);

        const Fetched fetched = fetch(m_manager, QNetworkRequest(m_sim->url(path)));
        QCOMPARE(fetched.status, status);
        if (status == 200) {
            QCOMPARE(fetched.body.size(), body.size());
            QVERIFY(fetched.body == body);
        }
    }

    void httpsNeedsTheTestAuthority_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("trusted");

        QTest::newRow("address, authority trusted") << "127.0.0.1" << true;
        QTest::newRow("localhost, authority trusted") << "localhost" << true;
        QTest::newRow("authority not trusted") << "127.0.0.1" << false;
    }

    void httpsNeedsTheTestAuthority()
    {
        QFETCH(QString, host);
        QFETCH(bool, trusted);
        SimRunner sim(Json::object(), SimRunner::Options{.tls = true});
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        QVERIFY(sim.tlsPort() > 0 && sim.tlsPort() != sim.port());

        QUrl url = sim.tlsUrl(QStringLiteral("/sim/echo/seguro"));
        url.setHost(host);
        const Fetched fetched = fetch(m_manager, trusted ? trustingTestCa(url) : QNetworkRequest(url));
        if (!trusted) {
            QCOMPARE(fetched.error, QNetworkReply::SslHandshakeFailedError);
            QCOMPARE(fetched.status, 0);
            return;
        }
        QCOMPARE(fetched.status, 200);
        QCOMPARE(Json::parse(fetched.body.toStdString()).at("path"), "/sim/echo/seguro");
    }

    // Both servers run the same handlers: what one registers, the other finds, and both are in the log.
    void httpAndHttpsShareTheServices()
    {
        SimRunner sim(tripServices(), SimRunner::Options{.tls = true});
        QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
        const auto signedIn = [](QNetworkRequest request) {
            request.setRawHeader("Authorization", "Basic " + QByteArray("trafegus.teste:T#s3nha").toBase64());
            request.setRawHeader("X-App-Trafegus", "123");
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
            return request;
        };
        const Fetched registered = fetch(m_manager,
                                         signedIn(QNetworkRequest(sim.url(QStringLiteral("/trafegus/api/veiculo")))),
                                         "POST",
                                         R"({"veiculo":[{"placa":"QRS4E56","tipo_veiculo":"TRUCK"}]})");
        QCOMPARE(registered.status, 200);
        const Fetched found =
            fetch(m_manager, signedIn(trustingTestCa(sim.tlsUrl(QStringLiteral("/trafegus/api/veiculo/QRS4E56")))));
        QCOMPARE(found.status, 200);
        QCOMPARE(Json::parse(found.body.toStdString()), Json({{"codigo", "TV-1"}}));
        QCOMPARE(sim.requests().size(), 2);
        QCOMPARE(sim.requests().at(1).at("status"), 200);
    }

    void tlsFilesThatCannotServeAreRefused_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("key");

        QTest::newRow("no such certificate") << tlsFixture("absent.pem") << tlsFixture("server-key.pem");
        QTest::newRow("key of another certificate") << tlsFixture("test-ca.pem") << tlsFixture("server-key.pem");
        QTest::newRow("certificate for a key") << tlsFixture("server.pem") << tlsFixture("server.pem");
    }

    void tlsFilesThatCannotServeAreRefused()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, key);
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("s.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
        file.close();

        QProcess sim;
        sim.start(SimRunner::defaultProgram(),
                  {QStringLiteral("--scenario"),
                   file.fileName(),
                   QStringLiteral("--tls-cert"),
                   certificate,
                   QStringLiteral("--tls-key"),
                   key});
        QVERIFY(sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), 1);
        const QString said = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("cannot serve https with the certificate ") + certificate),
                 qPrintable(said));
        QVERIFY(sim.readAllStandardOutput().isEmpty());
    }

private:
    std::unique_ptr<SimRunner> m_sim;
    HttpTransport m_transport;
    QNetworkAccessManager m_manager;
};

QTEST_GUILESS_MAIN(TestRoutingSim)
#include "tst_routing_sim.moc"
