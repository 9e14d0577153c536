// The route return through the routing CLI in child processes: its output and exit statuses, the
// routed loads commands, two sessions importing the same file at once, and the connection lost in
// the middle of an import.

#include "shell/core/database.h"
#include "support/cli_runner.h"
#include "support/scoped_settings.h"
#include "support/sim_runner.h"
#include "support/test_database.h"

#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace routing;
using namespace routing::test;

namespace {

// Two lines that import without complaint. In the dry run's output the first field comes back as
// the plate, the third as the loading position and the fifth as the order number. The two plates
// differ and the import makes two manifests of them, which routedCommands counts on.
const QStringList cleanFile{QStringLiteral("ABC-1234;1;1;2026-11-20;3001;1"),
                            QStringLiteral("DEF 5678;2;1;2026-11-20;3002;2")};

// A test database, a connection for the test's own queries and a folder for its files. testDb is
// declared before db, so it is built first and outlives the Database attached to its connection.
struct Fixture {
    TestDatabase testDb;
    Database db;
    QTemporaryDir dir;

    // The script gives each test the same start: one manifest and no return, which is what the
    // counts after a failed import are compared with.
    Fixture()
    {
        db.attach(testDb.connection());
        testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/route_return/fixture.sql"));
    }

    // Writes the lines as rotas.txt and returns its path. The name is fixed, so a second call
    // replaces the first file.
    QString write(const QStringList& lines)
    {
        const QString path = dir.filePath(QStringLiteral("rotas.txt"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // Latin-1 with a CRLF after the last line too. routedCommands compares the stored copy
        // with these same bytes, so a change here must be made there as well.
        file.write(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");
        return path;
    }

    // Starts the CLI on this fixture's database for company 30 and returns without waiting, so a
    // test can act while the child works. With --yes the undo's question is printed but not waited
    // on. The process must then go to finishCli.
    QProcess* start(const QStringList& arguments)
    {
        return startRoutingCli(testDb.name(),
                               QStringList{QStringLiteral("--company"), QStringLiteral("30"), QStringLiteral("--yes")} +
                                   arguments);
    }
    // For tests with nothing to do while the child runs: it returns once the child has ended, so
    // the queries after it see the final state.
    CliRun run(const QStringList& arguments) { return finishCli(start(arguments)); }
    // The run's lines (without carriage returns), its status and the returns then stored.
    void expect(const CliRun& run, const QStringList& output, int exitCode, int returnsStored)
    {
        // Splitting at the line feed and then removing carriage returns makes CRLF and bare LF
        // endings compare equal. The empty piece after the last line break is dropped.
        QCOMPARE(run.output.split(QStringLiteral("\n"), Qt::SkipEmptyParts)
                     .replaceInStrings(QStringLiteral("\r"), QString()),
                 output);
        // A failed QCOMPARE returns from this helper only, not from the test that called it. That
        // is why the tests call it as their last statement.
        QCOMPARE(run.exitCode, exitCode);
        QCOMPARE(returns(), returnsStored);
    }

    // Reads through the test's own connection, not the child's, so it sees only what the child has
    // committed.
    QVariant value(const QString& sql) { return db.value(sql); }
    int returns() { return value(QStringLiteral("SELECT count(*) FROM valto_ven.retorno_roteirizador")).toInt(); }
    // Orders linked to a manifest other than 900, the fixture's own. Zero means that no import has
    // left a link behind.
    int routedOrders()
    {
        return value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido WHERE sequencial_romaneio IS NOT NULL "
                                    "AND sequencial_romaneio <> 900"))
            .toInt();
    }
};

} // namespace

// Each test builds its own Fixture, sets the layout in the database where it matters, runs the CLI
// as a child and then looks at the output, the exit status and the tables. Nothing is passed from
// one test to the next.
class TestRouteReturnCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void import_data();
    void import();
    void routedCommands();
    void twoSessionsImportTheSameFile();
    void connectionLostMidImport();
    void cancelledImportLeavesNothing();
    void importVisilog_data();
    void importVisilog();
};

// The returns column is the number of returns stored after the run. It tells a refused or dry run,
// which leaves 0, from one that was kept.
void TestRouteReturnCli::import_data()
{
    QTest::addColumn<int>("layout");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<int>("returns");

    QTest::newRow("clean") << 5 << cleanFile << false << 0
                           << QStringList{QStringLiteral("information: Arquivo importado com sucesso!"),
                                          QStringLiteral("imported: return 1")}
                           << 1;
    // One bad order rejects the whole file: 3001 would be accepted by itself, yet no return is
    // stored and only 3007 is listed.
    QTest::newRow("rejected")
        << 5 << QStringList{cleanFile.first(), QStringLiteral("ABC-1234;1;2;2026-11-20;3007;1")} << false << 1
        << QStringList{QStringLiteral("error: Os pedidos listados não foram importados, existe(m) inconsistência(s) "
                                      "nos dados! Favor verique."),
                       QStringLiteral("Pedido;Placa;Mensagem"),
                       QStringLiteral("3007;ABC-1234;O pedido está cancelado ou reprovado.")}
        << 0;
    // The same lines as the row above, now with a result for both orders. The status is 1 although
    // nothing was to be stored, because one order has an inconsistency; the Visilog dry run
    // without any ends with 0.
    QTest::newRow("dry run")
        << 5 << QStringList{cleanFile.first(), QStringLiteral("ABC-1234;1;2;2026-11-20;3007;1")} << true << 1
        << QStringList{QStringLiteral("information: Análise do arquivo: 1 de 2 pedido(s) seriam importados; 1 "
                                      "inconsistência(s). Nada foi gravado."),
                       QStringLiteral("Rota;Placa;Pedido;Ordem;Resultado"),
                       QStringLiteral("1;ABC-1234;3001;1;Aceito"),
                       QStringLiteral("1;ABC-1234;3007;2;O pedido está cancelado ou reprovado.")}
        << 0;
    // The lines are the good ones, so the refusal can come only from layout 1.
    QTest::newRow("a layout without a return file")
        << 1 << cleanFile << false << 1
        << QStringList{QStringLiteral("error: O layout de exportação da empresa 30 não importa arquivos de retorno.")}
        << 0;
}

void TestRouteReturnCli::import()
{
    QFETCH(int, layout);
    QFETCH(QStringList, lines);
    QFETCH(bool, dryRun);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(int, returns);
    Fixture f;
    // Run outside a transaction and before the child starts, so the child finds the layout
    // committed.
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = :l"),
             {{QStringLiteral("l"), layout}});
    QStringList arguments{QStringLiteral("import"), f.write(lines)};
    if (dryRun)
        arguments << QStringLiteral("--dry-run");
    f.expect(f.run(arguments), output, exitCode, returns);
}

// One import serves all the commands, so their order matters: show, picture and file need the
// return, and undo comes last because it removes it. The layout is not set here; the fixture's own
// must accept cleanFile.
void TestRouteReturnCli::routedCommands()
{
    Fixture f;
    QCOMPARE(f.run({QStringLiteral("import"), f.write(cleanFile)}).exitCode, 0);
    // The server gives the return its number, so it is read back rather than assumed.
    const QString key =
        f.value(QStringLiteral("SELECT max(id_retorno_roteirizador) FROM valto_ven.retorno_roteirizador")).toString();

    const CliRun shown = f.run({QStringLiteral("routed"), QStringLiteral("show"), key});
    QCOMPARE(shown.exitCode, 0);
    QStringList lines = shown.output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Two tables of a caption line and two rows each: manifests at 0 to 2, orders at 3 to 5. The
    // size is checked first because the indexes below would run past the end of a shorter list.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[0], QStringLiteral("Romaneio;Data Saída;Hora Saída;Placa;Modelo;Proprietário"));
    // Only the end is compared, since the manifest's number and departure date differ from run to
    // run. The two semicolons together are the empty departure time.
    QVERIFY2(lines[1].endsWith(QStringLiteral(";;ABC-1234;ACCELO 815;FROTA PRÓPRIA")), qPrintable(lines[1]));
    QCOMPARE(lines[3], QStringLiteral("Romaneio;Pedido;Emissão;Cliente;Valor;Ordem"));
    QVERIFY2(lines[4].endsWith(QStringLiteral(";3001;18/11/2026;Padaria Central;100,5;1")), qPrintable(lines[4]));

    // One picture per manifest of the return (two routes: two manifests).
    const QString picture = f.dir.filePath(QStringLiteral("rota.png"));
    const CliRun drawn =
        f.run({QStringLiteral("routed"), QStringLiteral("show"), key, QStringLiteral("--picture"), picture});
    QCOMPARE(drawn.exitCode, 0);
    const QStringList pictures = drawn.output.split(QLatin1Char('\n')).filter(QStringLiteral("picture: "));
    // Two manifests cannot share one file name, so rota.png becomes a name starting with rota- for
    // each of them.
    QCOMPARE(pictures.size(), 2);
    for (const QString& line : pictures) {
        // "picture: " is nine characters long, so mid(9) leaves the path; trimmed takes off a
        // carriage return at its end.
        const QString path = line.mid(9).trimmed();
        QVERIFY2(path.startsWith(f.dir.filePath(QStringLiteral("rota-"))) && path.endsWith(QStringLiteral(".png")),
                 qPrintable(path));
        // A file that is missing or cannot be read gives a null image of size 0 x 0, so this also
        // proves that the picture was written.
        QCOMPARE(QImage(path).size(), QSize(900, 600));
    }

    const QString copy = f.dir.filePath(QStringLiteral("copia.txt"));
    QCOMPARE(f.run({QStringLiteral("routed"), QStringLiteral("file"), key, QStringLiteral("--out"), copy}).exitCode, 0);
    QFile file(copy);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The stored file comes back byte for byte, with its line ends.
    QCOMPARE(file.readAll(), cleanFile.join(QStringLiteral("\r\n")).toLatin1() + "\r\n");

    // An unknown key must fail and leave the real return alone, which the undo below still finds.
    const CliRun other = f.run({QStringLiteral("routed"), QStringLiteral("undo"), QStringLiteral("999")});
    QCOMPARE(other.exitCode, 1);
    QVERIFY(other.output.contains(QStringLiteral("O retorno 999 não existe na empresa 30.")));

    const CliRun undone = f.run({QStringLiteral("routed"), QStringLiteral("undo"), key});
    QCOMPARE(undone.output.trimmed(),
             QStringLiteral("confirmation: Deseja desfazer a rota importada pelo sistema?\n"
                            "information: Processo desfazer rota concluído."));
    QCOMPARE(undone.exitCode, 0);
    // Undoing removes the return and also frees its orders, so both counts are needed.
    QCOMPARE(f.returns(), 0);
    QCOMPARE(f.routedOrders(), 0);
}

// The first session holds its import open; the second waits for the orders, then finds them routed.
void TestRouteReturnCli::twoSessionsImportTheSameFile()
{
    Fixture f;
    const QString path = f.write(cleanFile);
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 5"));
    // Row locks belong to a session. The first import needs one of its own so that f.db stays free
    // to watch for the wait.
    QSqlDatabase first = f.testDb.openSession(QStringLiteral("first"));
    Database firstSession;
    firstSession.attach(first);
    firstSession.run(QStringLiteral("BEGIN"));
    // Both orders are locked before the child starts, so it cannot get past them whatever its
    // speed.
    firstSession.run(QStringLiteral("SELECT sequencial_pedido FROM valto_ven.pedido WHERE sequencial_pedido IN "
                                    "(3001, 3002) FOR UPDATE"));
    // Started, not run: waiting for its end here would never finish, because the child waits for
    // the COMMIT made further down.
    QProcess* second = f.start({QStringLiteral("import"), path});
    // The second session is waiting for the first one's rows.
    QTRY_VERIFY_WITH_TIMEOUT(f.value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
                                                    "'Lock' AND datname = current_database()"))
                                     .toInt() == 1,
                             20000);
    firstSession.run(
        QStringLiteral("INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa) VALUES (901, 30)"));
    firstSession.run(QStringLiteral("UPDATE valto_ven.pedido SET sequencial_romaneio = 901 WHERE sequencial_pedido IN "
                                    "(3001, 3002)"));
    // Ends the child's wait. It then reads manifest 901 on both orders, the number its messages
    // give.
    firstSession.run(QStringLiteral("COMMIT"));
    const CliRun run = finishCli(second);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("3001;ABC-1234;O pedido já está vinculado ao romaneio 901.")),
             qPrintable(run.output));
    QVERIFY(run.output.contains(QStringLiteral("3002;DEF 5678;O pedido já está vinculado ao romaneio 901.")));
    // The first session stored a manifest but no return, so a count above 0 could come only from
    // the child.
    QCOMPARE(f.returns(), 0);
}

void TestRouteReturnCli::connectionLostMidImport()
{
    Fixture f;
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 5"));
    // The trigger ends the server process that runs the insert, which is the child's session and
    // not the test's. As it fires after the insert into retorno_roteirizador_pedido, the import
    // has already written rows that must go.
    f.testDb.exec(QStringLiteral("CREATE FUNCTION public.encerra_sessao() RETURNS trigger LANGUAGE plpgsql AS "
                                 "$$BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NULL; END$$;"
                                 "CREATE TRIGGER encerra_sessao AFTER INSERT ON valto_ven.retorno_roteirizador_pedido "
                                 "FOR EACH STATEMENT EXECUTE FUNCTION public.encerra_sessao()"));
    const CliRun run = f.run({QStringLiteral("import"), f.write(cleanFile)});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(
        run.output.startsWith(QStringLiteral("error: Não foi possível importar o arquivo. Ocorreu o seguinte erro: ")),
        qPrintable(run.output));
    // The loss is told once, in the module's words, not by Qt's warnings on the statements after it.
    QVERIFY2(!run.output.contains(QStringLiteral("QSqlQuery")), qPrintable(run.output));
    // Without this the import at the end would lose its connection in the same way.
    f.testDb.exec(QStringLiteral("DROP TRIGGER encerra_sessao ON valto_ven.retorno_roteirizador_pedido"));
    QCOMPARE(f.returns(), 0);
    QCOMPARE(f.routedOrders(), 0);
    // The server rolls back a transaction whose session ends, so only the fixture's manifest is
    // left.
    QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM valto_ven.romaneio")).toInt(), 1);
    // The next import goes through.
    QCOMPARE(f.run({QStringLiteral("import"), f.write(cleanFile)}).exitCode, 0);
    QCOMPARE(f.routedOrders(), 2);
}

// SIGTERM while the import waits for the orders another session holds: the statement is cancelled, the
// import rolled back, and it says so.
void TestRouteReturnCli::cancelledImportLeavesNothing()
{
    Fixture f;
    f.db.run(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 5"));
    Database holder;
    holder.attach(f.testDb.openSession(QStringLiteral("holder")));
    holder.run(QStringLiteral("BEGIN"));
    // Holding one of the file's two orders is enough to stop the import.
    holder.run(QStringLiteral("SELECT 1 FROM valto_ven.pedido WHERE sequencial_pedido = 3002 FOR UPDATE"));
    QProcess* cli = f.start({QStringLiteral("import"), f.write(cleanFile)});
    QTRY_VERIFY_WITH_TIMEOUT(f.value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
                                                    "'Lock' AND datname = current_database()"))
                                     .toInt() == 1,
                             20000);
    // Sent only after the wait has been seen on the server; sooner, it could reach the child
    // before the import had begun.
    cli->terminate();
    // The child is finished while the holder still has its lock, so its end comes from the signal
    // and not from the row becoming free.
    const CliRun run = finishCli(cli);
    holder.run(QStringLiteral("ROLLBACK"));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QStringLiteral("Operação cancelada pelo usuário.")), qPrintable(run.output));
    QCOMPARE(f.returns(), 0);
    QCOMPARE(f.routedOrders(), 0);
    QCOMPARE(f.value(QStringLiteral("SELECT count(*) FROM valto_ven.romaneio")).toInt(), 1);
}

// The period is used as both first and last day. The simulator below has routes for 01/12/2026 and
// a fault for 03/12/2026; 02/12/2026 is not among its periods and gives the row without routes.
void TestRouteReturnCli::importVisilog_data()
{
    QTest::addColumn<QString>("period");
    QTest::addColumn<bool>("dryRun");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("output");
    QTest::addColumn<int>("returns");
    QTest::newRow("routes") << "01/12/2026" << false << 0
                            << QStringList{QStringLiteral("information: Arquivo importado com sucesso!"),
                                           QStringLiteral("imported: return 1")}
                            << 1;
    // The loading order is the reverse of the service's sequence: 3001 has PED_ROTA_SEQ 1 and is
    // loaded second, 3002 has 2 and is loaded first. With no inconsistency the dry run ends with
    // 0.
    QTest::newRow("dry run") << "01/12/2026" << true << 0
                             << QStringList{QStringLiteral("information: Análise do arquivo: 2 de 2 pedido(s) seriam "
                                                           "importados; 0 inconsistência(s). Nada foi gravado."),
                                            QStringLiteral("Rota;Placa;Pedido;Ordem;Resultado"),
                                            QStringLiteral("1;ABC-1234;3001;2;Aceito"),
                                            QStringLiteral("1;ABC-1234;3002;1;Aceito")}
                             << 0;
    QTest::newRow("no active routes") << "02/12/2026" << false << 1
                                      << QStringList{QStringLiteral("warning: Não foi Encontrada rotas Ativas nesse "
                                                                    "Período!")}
                                      << 0;
    QTest::newRow("a fault of the service")
        << "03/12/2026" << false << 1
        << QStringList{QStringLiteral("error: O serviço de rotas da Visilog respondeu com erro: Lote em processamento")}
        << 0;
}

void TestRouteReturnCli::importVisilog()
{
    QFETCH(QString, period);
    QFETCH(bool, dryRun);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(int, returns);
    using Json = nlohmann::ordered_json;
    const Json routes = Json::array({{{"ROT_PLACA", "ABC-1234"},
                                      {"ROT_LISTPED",
                                       Json::array({{{"PED_DOC", 3001}, {"PED_ROTA_SEQ", 1}, {"PED_ROTA", 7}},
                                                    {{"PED_DOC", 3002}, {"PED_ROTA_SEQ", 2}, {"PED_ROTA", 7}}})}}});
    // Runs before the settings are made, because they take the endpoint from its baseUrl. The
    // namespace, user and password given here are the same as those configured below.
    SimRunner sim(Json{
        {"visilog",
         {{"namespace", "http://visilog.test/"},
          {"usuario", "rotas.ws"},
          {"senha", "segredo"},
          {"periods",
           Json::array({{{"dateI", "01/12/2026"}, {"dateF", "01/12/2026"}, {"routes", routes}},
                        {{"dateI", "03/12/2026"}, {"dateF", "03/12/2026"}, {"fault", "Lote em processamento"}}})}}}});
    QVERIFY2(sim.isRunning(), qPrintable(sim.errorString()));
    Fixture f;
    // The service's user is kept in the company's parameters, while its password and address come
    // from the settings.
    f.db.run(
        QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = 2, usuario_ws_visilog = 'rotas.ws'"));
    // A named object, so the settings are still in force when the child is started at the end of
    // the test.
    const ScopedSettings settings({{QStringLiteral("visilog/endpoint"), sim.baseUrl()},
                                   {QStringLiteral("visilog/namespace"), QStringLiteral("http://visilog.test/")},
                                   {QStringLiteral("visilog/password"), QStringLiteral("segredo")}});
    QStringList arguments{QStringLiteral("import"),
                          QStringLiteral("visilog"),
                          QStringLiteral("--from"),
                          period,
                          QStringLiteral("--to"),
                          period};
    if (dryRun)
        arguments << QStringLiteral("--dry-run");
    f.expect(f.run(arguments), output, exitCode, returns);
}

// No GUI application is needed: the work is done in child processes, and QImage reads the pictures
// without one.
QTEST_GUILESS_MAIN(TestRouteReturnCli)
#include "tst_route_return_cli.moc"
