// routing-sim as a program: the manager's registration query (answers built from the scenario, verbatim
// answers, error reports, delays, dropped connections, the checks a real server makes), the request log
// and its secrets, the command line and the stop signal.

#include "net/http_transport.h"
#include "support/sim_runner.h"

#include <QElapsedTimer>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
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

std::string queryValue(const Json& logLine, const std::string& name)
{
    for (const Json& item : logLine.at("query")) {
        if (item.at(0) == name)
            return item.at(1).get<std::string>();
    }
    return {};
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

    void listensOnTheGivenPort()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("s.json")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
        file.close();

        QProcess sim;
        sim.start(QStringLiteral(ROUTING_BINARY_DIR "/bin/routing-sim"),
                  {QStringLiteral("--port"), QString::number(port), QStringLiteral("--scenario"), file.fileName()});
        QVERIFY(sim.waitForStarted());
        while (!sim.canReadLine() && sim.waitForReadyRead(10000)) {
        }
        QCOMPARE(sim.readLine(), QStringLiteral("routing-sim listening on 127.0.0.1:%1\n").arg(port).toUtf8());
        // Without a manager in the scenario its paths are not there.
        QCOMPARE(
            m_transport.get(QUrl(QStringLiteral("http://127.0.0.1:%1/ManagerAPIWeb/nfe/conscad").arg(port))).status,
            404);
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

private:
    std::unique_ptr<SimRunner> m_sim;
    HttpTransport m_transport;
};

QTEST_GUILESS_MAIN(TestRoutingSim)
#include "tst_routing_sim.moc"
