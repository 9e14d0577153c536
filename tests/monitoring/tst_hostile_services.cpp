// A monitoring service that answers badly, against routing-sim's misbehaving answers: an answer nested
// beyond reason, a huge one, one that drips, a token request redirected to another host, one holding a
// NUL. Each ends as a failed call (a red line naming the reason, a pending log row), with no id written
// back, no ledger row and, for the redirect, no request to the other host.

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring_support.h"
#include "support/cli_runner.h"
#include "support/scoped_settings.h"

#include <QtTest>
#include <algorithm>
#include <csignal>

using namespace routing;
using namespace routing::monitoring;
using routing::test::ScopedSettings;
using Json = nlohmann::ordered_json;

namespace {

constexpr int deadlineMs = 1500;

// The [net] limits are read when the transport is made, so they come before the fixture.
struct NetLimits {
    ScopedSettings settings{{{QStringLiteral("net/deadline_ms"), deadlineMs}}};
};

struct Fixture : NetLimits, routing::test::RavexFixture {
    explicit Fixture(const Json& failures)
        : RavexFixture(failures)
    {
        startSession();
        session->vSequencialPedido = 7001;
    }

    bool enviar() { return runOperation(*session, enviaPedidoAction, 7001); }
    QString orderId()
    {
        return db.value(QStringLiteral("SELECT coalesce(id_integracao_ravex, '-') FROM valto_ven.pedido")).toString();
    }
    int ledgerRows() { return db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido_integracao")).toInt(); }
    // The pending rows of the resource: their answers.
    QStringList pendingAnswers(const QString& recurso)
    {
        Rows query = db.run(QStringLiteral("SELECT l.json_retorno FROM valto_mat.integracao_log l\n"
                                           "  JOIN valto_mat.integracao_recurso r USING (id_integracao_recurso)\n"
                                           " WHERE r.nome_recurso = :recurso AND l.resolve_integracao = 1"),
                            {{QStringLiteral("recurso"), recurso}});
        QStringList answers;
        while (query.next())
            answers << query.value(0).toString();
        return answers;
    }
};

} // namespace

class TestHostileServices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badAnswersFailTheCall_data();
    void badAnswersFailTheCall();
    void tokenRedirectedElsewhereSendsNothingThere();
    void aNulInTheAnswerIsKeptInTheLog();
    void theCommandLineStopsOnSigint();
};

void TestHostileServices::badAnswersFailTheCall_data()
{
    QTest::addColumn<Json>("failure");
    QTest::addColumn<QString>("reason");

    QTest::newRow("success without an id, nested 500,000 arrays deep")
        << Json{{"deepArrays", 500000}} << QStringLiteral("mais de 64 níveis de aninhamento");
    QTest::newRow("success whose id is an array") << Json{{"status", 200}, {"body", R"({"success":true,"data":[[1]]})"}}
                                                  << QStringLiteral("sem identificador válido em \"data\"");
    QTest::newRow("success whose id is a long text")
        << Json{{"status", 200}, {"body", R"({"success":true,"data":")" + std::string(300, 'x') + "\"}"}}
        << QStringLiteral("sem identificador válido em \"data\"");
    QTest::newRow("an object nested 300,000 deep")
        << Json{{"deepObjects", 300000}} << QStringLiteral("mais de 64 níveis de aninhamento");
    QTest::newRow("40 MB") << Json{{"hugeBytes", 40 * 1024 * 1024}}
                           << QStringLiteral("Resposta maior que o limite de 16777216 bytes");
    QTest::newRow("one byte a second") << Json{{"dripMs", 1000}}
                                       << QStringLiteral("Prazo total da requisição esgotado (%1 ms)").arg(deadlineMs);
}

void TestHostileServices::badAnswersFailTheCall()
{
    QFETCH(Json, failure);
    QFETCH(QString, reason);
    Fixture f(Json{{"pedido", failure}});
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!f.enviar());
    QVERIFY2(clock.elapsed() < 4 * deadlineMs, qPrintable(QString::number(clock.elapsed())));

    const QString failed = f.pane.lines.filter(QStringLiteral("Falha no Envio do Pedido")).value(0);
    QVERIFY2(failed.startsWith(QStringLiteral("failure: ")) && failed.contains(reason), qPrintable(failed.left(500)));
    QCOMPARE(f.orderId(), QStringLiteral("-"));
    QCOMPARE(f.ledgerRows(), 0);
    const QStringList pending = f.pendingAnswers(QStringLiteral("enviarPedido"));
    QCOMPARE(pending.size(), 1);
    QVERIFY2(pending.first().contains(reason), qPrintable(pending.first().left(500)));
}

void TestHostileServices::tokenRedirectedElsewhereSendsNothingThere()
{
    // The same simulator under another host name: what reached it would show in its log with that Host.
    routing::test::SimRunner probe(routing::test::ravexScenario());
    const QString elsewhere = QStringLiteral("http://localhost:%1/ravex/api/token").arg(probe.port());
    Fixture f(Json{{"token", {{"redirect", elsewhere.toStdString()}}}});
    QVERIFY(!f.enviar());

    QVERIFY(probe.requests().isEmpty());
    const QString failed = f.pane.lines.filter(QStringLiteral("Erro ao executar")).value(0);
    QVERIFY2(failed.contains(QStringLiteral("para outro servidor recusado: ") + elsewhere), qPrintable(failed));
    QCOMPARE(f.orderId(), QStringLiteral("-"));
    QCOMPARE(f.pendingAnswers(QStringLiteral("Authenticate")).size(), 1);
    for (const Json& request : f.sim.requests())
        QVERIFY2(request.at("path") != "/ravex/api/pedido", request.dump().c_str());
}

void TestHostileServices::aNulInTheAnswerIsKeptInTheLog()
{
    Fixture f(Json{{"pedido", {{"status", 503}, {"body", std::string("fora\0do ar", 10)}}}});
    QVERIFY(!f.enviar());
    QCOMPARE(f.pendingAnswers(QStringLiteral("enviarPedido")), QStringList{QStringLiteral("fora\\u0000do ar")});
}

// SIGINT while the order's registration drips: the call ends as a cancelled failure, pending in the log,
// and the command says it failed.
void TestHostileServices::theCommandLineStopsOnSigint()
{
    Fixture f(Json{{"pedido", {{"dripMs", 5000}}}});
    QProcess* cli =
        routing::test::startRoutingCli(f.testDb.name(), {"--company", "1", "monitor", "send-order", "7001"});
    const auto orderSent = [&f] {
        const QList<Json> requests = f.sim.requests();
        return std::any_of(requests.cbegin(), requests.cend(), [](const Json& request) {
            return request.at("path") == "/ravex/api/pedido";
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(orderSent(), 10000);
    ::kill(pid_t(cli->processId()), SIGINT);
    const routing::test::CliRun run = routing::test::finishCli(cli);

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("Requisição cancelada pelo usuário em ")), qPrintable(run.output));
    QCOMPARE(f.orderId(), QStringLiteral("-"));
    QCOMPARE(f.ledgerRows(), 0);
    QCOMPARE(f.pendingAnswers(QStringLiteral("enviarPedido")).size(), 1);
}

QTEST_GUILESS_MAIN(TestHostileServices)
#include "tst_hostile_services.moc"
