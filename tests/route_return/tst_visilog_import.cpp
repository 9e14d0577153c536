// Visilog's route answer imported into the host database stand-in: the routes kept even when others are
// rejected, the stored inconsistencies, the reversed loading order, the manifest's carrier, and the
// failures that leave nothing.

#include "route_return/core/visilog_import.h"
#include "shell/core/database.h"
#include "support/scripted_ui.h"
#include "support/test_database.h"

#include <QtTest>

using namespace routing;
using namespace routing::route_return;
using routing::test::ScriptedUi;
using routing::test::TestDatabase;

namespace {

// Members are destroyed in reverse order of declaration, so db, which is attached to testDb's
// connection, goes before testDb does. Keep testDb first.
struct Fixture {
    TestDatabase testDb;
    Database db;
    ScriptedUi ui;

    // The steps depend on each other: the script needs the connection, and the UPDATE only changes
    // rows that already exist, so it has to follow the script that fills the tables.
    // ROUTING_SOURCE_DIR must be a string literal, because it is joined to the path by literal
    // concatenation.
    Fixture()
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/route_return/fixture.sql"));
        db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 2"));
    }

    ImportOutcome import(const QString& answer, ImportMode mode = ImportMode::Import)
    {
        const QVariantMap parameters{{QStringLiteral("FRETE_PADRAO"), 2}};
        return importVisilog(db, ui, {30, parameters, 0, mode}, answer);
    }

    // Returns, manifests (M1, M2... by key), routed orders and stored inconsistencies.
    QStringList state()
    {
        // Only manifests with a return id get a rank, so the fixture's manifest 900 stays out and
        // expected rows can say M1 whatever key the sequence gave. concat_ws drops NULLs together
        // with their separator: a manifest without carrier simply ends after km_final, and an
        // inconsistency with a NULL plate reads "I 0;Placa...", whereas an empty plate would leave
        // two semicolons. Only frete is shown as "-" when NULL. ORDER BY 1 sorts the finished
        // text, so expected lists must be written in that order.
        Rows query = db.run(QStringLiteral(
            "WITH m AS (SELECT sequencial_romaneio, rank() OVER (ORDER BY sequencial_romaneio) AS n "
            "             FROM valto_ven.romaneio WHERE id_retorno_roteirizador IS NOT NULL) "
            "SELECT 'R ' || concat_ws(' ', nome_arquivo, situacao, arquivo IS NULL) FROM "
            "valto_ven.retorno_roteirizador "
            "UNION ALL SELECT 'M' || m.n || ' ' || concat_ws(' ', r.codigo_veiculo, r.placa_veiculo, "
            "r.tipo_transporte, "
            "       coalesce(r.frete, '-'), r.codigo_modalidade_frete, r.km_final, r.sequencial_transportadora) "
            "  FROM valto_ven.romaneio r JOIN m USING (sequencial_romaneio) "
            "UNION ALL SELECT p.sequencial_pedido || ' M' || m.n || ' ' || concat_ws(' ', p.ordem_carregamento, "
            "       rp.placa, rp.codigo_rota_visilog) "
            "  FROM valto_ven.pedido p JOIN m USING (sequencial_romaneio) "
            "  JOIN valto_ven.retorno_roteirizador_pedido rp ON rp.sequencial_pedido = p.sequencial_pedido "
            "UNION ALL SELECT 'I ' || concat_ws(';', i.sequencial_pedido, i.placa, i.descricao_inconsistencia, "
            "       i.data_importacao = current_date) "
            "  FROM valto_ven.retorno_roteirizador_inconsis i "
            "ORDER BY 1"));
        QStringList rows;
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }

    // Unlike the SQL rows, absent values keep their place here: a null order number becomes an
    // empty string, giving ";ABC-1234;..." in the list where the stored row reads "I
    // ABC-1234;...".
    static QStringList listed(const ImportOutcome& outcome)
    {
        QStringList rows;
        for (const Inconsistency& row : outcome.inconsistencies)
            rows << QStringLiteral("%1;%2;%3").arg(row.pedido.toString(), row.placa, row.mensagem);
        return rows;
    }
};

// The plate goes in as raw JSON, so the caller supplies the quotes and can also pass null; the
// code is quoted here. Stops are raw objects already joined by commas. The three-argument arg()
// replaces in one pass, so a percent sign inside an argument is not taken for a placeholder.
QString route(const QString& plate, const QString& stops, const QString& code = QStringLiteral("R1"))
{
    return QStringLiteral(R"({"ROT_PLACA":%1,"ROT_CODROTA":"%2","ROT_LISTPED":[%3]})").arg(plate, code, stops);
}

// routeCode comes back as the last value of the order's row in state(), which is why the stop
// given 78 is expected to end in 78 and the others in 77.
QString stop(int order, int sequence, int routeCode = 77)
{
    return QStringLiteral(R"({"PED_DOC":%1,"PED_ROTA_SEQ":%2,"PED_ROTA":%3})").arg(order).arg(sequence).arg(routeCode);
}

const QString imported = QStringLiteral("information: Arquivo importado com sucesso!");
const QString rejected = QStringLiteral(
    "error: Os pedidos listados não foram importados, existe(m) inconsistência(s) nos dados! Favor verique.");
// The inconsistency already stored by the fixture. It ends without t or f because its date
// comparison is NULL and concat_ws skips it. It is expected to survive unless order 3001 itself is
// rejected.
const QString oldOne = QStringLiteral("I 3001;Antiga");

} // namespace

// Because the class is declared in a .cpp file, its moc output has to be included at the end of
// this same file.
class TestVisilogImport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this slot with import() by the _data suffix and runs import() once for each
    // row added; renaming one without the other breaks the link.
    void import_data();
    void import();
    void analysisKeepsNothing();
};

void TestVisilogImport::import_data()
{
    QTest::addColumn<QString>("answer");
    // 1 stands for any positive result, 0 for an import with rejections and -1 for a failure;
    // import() folds the real value before comparing.
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("state");

    // Stops 1, 2 and 3 get loading positions 3, 2 and 1. The plate is written with a space, is
    // still matched to vehicle 53 with carrier 70, and is stored as it came.
    QTest::newRow("three stops load in reverse")
        << "[" + route(QStringLiteral("\"JKL 4321\""), stop(3001, 1) + "," + stop(3002, 2) + "," + stop(3003, 3, 78)) +
               "]"
        << 1 << QStringList{} << imported
        << QStringList{QStringLiteral("3001 M1 3 JKL 4321 77"),
                       QStringLiteral("3002 M1 2 JKL 4321 77"),
                       QStringLiteral("3003 M1 1 JKL 4321 78"),
                       oldOne,
                       QStringLiteral("M1 53 JKL 4321 TE - 2 0.00 70"),
                       QStringLiteral("R WSVisilog.txt F t")};
    // The null plate is reported under order 0 with the route's code, and its stop 3001 gets no
    // row of its own. The result is 0 even though the second route has its manifest.
    QTest::newRow("a route without plate; the other route stays")
        << "[" + route(QStringLiteral("null"), stop(3001, 1), QStringLiteral("R9")) + "," +
               route(QStringLiteral("\"ABC-1234\""), stop(3002, 1)) + "]"
        << 0 << QStringList{QStringLiteral("0;;Placa não Cadastrada para a Rota: R9")} << rejected
        << QStringList{QStringLiteral("3002 M1 1 ABC-1234 77"),
                       QStringLiteral("I 0;Placa não Cadastrada para a Rota: R9;t"),
                       oldOne,
                       QStringLiteral("M1 50 ABC-1234 TE - 2 0.00"),
                       QStringLiteral("R WSVisilog.txt F t")};
    // A rejected stop still counts in the reversal: 3001 is stop 1 of 2 and loads at 2, although
    // 3007 is dropped. The second route loses both orders, so there is no M2 row.
    QTest::newRow("every order of a route rejected: no manifest; the other route stays")
        << "[" + route(QStringLiteral("\"ABC-1234\""), stop(3001, 1) + "," + stop(3007, 2)) + "," +
               route(QStringLiteral("\"JKL-4321\""), stop(3009, 1) + "," + stop(3101, 2)) + "]"
        << 0
        << QStringList{QStringLiteral("3007;ABC-1234;O pedido está cancelado ou reprovado."),
                       QStringLiteral("3009;JKL-4321;O pedido já está vinculado ao romaneio 900."),
                       QStringLiteral("3101;JKL-4321;O pedido não é da empresa selecionada.")}
        << rejected
        << QStringList{QStringLiteral("3001 M1 2 ABC-1234 77"),
                       oldOne,
                       QStringLiteral("I 3007;ABC-1234;O pedido está cancelado ou reprovado.;t"),
                       QStringLiteral("I 3009;JKL-4321;O pedido já está vinculado ao romaneio 900.;t"),
                       QStringLiteral("I 3101;JKL-4321;O pedido não é da empresa selecionada.;t"),
                       QStringLiteral("M1 50 ABC-1234 TE - 2 0.00"),
                       QStringLiteral("R WSVisilog.txt F t")};
    // An unknown plate is only a notice: the inconsistency is listed and stored, yet the result
    // stays positive and the success message is shown. The leading space of the plate is kept in
    // every row.
    QTest::newRow("an unknown plate: vehicle 0, the row stored, success")
        << "[" + route(QStringLiteral("\" ZZZ-9999\""), stop(3001, 1)) + "]" << 1
        << QStringList{QStringLiteral("0; ZZZ-9999;Veículo não cadastrado.")} << imported
        << QStringList{QStringLiteral("3001 M1 1  ZZZ-9999 77"),
                       QStringLiteral("I 0; ZZZ-9999;Veículo não cadastrado.;t"),
                       oldOne,
                       QStringLiteral("M1 0  ZZZ-9999 TE - 2 0.00"),
                       QStringLiteral("R WSVisilog.txt F t")};
    // The first stop puts 3001 on the new manifest, so the second finds it already linked. The new
    // reason takes the place of "Antiga", which is why oldOne is absent here.
    QTest::newRow("a rejected order replaces its older reason")
        << "[" + route(QStringLiteral("\"ABC-1234\""), stop(3001, 1) + "," + stop(3001, 2)) + "]" << 0
        << QStringList{QStringLiteral("3001;ABC-1234;O pedido já está vinculado ao romaneio M1.")} << rejected
        << QStringList{QStringLiteral("3001 M1 2 ABC-1234 77"),
                       QStringLiteral("I 3001;ABC-1234;O pedido já está vinculado ao romaneio M1.;t"),
                       QStringLiteral("M1 50 ABC-1234 TE - 2 0.00"),
                       QStringLiteral("R WSVisilog.txt F t")};
    // An empty plate is handled like null. That route's stop has a text order number and no
    // PED_ROTA_SEQ, and still no missing key is reported. In the other route, 3001.5 is rejected
    // with an empty order number, but counts as a stop, so 3001 loads at 2.
    QTest::newRow("the stops of a route without plate are not read; an order number that is no key")
        << QStringLiteral(R"([{"ROT_PLACA":"","ROT_CODROTA":"R9","ROT_LISTPED":[{"PED_DOC":"x"}]},)") +
               route(QStringLiteral("\"ABC-1234\""), stop(3001, 1) + R"(,{"PED_DOC":3001.5,"PED_ROTA_SEQ":2})") + "]"
        << 0
        << QStringList{QStringLiteral("0;;Placa não Cadastrada para a Rota: R9"),
                       QStringLiteral(";ABC-1234;O pedido não é da empresa selecionada.")}
        << rejected
        << QStringList{QStringLiteral("3001 M1 2 ABC-1234 77"),
                       QStringLiteral("I 0;Placa não Cadastrada para a Rota: R9;t"),
                       oldOne,
                       QStringLiteral("I ABC-1234;O pedido não é da empresa selecionada.;t"),
                       QStringLiteral("M1 50 ABC-1234 TE - 2 0.00"),
                       QStringLiteral("R WSVisilog.txt F t")};
    // The first route is valid, yet nothing of it remains, not even the return row: a malformed
    // answer undoes the whole import. Positions in the message count from 1.
    QTest::newRow("a JSON key missing")
        << "[" + route(QStringLiteral("\"ABC-1234\""), stop(3001, 1)) +
               R"(,{"ROT_PLACA":"JKL-4321","ROT_LISTPED":[{"PED_DOC":3002,"PED_ROTA":1}]}])"
        << -1 << QStringList{}
        << QStringLiteral("error: Não foi possível importar o arquivo. Ocorreu o seguinte erro: A chave "
                          "\"PED_ROTA_SEQ\" não existe em o pedido 1 da rota 2.")
        << QStringList{oldOne};
    // Valid JSON with an object at the top gets its own message, distinct from the one for text
    // that does not parse.
    QTest::newRow("not a list")
        << QStringLiteral(R"({"ROT_PLACA":"ABC-1234"})") << -1 << QStringList{}
        << QStringLiteral("error: Não foi possível importar o arquivo. Ocorreu o seguinte erro: A resposta do serviço "
                          "de rotas não é uma lista de rotas.")
        << QStringList{oldOne};
    QTest::newRow("not JSON: the service's text is said")
        << QStringLiteral("Erro: lote bloqueado") << -1 << QStringList{}
        << QStringLiteral("error: Não foi possível importar o arquivo. Ocorreu o seguinte erro: a resposta do serviço "
                          "de rotas não é JSON: Erro: lote bloqueado")
        << QStringList{oldOne};
}

void TestVisilogImport::import()
{
    QFETCH(QString, answer);
    QFETCH(int, result);
    QFETCH(QStringList, listed);
    QFETCH(QString, message);
    QFETCH(QStringList, state);
    // Built anew for each data row, so the script runs again and no case relies on what an earlier
    // one left.
    Fixture f;
    const ImportOutcome outcome = f.import(answer);
    // value(0) gives a default entry when nothing was shown, so the failure text can be built even
    // then.
    QVERIFY2((outcome.result > 0 ? 1 : int(outcome.result)) == result, qPrintable(f.ui.shown.value(0).text));
    QStringList shown = Fixture::listed(outcome);
    QStringList rows = f.state();
    // With no manifest, min() yields NULL and the text is empty, which skips the replacement. The
    // minimum is enough because no case creates more than one manifest.
    const QString manifest = f.db.value(QStringLiteral("SELECT min(sequencial_romaneio) FROM valto_ven.romaneio "
                                                       "WHERE id_retorno_roteirizador IS NOT NULL"))
                                 .toString();
    if (!manifest.isEmpty()) {
        // The closing full stop is part of the pattern, so a key such as 90 cannot match inside
        // "romaneio 900.".
        shown.replaceInStrings(QStringLiteral("romaneio %1.").arg(manifest), QStringLiteral("romaneio M1."));
        rows.replaceInStrings(QStringLiteral("romaneio %1.").arg(manifest), QStringLiteral("romaneio M1."));
    }
    QCOMPARE(shown, listed);
    // Must come before first() is used: a failed QCOMPARE returns from the test, so an empty list
    // is never dereferenced.
    QCOMPARE(f.ui.shown.size(), 1);
    QCOMPARE(messageKindName(f.ui.shown.first().kind) + QStringLiteral(": ") + f.ui.shown.first().text, message);
    QCOMPARE(rows, state);
}

void TestVisilogImport::analysisKeepsNothing()
{
    Fixture f;
    // PostgreSQL does not take back sequence values on rollback, so comparing this before and
    // after can reveal a manifest number drawn by an insert that was later undone, which the
    // tables would not show.
    const QString before = f.db.value(QStringLiteral("SELECT last_value FROM valto_ven.sq_romaneio")).toString();
    const ImportOutcome outcome =
        f.import("[" + route(QStringLiteral("\"ABC-1234\""), stop(3001, 1) + "," + stop(3007, 2)) + "," +
                     route(QStringLiteral("\"\""), stop(3002, 1), QStringLiteral("R9")) + "]",
                 ImportMode::Analysis);
    QStringList analysed;
    for (const AnalysedLine& line : outcome.analysis)
        analysed << QStringList{line.rota, line.placa, line.pedido.toString(), line.ordem, line.resultado}.join(';');
    // The rejected 3007 also has a loading position, 1, next to 2 for 3001. The route with a plate
    // appears as 1 rather than by its code R1, while the one without appears as R9 in a single
    // line, with its stop 3002 left out.
    QCOMPARE(analysed,
             (QStringList{QStringLiteral("1;ABC-1234;3001;2;Aceito"),
                          QStringLiteral("1;ABC-1234;3007;1;O pedido está cancelado ou reprovado."),
                          QStringLiteral("R9;;;;Placa não Cadastrada para a Rota: R9")}));
    // Neither the return row nor the rejection of 3007 may be stored; only the fixture's
    // inconsistency is left.
    QCOMPARE(f.state(), QStringList{oldOne});
    QCOMPARE(f.db.value(QStringLiteral("SELECT last_value FROM valto_ven.sq_romaneio")).toString(), before);
}

// Runs on a QCoreApplication, so the tests need no display; messages are read from ScriptedUi
// instead of real dialogs.
QTEST_GUILESS_MAIN(TestVisilogImport)
#include "tst_visilog_import.moc"
