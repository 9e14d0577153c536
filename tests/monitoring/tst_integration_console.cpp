// The integration console the monitoring operations are assembled from: its two queries, the field
// search in an answer, and the call log with its status classes and the resource's pointer.

#include "monitoring/core/integration_console.h"
#include "shell/core/database.h"
#include "support/test_database.h"

#include <QtTest>

using namespace routing;
using namespace routing::monitoring;
using routing::test::TestDatabase;

namespace {

// The tests fall in two groups: field search, status classes and identifier texts are checked by
// calling the function alone, while the query and log tests each build a Fixture. Its inserted
// rows supply the ids 7, 8, 70 and 71 that the expectations quote, so the SQL and the checks must
// change together. The log test writes through gravarLogIntegracao and reads back through logRows,
// which joins each entry to its resource; the pointer column therefore shows the resource as it
// stands after the last write.
struct Fixture {
    // Declared before db so that it is built first and destroyed last: db is attached to the
    // connection this object hands out.
    TestDatabase testDb;
    Database db;

    Fixture()
    {
        db.attach(testDb.connection());
        // The spaces around API 7's login values are deliberate: the expected values lack them, so
        // the test sees the trimming. API 8 has an empty user and a NULL password, to show that
        // both read as null. Only resource 70 starts with a pointer, from which the token's
        // validity is worked out.
        testDb.exec(QStringLiteral(
            "INSERT INTO valto_mat.integracao_api (id_integracao_api, nome, dominio, usuario, senha, token) "
            "VALUES (7, 'Ravex', ' OP-1 ', ' api.user ', ' s3nha ', ' tok '), (8, 'Sem login', NULL, '', NULL, NULL);"
            "INSERT INTO valto_mat.integracao_recurso (id_integracao_recurso, id_integracao_api, nome_recurso, "
            "  stored_procedure, ponteiro_integracao) "
            "VALUES (70, 7, 'Authenticate', 'http://127.0.0.1:9/token', '15/12/2026 08:00:00'), "
            "       (71, 7, 'Pedido', 'http://127.0.0.1:9/pedido/:id_pedido', NULL), "
            "       (80, 8, 'Authenticate', 'http://127.0.0.1:9/login', NULL)"));
    }

    QStringList logRows()
    {
        // concat_ws leaves out NULL columns together with their separator, so an unexpected NULL
        // shortens the row and fails the comparison. Ordering by the log id keeps the rows in the
        // order they were written.
        Rows query = db.run(QStringLiteral(
            "SELECT concat_ws('|', l.id_integracao_recurso, l.timestamp_log, l.identificador, l.chave, l.situacao, "
            "                 l.json_envio, l.json_retorno, l.mensagem_retorno, l.resolve_integracao, "
            "                 r.ponteiro_integracao) "
            "  FROM valto_mat.integracao_log l JOIN valto_mat.integracao_recurso r USING (id_integracao_recurso) "
            " ORDER BY l.id_integracao_log"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }
};

} // namespace

class TestIntegrationConsole : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fieldSearch_data();
    void fieldSearch();
    void logSituations_data();
    void logSituations();
    void identificadores();
    void consoleQueries();
    void logRowsMoveThePointer();
};

// An empty "found" means the search came back with nothing. Rows with two candidate values also
// fix which one wins.
void TestIntegrationConsole::fieldSearch_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("found");
    QTest::newRow("nested object") << R"({"data": {"id": 7}})"
                                   << "id"
                                   << "7";
    QTest::newRow("first element of an array") << R"({"data": [{"id": 7}, {"id": 8}]})"
                                               << "id"
                                               << "7";
    // The name matches but the value is an object, so nothing is returned; only the plain values
    // inside it can be found, as in the first row.
    QTest::newRow("an object never matches by name") << R"({"data": {"id": 7}})"
                                                     << "data"
                                                     << "";
    // The nested false comes before the outer true in the text, and the search goes down into "a"
    // and "b" before it looks at the next key.
    QTest::newRow("depth first") << R"({"a": {"b": {"success": false}}, "success": true})"
                                 << "success"
                                 << "false";
    QTest::newRow("boolean") << R"({"success": true})"
                             << "success"
                             << "true";
    QTest::newRow("name trimmed, case ignored") << R"({" Access_Token ": "abc"})"
                                                << "access_token"
                                                << "abc";
    QTest::newRow("an empty hit does not end the search") << R"({"id": "", "x": {"id": 9}})"
                                                          << "id"
                                                          << "9";
    // Each accented letter becomes one "?", so the length in characters stays the same: "São"
    // gives "S?o".
    QTest::newRow("text reduced to ASCII") << R"({"nome": "São João"})"
                                           << "nome"
                                           << "S?o Jo?o";
    QTest::newRow("not JSON") << "Internal Server Error"
                              << "success"
                              << "";
    // The same object is found when it sits in an array under a key; an array as the whole answer
    // is not searched.
    QTest::newRow("a list at the top") << R"([{"id": 7}])"
                                       << "id"
                                       << "";
    // The number is too large for 32 bits and must come back with all its digits, not rounded or
    // in exponent form.
    QTest::newRow("number") << R"({"valor": 12.5, "id": 123456789012})"
                            << "id"
                            << "123456789012";
}

void TestIntegrationConsole::fieldSearch()
{
    QFETCH(QString, json);
    QFETCH(QString, field);
    QFETCH(QString, found);
    // QCOMPARE treats a null and an empty QString as equal, so the rows expecting "" accept
    // either.
    QCOMPARE(getCamposJsonString(json, field), found);
}

void TestIntegrationConsole::logSituations_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("situacao");
    QTest::addColumn<int>("resolve");
    const QString done = QStringLiteral("Integração Concluida");
    const QString client = QStringLiteral("Integração Pendente (Cliente)");
    const QString server = QStringLiteral("Integração Pendente (Servidor)");
    const QString unknown = QStringLiteral("ERRO DESCONHECIDO");
    // The codes sit on both sides of each boundary: 299/300, 414/415, 499/500 and 511/512. Only
    // the 2xx codes give 0, resolved; the rest, unknown ones included, stay pending with 1. 999
    // belongs to the client class, not to the unknown one.
    const QList<std::tuple<int, QString, int>> rows{{200, done, 0},
                                                    {299, done, 0},
                                                    {300, client, 1},
                                                    {404, client, 1},
                                                    {414, client, 1},
                                                    {415, unknown, 1},
                                                    {499, unknown, 1},
                                                    {500, server, 1},
                                                    {503, server, 1},
                                                    {511, server, 1},
                                                    {512, unknown, 1},
                                                    {0, unknown, 1},
                                                    {101, unknown, 1},
                                                    {999, client, 1}};
    for (const auto& [status, situacao, resolve] : rows)
        QTest::addRow("%d", status) << status << situacao << resolve;
}

void TestIntegrationConsole::logSituations()
{
    QFETCH(int, status);
    QFETCH(QString, situacao);
    QFETCH(int, resolve);
    QCOMPARE(logSituation(status).situacao, situacao);
    QCOMPARE(logSituation(status).resolve, resolve);
}

void TestIntegrationConsole::identificadores()
{
    QCOMPARE(logIdentificador(QStringLiteral("Atualização Token"), 0), QStringLiteral("Atualização Token INCLUSÃO"));
    // With no name the operation word stands alone, without a leading space.
    QCOMPARE(logIdentificador({}, 2), QStringLiteral("CONSULTA"));
    QCOMPARE(logIdentificador(QStringLiteral("Pedido"), 1), QStringLiteral("Pedido ALTERAÇÃO"));
    QCOMPARE(logIdentificador(QStringLiteral("Pedido"), 3), QStringLiteral("Pedido EXCLUSÃO"));
    QCOMPARE(logIdentificador(QStringLiteral("Pedido"), 4), QStringLiteral("Pedido PATCH"));
}

void TestIntegrationConsole::consoleQueries()
{
    Fixture f;
    // Asked for in lower case though stored as "Authenticate": the lookup ignores case, and the
    // name comes back in upper case below.
    const auto resource = Q_ParametrosIntegracao(f.db, 7, QStringLiteral("authenticate"));
    QVERIFY(resource);
    QCOMPARE(resource->integracao, QStringLiteral("Ravex"));
    QCOMPARE(resource->operador, QStringLiteral("OP-1"));
    QCOMPARE(resource->usuario, QStringLiteral("api.user"));
    QCOMPARE(resource->senha, QStringLiteral("s3nha"));
    QCOMPARE(resource->token, QStringLiteral("tok"));
    QCOMPARE(resource->nomeRecurso, QStringLiteral("AUTHENTICATE"));
    QCOMPARE(resource->recurso, QStringLiteral("http://127.0.0.1:9/token"));
    QCOMPARE(resource->idRecurso, 70);
    QCOMPARE(resource->dataInicial, QStringLiteral("15/12/2026 08:00:00"));
    QVERIFY(!Q_ParametrosIntegracao(f.db, 7, QStringLiteral("Viagem")));
    // An empty login reads as none, as the host's database gives it.
    const auto withoutLogin = Q_ParametrosIntegracao(f.db, 8, QStringLiteral("Authenticate"));
    QVERIFY(withoutLogin && withoutLogin->usuario.isNull() && withoutLogin->senha.isNull());

    const auto token = Q_ValidaToken(f.db, 7, QStringLiteral("Authenticate"));
    QVERIFY(token);
    QCOMPARE(token->token, QStringLiteral("tok"));
    // The pointer holds 08:00 and the token is valid until 10:00, so the validity is the pointer
    // plus two hours.
    QCOMPARE(token->validade, QDateTime(QDate(2026, 12, 15), QTime(10, 0)));
    // A resource without a pointer still returns a result; only its date is invalid, so callers
    // must test the date as well.
    QVERIFY(!Q_ValidaToken(f.db, 8, QStringLiteral("Authenticate"))->validade.isValid());
}

void TestIntegrationConsole::logRowsMoveThePointer()
{
    Fixture f;
    // A fixed time is passed in, which lets the rows below be compared as exact text.
    const QDateTime now(QDate(2026, 12, 15), QTime(9, 30, 5));
    gravarLogIntegracao(f.db,
                        QStringLiteral("pedido"),
                        LogEntry{.tipo = 0,
                                 .identificador = QStringLiteral("Pedido"),
                                 .retorno = QStringLiteral("{\"success\":true}"),
                                 .envio = QStringLiteral("{\"id\":1}"),
                                 .chave = QStringLiteral("3001"),
                                 .status = 200},
                        7,
                        now);
    gravarLogIntegracao(f.db,
                        QStringLiteral("Pedido"),
                        LogEntry{.tipo = 1,
                                 .identificador = {},
                                 .retorno = QStringLiteral("Not Found"),
                                 .envio = QStringLiteral("{}"),
                                 .chave = QStringLiteral("3002"),
                                 .status = 404},
                        7,
                        now.addSecs(1));
    // A resource the console does not have: nothing is written.
    gravarLogIntegracao(f.db, QStringLiteral("Viagem"), LogEntry{.tipo = 0, .status = 200}, 7, now);
    // Both rows show the pointer 09:30:06: the second call moved it although its status was 404,
    // and the join reads the current value for the first row too. The answer appears twice because
    // it is stored in json_retorno and in mensagem_retorno. The call for "Viagem" adds no third
    // row.
    QCOMPARE(f.logRows(),
             (QStringList{QStringLiteral("71|15/12/2026 09:30:05|Pedido INCLUSÃO|3001|Integração Concluida|{\"id\":1}|"
                                         "{\"success\":true}|{\"success\":true}|0|15/12/2026 09:30:06"),
                          QStringLiteral("71|15/12/2026 09:30:06|ALTERAÇÃO|3002|Integração Pendente (Cliente)|{}|"
                                         "Not Found|Not Found|1|15/12/2026 09:30:06")}));
}

// Nothing here needs a window, so the test runs on a QCoreApplication. The moc include below is
// needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestIntegrationConsole)
#include "tst_integration_console.moc"
