// The failed monitoring calls kept for "Reenviar", against routing-sim: a failure that ends the operation
// and one that aborts it are listed with their operation and record; a resend after the service came back
// resolves every row of that record; one that fails again leaves them pending; refusals; and a session
// that finds another one working with the same API sends nothing.

#include "monitoring/core/call_outbox.h"
#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "monitoring_support.h"
#include "net/http_transport.h"
#include "shell/core/database.h"
#include "shell/core/module_schema.h"
#include "shell/core/record_list_model.h"
#include "support/scripted_ui.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using namespace routing::test;
using Json = nlohmann::ordered_json;

namespace {

struct Fixture : RavexFixture {
    ScriptedUi ui;

    explicit Fixture(const Json& failures)
        : RavexFixture(failures)
    {
        startSession();
    }

    // "Log;Data;...": the rows as the CLI prints them, one text per row without the date and answer.
    QStringList listed(bool pendingOnly)
    {
        RecordListModel list;
        loadLoggedFailures(db, 1, pendingOnly, list);
        QStringList rows;
        for (int row = 0; row < list.rowCount(); ++row) {
            QStringList values;
            for (const char* field : {"NOME_RECURSO", "OPERACAO", "REGISTRO", "IDENTIFICADOR", "CHAVE", "PENDENTE"})
                values << list.value(row, QLatin1String(field)).toString();
            rows << values.join(QLatin1Char('|'));
        }
        return rows;
    }
    qint64 newestLog()
    {
        return db.value(QStringLiteral("SELECT max(id_integracao_log) FROM valto_mat.integracao_log_reenvio"))
            .toLongLong();
    }
    int requests() const { return int(sim.requests().size()); }
};

} // namespace

class TestCallOutbox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resendAfterTheServiceCameBack_data();
    void resendAfterTheServiceCameBack();
    void resendThatFailsAgain();
    void resendOfEveryPendingCall();
    void aCheckRefusalIsLoggedButNotKeptForResending();
    void theModulesTablesAreMadeWhenMissing();
    void withoutTheRightToMakeThemTheScriptIsNamed();
    void refusals_data();
    void refusals();
    void anotherSessionWorksWithTheApi();
};

// A product the service refuses once (the send stops) and a vehicle type it refuses once (the send aborts,
// logged with the trip number "0" as key): each is listed with its operation and record, and "Reenviar"
// completes the operation and resolves the row.
void TestCallOutbox::resendAfterTheServiceCameBack_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QString>("action");
    QTest::addColumn<qint64>("record");
    QTest::addColumn<QString>("listedRow");
    QTest::addColumn<QString>("lastLine");

    QTest::newRow("order, product refused: stops")
        << "produto" << enviaPedidoAction << qint64(7001)
        << "enviarProdutos|Envia Pedido|7001|Envio de Produto Pendente INCLUSÃO|0|Sim"
        << "success: Pedido integrado com sucesso...";
    QTest::newRow("vehicle, type refused: aborts")
        << "tipo-veiculo" << enviaCargaAction << qint64(60)
        << "enviarTipoVeiculo|Envia Carga|60|Envio de Tipo Veículo Pendente INCLUSÃO|0|Sim"
        << "success: Veículo enviado com sucesso...";
}

void TestCallOutbox::resendAfterTheServiceCameBack()
{
    QFETCH(QString, resource);
    QFETCH(QString, action);
    QFETCH(qint64, record);
    QFETCH(QString, listedRow);
    QFETCH(QString, lastLine);
    Fixture f(Json{{resource.toStdString(), {{"status", 503}, {"body", "fora do ar"}, {"times", 1}}}});
    QVERIFY(!runOperation(*f.session, action, record));
    QCOMPARE(f.listed(true), QStringList{listedRow});
    const qint64 idLog = f.newestLog();

    f.pane.lines.clear();
    QVERIFY(resendLoggedFailure(*f.session, f.ui, idLog));
    QCOMPARE(f.pane.lines.last(), lastLine);
    QCOMPARE(f.ui.texts(MessageKind::Information),
             QStringList{QStringLiteral("Reenvio concluído: o registro de log %1 está resolvido.").arg(idLog)});
    QVERIFY(f.listed(true).isEmpty());
    QCOMPARE(f.listed(false), QStringList{listedRow.replace(QStringLiteral("|Sim"), QStringLiteral("|Não"))});
}

// "monitor resend --pending": a product and a vehicle type refused once each, the product's failure twice: each
// operation and record goes once (its newest row), oldest first, and every row ends resolved; a second run
// finds nothing to send and says so.
void TestCallOutbox::resendOfEveryPendingCall()
{
    Fixture f(Json{{"produto", {{"status", 503}, {"body", "fora do ar"}, {"times", 2}}},
                   {"tipo-veiculo", {{"status", 503}, {"body", "fora do ar"}, {"times", 1}}}});
    QVERIFY(!runOperation(*f.session, enviaPedidoAction, 7001));
    QVERIFY(!runOperation(*f.session, enviaPedidoAction, 7001));
    QVERIFY(!runOperation(*f.session, enviaCargaAction, 60));
    QCOMPARE(f.listed(true).size(), 3);
    const int before = f.requests();
    QVERIFY(resendPendingFailures(*f.session, f.ui));
    QVERIFY(f.listed(true).isEmpty());
    QCOMPARE(f.ui.texts(MessageKind::Information).size(), 2);
    QVERIFY(f.requests() > before);

    const int after = f.requests();
    QVERIFY(resendPendingFailures(*f.session, f.ui));
    QCOMPARE(f.requests(), after);
    QCOMPARE(f.ui.texts(MessageKind::Information).last(),
             QStringLiteral("Nenhuma chamada pendente do monitoramento da empresa 1."));
}

// Nothing was asked of the service (a trip that is no invoiced trip): "Reenviar" could only be refused again.
void TestCallOutbox::aCheckRefusalIsLoggedButNotKeptForResending()
{
    Fixture f(Json::object());
    f.session->vSequencialRomaneio = 4242;
    QVERIFY(!runOperation(*f.session, enviaAction, 4242));
    QCOMPARE(
        f.db.value(QStringLiteral("SELECT identificador FROM valto_mat.integracao_log WHERE resolve_integracao = 1"))
            .toString(),
        QStringLiteral("4242 INCLUSÃO"));
    QVERIFY(f.listed(true).isEmpty());
}

// A host database without the module's tables gets them when the monitoring screen starts.
void TestCallOutbox::theModulesTablesAreMadeWhenMissing()
{
    Fixture f(Json{{"produto", {{"status", 503}, {"body", "fora do ar"}, {"times", 1}}}});
    f.db.run(QStringLiteral("DROP TABLE valto_mat.integracao_log_reenvio, valto_mat.integracao_modulo_versao"));
    f.session->FormShow();
    QVERIFY(!runOperation(*f.session, enviaPedidoAction, 7001));
    QCOMPARE(f.listed(true).size(), 1);
    QCOMPARE(f.db.value(QStringLiteral("SELECT versao FROM valto_mat.integracao_modulo_versao")).toInt(),
             moduleSchemaVersion);
}

void TestCallOutbox::withoutTheRightToMakeThemTheScriptIsNamed()
{
    Fixture f(Json::object());
    f.db.run(QStringLiteral("DROP TABLE valto_mat.integracao_log_reenvio"));
    const QString role = f.testDb.name() + QStringLiteral("_sem_ddl");
    f.testDb.exec(QStringLiteral("CREATE ROLE %1; GRANT USAGE ON SCHEMA valto_mat TO %1; GRANT SELECT ON ALL "
                                 "TABLES IN SCHEMA valto_mat TO %1")
                      .arg(role));
    f.db.run(QStringLiteral("SET ROLE %1").arg(role));
    try {
        f.session->FormShow();
        QFAIL("the tables were made without the right to");
    } catch (const Error& e) {
        QVERIFY2(e.message().contains(QStringLiteral("execute db/module_schema.sql")), qPrintable(e.message()));
    }
    f.db.run(QStringLiteral("RESET ROLE"));
    f.testDb.exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(role));
}

// The service still refuses: the row stays pending, the new failure is listed beside it, and a later
// success of the same operation and record (pressed from the routing screen) resolves both.
void TestCallOutbox::resendThatFailsAgain()
{
    Fixture f(Json{{"produto", {{"status", 503}, {"body", "fora do ar"}, {"times", 2}}}});
    QVERIFY(!runOperation(*f.session, enviaPedidoAction, 7001));
    const qint64 idLog = f.newestLog();
    QVERIFY(!resendLoggedFailure(*f.session, f.ui, idLog));
    QCOMPARE(f.ui.texts(MessageKind::Warning),
             QStringList{QStringLiteral("O reenvio não foi concluído; o registro de log %1 continua pendente. "
                                        "Verifique as linhas do progresso.")
                             .arg(idLog)});
    QCOMPARE(f.listed(true).size(), 2);
    QVERIFY(runOperation(*f.session, enviaPedidoAction, 7001));
    QVERIFY(f.listed(true).isEmpty());
    QCOMPARE(f.listed(false).size(), 2);
}

void TestCallOutbox::refusals_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("no such row") << "" << int(MessageKind::Error)
                                 << "O registro de log 999 não é uma chamada do monitoramento da empresa 1.";
    QTest::newRow("another company's row")
        << "UPDATE valto_mat.integracao_log_reenvio SET codigo_empresa = 2" << int(MessageKind::Error)
        << "O registro de log 999 não é uma chamada do monitoramento da empresa 1.";
    QTest::newRow("already resolved") << "UPDATE valto_mat.integracao_log SET resolve_integracao = 0"
                                      << int(MessageKind::Information) << "O registro de log 999 já está resolvido.";
}

void TestCallOutbox::refusals()
{
    QFETCH(QString, setUp);
    QFETCH(int, kind);
    QFETCH(QString, message);
    Fixture f(Json{{"produto", {{"status", 503}, {"body", "fora do ar"}, {"times", 1}}}});
    QVERIFY(!runOperation(*f.session, enviaPedidoAction, 7001));
    qint64 idLog = 999;
    if (!setUp.isEmpty()) {
        idLog = f.newestLog();
        f.db.run(setUp);
        message.replace(QStringLiteral("999"), QString::number(idLog));
    }
    const int before = f.requests();
    QVERIFY(!resendLoggedFailure(*f.session, f.ui, idLog));
    QCOMPARE(f.ui.texts(MessageKind(kind)), QStringList{message});
    QCOMPARE(f.requests(), before);
}

// Two workstations sending at once would register the same records twice at the service: the second
// session is refused with a red line, sends nothing and logs nothing.
void TestCallOutbox::anotherSessionWorksWithTheApi()
{
    Fixture f(Json::object());
    Database other;
    other.attach(f.testDb.openSession(QStringLiteral("other-session")));
    std::optional<Database::SessionLock> running(std::in_place, other, monitoringLockSpace, f.session->vIdApi);
    QVERIFY(running->acquired());
    QVERIFY(!runOperation(*f.session, enviaPedidoAction, 7001));
    QCOMPARE(f.pane.lines, QStringList{QStringLiteral("failure: ") + integrationBusyMessage()});
    QCOMPARE(f.requests(), 0);
    QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_mat.integracao_log")).toInt(), 0);
    running.reset();
    QVERIFY(runOperation(*f.session, enviaPedidoAction, 7001));
}

QTEST_GUILESS_MAIN(TestCallOutbox)
#include "tst_call_outbox.moc"
