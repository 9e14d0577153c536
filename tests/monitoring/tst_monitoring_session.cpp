// What every monitoring dispatch runs first, against the stand-in and routing-sim: the parameter and
// trip-status checks, and the authentication of each service (token requested, stored, reused, renewed,
// refused; HTTP Basic for Trafegus), with no secret in a log row, a progress line or the simulator's log.

#include "monitoring/core/monitoring_session.h"
#include "monitoring_support.h"
#include "net/http_transport.h"
#include "shell/core/database.h"
#include "support/scoped_settings.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using routing::test::ScopedSettings;
using routing::test::SimRunner;
using routing::test::TestDatabase;
using Json = nlohmann::ordered_json;

namespace {

const char* const ravexPassword = "R4v3x#pw";
const char* const ravexToken = "RAVEX-TOKEN-8f31";
const char* const pathFindUuid = "9d1c-uuid-secret";
const char* const pathFindToken = "PF-TOKEN-77aa";

// Joins one service, chosen by the code, to a test database, a simulator and a recorded pane.
// Members are destroyed in reverse order, so the session, declared last, goes before the database,
// transport, pane and clock it was built on; keep it last. The clock lambda captures this, so a
// Fixture must stay where it was built.
struct Fixture {
    TestDatabase testDb;
    Database db;
    HttpTransport transport;
    routing::test::RecordedPane pane;
    // The session reads the time through a lambda, so a test ages a token by changing this field,
    // without waiting.
    QDateTime now{QDate(2026, 12, 15), QTime(9, 0)};
    // The token is a fixed value, so a renewed one looks the same as the old one. Renewal shows in
    // the number of requests, which tokenRequests counts.
    SimRunner sim{
        Json{{"ravex", {{"username", "ravex.api"}, {"password", ravexPassword}, {"token", ravexToken}}},
             {"pathfind",
              {{"operationCode", "OP-9"}, {"userCode", "pf.user"}, {"uuid", pathFindUuid}, {"token", pathFindToken}}}}};
    std::unique_ptr<routing::test::RavexLoginSettings> login;
    std::unique_ptr<MonitoringSession> session;

    // The password is the one the session will present; the simulator keeps expecting
    // ravexPassword. Passing another one is how refusedToken provokes a refusal.
    explicit Fixture(const QString& code, const QString& password = QString::fromLatin1(ravexPassword))
    {
        // Both objects work on one connection, so rows written through testDb are seen through db
        // at once.
        db.attach(testDb.connection());
        // Row 1 of integracao_api below holds a different user and password. The Ravex login is
        // taken from these settings and not from that row: the wrong password given here is enough
        // to have the token refused.
        login = std::make_unique<routing::test::RavexLoginSettings>(QStringLiteral("ravex.api"), password);
        // The ids 1, 2 and 3 are what the parameter row and the tests refer to. For PathFind,
        // dominio, usuario and senha repeat the operation code, user code and uuid given to the
        // simulator, and all three must stay equal to them.
        testDb.exec(
            QStringLiteral(
                "INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'Matriz');"
                "INSERT INTO valto_mat.integracao_api (id_integracao_api, nome, dominio, usuario, senha) VALUES "
                "  (1, 'Ravex', NULL, 'console.user', 'console.pw'), (2, 'Trafegus', NULL, 'trf.user', 'trf.pw'), "
                "  (3, 'PathFind', 'OP-9', 'pf.user', '") +
            QString::fromLatin1(pathFindUuid) + QStringLiteral("');"));
        // The addresses are bound because the simulator's base address is known only once it runs.
        // QString(...) turns each sum into a real string before it becomes a bound value, even
        // where + yields a string builder expression.
        db.run(QStringLiteral("INSERT INTO valto_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, "
                              "nome_recurso, stored_procedure) VALUES (10, 1, 'Authenticate', :r), (20, 2, "
                              "'Authenticate', :t), (30, 3, 'Authenticate', :p)"),
               {{QStringLiteral("r"), QString(sim.baseUrl() + QStringLiteral("/ravex/api/token"))},
                {QStringLiteral("t"), QString(sim.baseUrl() + QStringLiteral("/trafegus"))},
                {QStringLiteral("p"), QString(sim.baseUrl() + QStringLiteral("/pathfind/api/auth"))}});
        // All three API ids are filled, so layout_integracao alone decides the service: X gives
        // Ravex with API 1, P PathFind with 3, T Trafegus with 2. A check for a missing parameter
        // has to clear it first.
        db.run(QStringLiteral("INSERT INTO valto_ven.parametros (codigo_empresa, layout_integracao, id_api_ravex, "
                              "id_api_carga_trafegus, id_api_carga_pathfind, codigo_pgr_padrao) "
                              "VALUES (1, :code, 1, 2, 3, '1204')"),
               {{QStringLiteral("code"), code}});
        session = std::make_unique<MonitoringSession>(db, transport, pane, [this] { return now; });
        // The company is set before FormShow, which leaves vIdApi at the API of that company's
        // service, 1 for X and 2 for T.
        session->vCodigoEmpresa = 1;
        session->FormShow();
    }

    QString value(const QString& sql) { return db.value(sql).toString(); }
    // concat_ws skips NULL columns, separator included, so a row with a NULL column has fewer
    // fields and not an empty one. An expected text with all six fields therefore also proves that
    // none of them is NULL.
    QStringList logRows()
    {
        Rows query = db.run(QStringLiteral("SELECT concat_ws('|', identificador, chave, situacao, json_envio, "
                                           "json_retorno, resolve_integracao) FROM valto_mat.integracao_log "
                                           "ORDER BY id_integracao_log"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }
    // Adds the truth of each comparison as 0 or 1, over the requests since the simulator started.
    // It knows just the Ravex and PathFind token addresses; a call to another address is not
    // counted.
    int tokenRequests() const
    {
        int count = 0;
        for (const Json& request : sim.requests())
            count += request["path"] == "/ravex/api/token" || request["path"] == "/pathfind/api/auth";
        return count;
    }
    // No secret of the services anywhere the module writes or the simulator logs.
    void noSecretShows()
    {
        // The token column of integracao_api is left out on purpose, since the token is stored
        // there to be reused. QVERIFY2 returns from this helper alone: the test is marked as
        // failed, but its remaining lines still run.
        const QStringList secrets{QString::fromLatin1(ravexPassword),
                                  QString::fromLatin1(ravexToken),
                                  QString::fromLatin1(pathFindUuid),
                                  QString::fromLatin1(pathFindToken)};
        const QString written =
            logRows().join(QLatin1Char('\n')) + pane.lines.join(QLatin1Char('\n')) + QString::fromUtf8(sim.logText());
        for (const QString& secret : secrets)
            QVERIFY2(!written.contains(secret), qPrintable(secret));
    }
};

} // namespace

// Qt Test runs the private slots in the order declared and feeds checks from checks_data, matched
// by name. Each test builds its own Fixture, so no token, log row or clock time passes from one to
// the next.
class TestMonitoringSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ravexTokenRequestedStoredAndReused();
    void pathFindTokenWithTheUuidMasked();
    void refusedToken();
    void trafegusUsesBasic();
    void consoleWithoutTheResource();
    void checks_data();
    void checks();
};

// Follows one token over three calls on the fixture's clock: asked at 09:00, reused at 10:59,
// asked again at 11:01.
void TestMonitoringSession::ravexTokenRequestedStoredAndReused()
{
    Fixture f(QStringLiteral("X"));
    // Checked first so that a simulator that did not start is reported with its own error, and not
    // as a failed authentication.
    QVERIFY2(f.sim.isRunning(), qPrintable(f.sim.errorString()));
    QCOMPARE(f.session->vIdApi, 1);
    QVERIFY(f.session->Autenticacao(1, QStringLiteral("Authenticate")));
    QCOMPARE(f.session->accessToken(), QString::fromLatin1(ravexToken));
    QCOMPARE(f.value(QStringLiteral("SELECT token FROM valto_mat.integracao_api WHERE id_integracao_api = 1")),
             QString::fromLatin1(ravexToken));
    // The whole list is compared, so one call must leave exactly one row. The request appears as
    // {} because the form with the login is not logged, and in the answer just the token's value
    // is masked; the type and the lifetime stay readable.
    QCOMPARE(
        f.logRows(),
        QStringList{QStringLiteral("Atualização Token INCLUSÃO|0|Integração Concluida|{}|"
                                   "{\"access_token\":\"********\",\"token_type\":\"bearer\",\"expires_in\":7199}|0")});
    // The stamp is the fixture's 09:00 in day/month/year order, which shows that it comes from the
    // injected clock and not from the machine's.
    QCOMPARE(f.value(QStringLiteral("SELECT ponteiro_integracao FROM valto_mat.integracao_recurso WHERE "
                                    "id_integracao_recurso = 10")),
             QStringLiteral("15/12/2026 09:00:00"));
    // Within 120 minutes of the last logged call the stored token serves; after them a new one is asked.
    f.now = f.now.addSecs(119 * 60);
    // It is 10:59, 119 minutes after the request, so the count stays at 1.
    QVERIFY(f.session->Autenticacao(1, QStringLiteral("Authenticate")));
    QCOMPARE(f.tokenRequests(), 1);
    // Now 11:01, 121 minutes after the request but only 2 after the last use. The second request
    // proves that reusing a token does not extend its life.
    f.now = f.now.addSecs(2 * 60);
    QVERIFY(f.session->Autenticacao(1, QStringLiteral("Authenticate")));
    QCOMPARE(f.tokenRequests(), 2);
    QCOMPARE(f.sim.requests().last()["headers"]["content-type"], "application/x-www-form-urlencoded");
    f.noSecretShows();
    // Requests that follow carry the token as a bearer.
    HttpRequest request;
    // The user must stay empty: a service with a token sends the bearer alone, without Basic
    // credentials beside it.
    f.session->authorize(request);
    QCOMPARE(request.bearerToken, QString::fromLatin1(ravexToken));
    QVERIFY(request.user.isEmpty());
}

// Unlike the Ravex form, PathFind's request is a JSON body and is logged. The operation and user
// codes stay readable there, while the uuid, which serves as the password, is masked like the
// token in the answer.
void TestMonitoringSession::pathFindTokenWithTheUuidMasked()
{
    Fixture f(QStringLiteral("P"));
    QVERIFY(f.session->Autenticacao(3, QStringLiteral("Authenticate")));
    QCOMPARE(f.session->accessToken(), QString::fromLatin1(pathFindToken));
    QCOMPARE(f.logRows(),
             QStringList{QStringLiteral("Atualização Token INCLUSÃO|0|Integração Concluida|"
                                        "{\"operationCode\":\"OP-9\",\"userCode\":\"pf.user\",\"uuid\":\"********\"}|"
                                        "{\"token\":\"********\"}|0")});
    f.noSecretShows();
}

// A refusal writes neither a log row nor a token. It is left in the session's fields (vErro,
// status 400, identifier and a request already reduced to {}) and told in the pane with the body
// of the service's answer.
void TestMonitoringSession::refusedToken()
{
    Fixture f(QStringLiteral("X"), QStringLiteral("errada"));
    QVERIFY(!f.session->Autenticacao(1, QStringLiteral("Authenticate")));
    QVERIFY(f.session->vErro);
    QCOMPARE(f.session->vStatusCode, 400);
    QCOMPARE(f.session->vIdentificador, QStringLiteral("Validação Token Pendente"));
    QCOMPARE(f.session->vJsonEnvio, QStringLiteral("{}"));
    QCOMPARE(f.pane.lines,
             QStringList{QStringLiteral("failure: Erro ao executar {\"error\":\"invalid_grant\",\"error_description\":"
                                        "\"O nome de usuário ou a senha está incorreto.\"}")});
    QVERIFY(f.logRows().isEmpty());
    QVERIFY(
        f.value(QStringLiteral("SELECT token FROM valto_mat.integracao_api WHERE id_integracao_api = 1")).isEmpty());
}

// Trafegus has no token step: Autenticacao succeeds, and authorize then puts the user and password
// of row 2 on the request. The application code comes from the settings and travels in a header of
// its own.
void TestMonitoringSession::trafegusUsesBasic()
{
    Fixture f(QStringLiteral("T"));
    QCOMPARE(f.session->vIdApi, 2);
    const ScopedSettings app({{QStringLiteral("trafegus/app_code"), QStringLiteral("415")}});
    QVERIFY(f.session->Autenticacao(2, QStringLiteral("Authenticate")));
    // Zero says that neither the Ravex nor the PathFind token address was called.
    QCOMPARE(f.tokenRequests(), 0);
    HttpRequest request;
    f.session->authorize(request);
    QCOMPARE(request.user, QStringLiteral("trf.user"));
    QCOMPARE(request.password, QStringLiteral("trf.pw"));
    QVERIFY(request.bearerToken.isEmpty());
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(request.headers, (HttpHeaders{{"X-App-Trafegus", "415"}}));
}

// API 1 has only the resource Authenticate, so asking for Login fails before anything is sent. Two
// lines are expected, the first with the name in lower case and the second with the name as passed
// and the API number. Status 999 stands where an HTTP status would, as there was no answer to take
// one from.
void TestMonitoringSession::consoleWithoutTheResource()
{
    Fixture f(QStringLiteral("X"));
    QVERIFY(!f.session->Autenticacao(1, QStringLiteral("Login")));
    QCOMPARE(f.pane.lines,
             (QStringList{QStringLiteral("failure: Atenção, recurso login não parametrizado no Console de Integração"),
                          QStringLiteral("failure: Atenção, recurso Login não parametrizado na API 1, verifique no "
                                         "console de Integração.")}));
    QCOMPARE(f.session->vIdentificador, QStringLiteral("Recurso Pendente"));
    QCOMPARE(f.session->vStatusCode, 999);
    QCOMPARE(f.tokenRequests(), 0);
}

// Each row is one call of ValidaParametrizacao. The status is the trip's before the call, and its
// meaning depends on the service: 2 is a release under way for PathFind but a sent trip for
// Trafegus. The identifier is empty when a service's check passes; on a refusal it is a fixed text
// or the trip number, 900.
void TestMonitoringSession::checks_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("identificador");

    const QString apiMissing = QStringLiteral("failure: Atenção, API para comunicação com sistema de monitoramento não "
                                              "parametrizada. Verifique nos Parâmetros Comerciais, aba Sistema "
                                              "Monitoramento");
    // The setup is just the assignment; checks puts the UPDATE of valto_ven.parametros in front of
    // it.
    QTest::newRow("Ravex without API") << "X"
                                       << "id_api_ravex = NULL"
                                       << "Envia Pedido" << 0 << false << QStringList{apiMissing}
                                       << "API não encontrada";
    QTest::newRow("Ravex sends") << "X"
                                 << ""
                                 << "Envia Pedido" << 0 << true << QStringList{} << "";
    // Status 2 is requested but not yet released, the nearest a trip gets to the 3 that a
    // cancellation needs.
    QTest::newRow("PathFind cancel before release")
        << "P"
        << ""
        << "Cancela" << 2 << false << QStringList{QStringLiteral("failure: Atenção viagem não liberada!")}
        << "Viagem não liberada";
    QTest::newRow("PathFind resolve of a trip not sent")
        << "P"
        << ""
        << "Resolve" << 0 << false
        << QStringList{QStringLiteral("failure: Atenção, viagem não enviada, utilize o botão Envia")} << "900";
    QTest::newRow("PathFind send of a released trip")
        << "P"
        << ""
        << "Envia" << 3 << false << QStringList{QStringLiteral("failure: Viagem Liberada")} << "900";
    QTest::newRow("PathFind send while releasing")
        << "P"
        << ""
        << "Envia" << 2 << false << QStringList{QStringLiteral("failure: Viagem em Liberação, utilize a opção Resolve")}
        << "900";
    // Only the second order loses its route id and the message names 5002, so the check goes past
    // the first order.
    QTest::newRow("PathFind order without route id")
        << "P"
        << "UPDATE valto_ven.pedido SET rota_monitoramento_id = NULL WHERE sequencial_pedido = 5002"
        << "Envia" << 0 << false
        << QStringList{QStringLiteral("failure: Atenção, pedido 5002 não possui id de monitoramento informado ")}
        << "Pedido sem id de monitoramento";
    // Here both orders lose their poi, yet a single line about 5001 is expected: the check stops
    // at the first order that fails.
    QTest::newRow("PathFind trip without poi")
        << "P"
        << "UPDATE valto_ven.pedido SET rota_monitoramento_poi = NULL"
        << "Envia" << 0 << false
        << QStringList{QStringLiteral("failure: Atenção, pedido 5001 não possui poi de monitoramento informado ")}
        << "Pedido sem poi de monitoramento";
    QTest::newRow("PathFind sends") << "P"
                                    << ""
                                    << "Envia" << 0 << true << QStringList{} << "";
    QTest::newRow("Trafegus without PGR")
        << "T"
        << "codigo_pgr_padrao = NULL"
        << "Envia" << 0 << false
        << QStringList{QStringLiteral(
               "failure: Atenção, Código PGR Padrão para comunicação com sistema de monitoramento "
               "não parametrizada. Verifique nos Parâmetros Comerciais, aba Sistema Monitoramento")}
        << "Código PGR Padrão não encontrada";
    // The Trafegus refusals cover status 1 as scheduled, 2 as sent and 3 as cancelled.
    QTest::newRow("Trafegus send of a scheduled trip")
        << "T"
        << ""
        << "Envia" << 1 << false
        << QStringList{QStringLiteral("failure: Atenção Viagem Agendada, utilize a opção resolve!")} << "900";
    QTest::newRow("Trafegus cancel of a cancelled trip; send of a cancelled one")
        << "T"
        << ""
        << "Cancela" << 3 << false << QStringList{QStringLiteral("failure: Atenção, Viagem Cancelada")} << "900";
    QTest::newRow("Trafegus send of a sent trip")
        << "T"
        << ""
        << "Envia" << 2 << false << QStringList{QStringLiteral("failure: Atenção Viagem Enviada!")} << "900";
    // Status 1 is where Envia is refused with the advice to use Resolve, so Resolve has to pass
    // there.
    QTest::newRow("Trafegus resolves") << "T"
                                       << ""
                                       << "Resolve" << 1 << true << QStringList{} << "";
    // Z matches none of the services, so the call passes at a status where PathFind and Trafegus
    // refuse Envia. The identifier is still set to the trip number, unlike in the other rows that
    // pass.
    QTest::newRow("no service: the record only") << "Z"
                                                 << ""
                                                 << "Envia" << 2 << true << QStringList{} << "900";
}

void TestMonitoringSession::checks()
{
    QFETCH(QString, code);
    QFETCH(QString, setup);
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(bool, result);
    QFETCH(QStringList, lines);
    QFETCH(QString, identificador);
    Fixture f(code);
    // The text is run without bound values, so the status is put in by replacing :s. That would
    // hit any other :s in the statements too, so keep the marker unique. The client and the trip
    // come before the orders that refer to them.
    f.testDb.exec(
        QStringLiteral(
            "INSERT INTO valto_fin.cliente (codigo_cliente, razao_social) VALUES (1, 'Cliente');"
            "INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa, status_monitoramento) VALUES (900, "
            "1, :s);"
            "INSERT INTO valto_ven.pedido (sequencial_pedido, codigo_empresa, codigo_cliente, data_emissao, "
            "  sequencial_romaneio, rota_monitoramento_id, rota_monitoramento_poi) "
            "VALUES (5001, 1, 1, '2026-12-01', 900, 'R-1', 'POI-1'), (5002, 1, 1, '2026-12-01', 900, 'R-1', 'POI-2')")
            .replace(QLatin1String(":s"), QString::number(status)));
    // A setup that starts with UPDATE, in capitals, is run as it stands; any other text becomes
    // the SET part for the parameter row, and an empty one changes nothing. The missing WHERE is
    // harmless because the fixture has one company.
    if (setup.startsWith(QLatin1String("UPDATE")))
        f.db.run(setup);
    else if (!setup.isEmpty())
        f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET ") + setup);
    // The constructor's FormShow ran before the setup, so it is repeated to work from the changed
    // parameters. The trip and the button are set after it, ready for the check.
    f.session->FormShow();
    f.session->vSequencialRomaneio = 900;
    f.session->actionButton = action;
    QCOMPARE(f.session->ValidaParametrizacao(f.session->vIdApi, code), result);
    QCOMPARE(f.pane.lines, lines);
    QCOMPARE(f.session->vIdentificador, identificador);
    // vErro must always be the reverse of the returned value, so a caller may rely on either.
    QCOMPARE(f.session->vErro, !result);
}

// No widget is used, so a QCoreApplication without a display is enough. The .moc include below is
// needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestMonitoringSession)
#include "tst_monitoring_session.moc"
