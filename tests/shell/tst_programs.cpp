// The shipped programs as a user runs them: the plug-in's exported symbols, routing-host opening the
// screen through the plug-in, and the CLI's usage errors.

#include "support/test_database.h"
#include "version/version.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using routing::test::TestDatabase;

namespace {

// Starts the built programs as separate processes and judges them by exit status, output, files
// and database state. The directory comes from a macro set by the build, so the programs must be
// built before these tests run. Most tests go through runProgram, which waits for the end and
// returns a Run; those that need data first create a TestDatabase, fill it with prepareCompany and
// pass its name on. In the CLI tests status 1 stands for a run that failed and status 2 for bad
// usage.
const QString binDir = QStringLiteral(ROUTING_BINARY_DIR "/bin");

struct Run {
    // Stays -1 when the program did not start or finish in time, and becomes -2 when it crashed.
    // Anything else is the program's own exit code, so neither case can pass for a 0, 1 or 2.
    int status = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects both output streams as UTF-8. The database name travels
// in the environment, not in the arguments, so argument lists can be tested exactly as written.
Run runProgram(const QString& program, const QStringList& arguments, const QString& database = {})
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the programs with windows run on a machine without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // PGDATABASE is the variable the PostgreSQL client library reads for its default database.
    // Without a name the inherited environment is left as it is.
    if (!database.isEmpty())
        env.insert(QStringLiteral("PGDATABASE"), database);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Run run;
    // Also false when the program could not be started at all. The returned Run then has status -1
    // and empty texts, so a caller's check on the status fails.
    if (!process.waitForFinished(60000)) {
        process.kill();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Adds the company and allows the user to work with it. Both parts are needed: a company without
// the grant is refused, as hostRefusesACompanyTheUserMayNotUse shows.
void prepareCompany(const TestDatabase& db, int company)
{
    db.exec(QStringLiteral("INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (:c, 'Empresa Teste')"),
            {{QStringLiteral("c"), company}});
    db.grantCompanies({company});
}

} // namespace

class TestPrograms : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The host's three entry points, and the trip monitoring screen's that routing-host's --trip uses.
    void pluginExportsExactlyItsEntryPoints()
    {
        // Lists the dynamic symbols the library defines itself, leaving out those it merely
        // imports.
        const Run nm = runProgram(
            QStringLiteral("nm"),
            {QStringLiteral("-D"), QStringLiteral("--defined-only"), binDir + QStringLiteral("/libroutingmodule.so")});
        QCOMPARE(nm.status, 0);
        // Global symbols (upper-case kinds) are the exports; a local entry the linker leaves in the dynamic
        // table is visible to no one.
        QStringList symbols;
        for (const QString& line : nm.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // Fields are counted from the end, where the kind comes just before the name:
            // "0000000000001139 T DBSync" gives T and DBSync.
            if (line.section(QLatin1Char(' '), -2, -2).at(0).isUpper())
                symbols << line.section(QLatin1Char(' '), -1);
        }
        // The comparison covers the whole list, so it needs a fixed order. A new export makes it
        // fail just as a missing one does.
        symbols.sort();
        QCOMPARE(symbols,
                 QStringList({QStringLiteral("DBSync"),
                              QStringLiteral("Ex_F_IntegracaoMonitoramentoViagens"),
                              QStringLiteral("Ex_F_IntegracaoPedidosRoteirizacao"),
                              QStringLiteral("LibExit")}));
    }

    void hostOpensTheScreenThroughThePlugin_data()
    {
        QTest::addColumn<QStringList>("mode");
        QTest::addColumn<QString>("screen");
        QTest::newRow("modal") << QStringList() << "Integração Roteirização";
        // The mode arguments are put after the common ones, so the rows differ only in how the
        // screen is opened.
        QTest::newRow("modeless") << QStringList{QStringLiteral("--modeless")} << "Integração Roteirização";
        QTest::newRow("trip mode") << QStringList{QStringLiteral("--trip"), QStringLiteral("950")}
                                   << "Integração Monitoramento de Viagens";
    }
    void hostOpensTheScreenThroughThePlugin()
    {
        QFETCH(QStringList, mode);
        QFETCH(QString, screen);
        TestDatabase db;
        prepareCompany(db, 1);
        // The time limit makes the host close by itself after 1.5 seconds; without it the run
        // would wait for a user until runProgram gives up.
        const Run host = runProgram(binDir + QStringLiteral("/routing-host"),
                                    QStringList{QStringLiteral("--company"),
                                                QStringLiteral("1"),
                                                QStringLiteral("--language"),
                                                QStringLiteral("3"),
                                                QStringLiteral("--close-after-ms"),
                                                QStringLiteral("1500")} +
                                        mode,
                                    db.name());
        QVERIFY2(host.status == 0, qPrintable(host.err));
        // The host prints this line with the screen's title, which ties the mode to the screen
        // that really opened.
        QVERIFY2(host.out.contains(QStringLiteral("screen open: ") + screen), qPrintable(host.out));
        // The module took the hand-over rows it was given.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM valto.valto_session_dados")).toInt(), 0);
    }

    void hostConnectsAgainWhenTheServerDropsItsSession()
    {
        TestDatabase db;
        prepareCompany(db, 1);
        // Started here and not through runProgram, because the test has to act on the database
        // while the host is still running.
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PGDATABASE"), db.name());
        host.setProcessEnvironment(env);
        // The host stays open for 9 seconds, which leaves time to cut its session and see it
        // connect again before it closes.
        host.start(binDir + QStringLiteral("/routing-host"),
                   {"--company", "1", "--modeless", "--close-after-ms", "9000"});
        QVERIFY(host.waitForStarted());
        // Once the host has its session, the server ends it (as a restart would).
        QTRY_VERIFY_WITH_TIMEOUT(db.value(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = "
                                                         "current_database() AND pid <> pg_backend_pid()"))
                                         .toInt() > 0,
                                 5000);
        // A session is listed as soon as it is connected, which can be before the host has
        // finished starting, so it gets another half second.
        QTest::qWait(500);
        // Ends the other sessions on this database only. Without the test on pg_backend_pid the
        // statement would cut the test's own connection too.
        db.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
        QVERIFY(host.waitForFinished(20000));
        const QString out = QString::fromUtf8(host.readAllStandardOutput());
        QCOMPARE(host.exitCode(), 0);
        // The two messages are searched as one text, so the reconnection must follow the loss
        // directly, with no other output between them.
        QVERIFY2(out.contains(QStringLiteral("routing-host: a conexão com o banco de dados foi perdida\n"
                                             "routing-host: conectado de novo ao banco de dados")),
                 qPrintable(out + host.readAllStandardError()));
        QVERIFY(out.contains(QStringLiteral("screen open: Integração Roteirização")));
    }

    void hostSavesAPictureOfEveryTab()
    {
        TestDatabase db;
        prepareCompany(db, 1);
        QTemporaryDir dir;
        // No closing time is given here: in this mode the host has to end by itself once the
        // pictures are saved.
        const Run host =
            runProgram(binDir + QStringLiteral("/routing-host"),
                       {QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--screenshot"), dir.path()},
                       db.name());
        QVERIFY2(host.status == 0, qPrintable(host.err));
        const QStringList pictures = QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        // The whole list is compared, sorted by name, so an additional or renamed tab needs a
        // change here. The names consist of the tab control, the tab's position and its caption.
        QCOMPARE(pictures,
                 (QStringList{"pgPedidos-1-Pendentes.png",
                              "pgPedidos-2-Inconsistentes.png",
                              "pgPedidos-3-Enviados.png",
                              "pgPrincipal-1-Pedidos.png"}));
        // A picture that cannot be read loads as an empty image with width 0, so the size check
        // also shows that the file is a valid picture.
        QImage picture(QDir(dir.path()).filePath(pictures.first()));
        QVERIFY(picture.width() > 400 && picture.height() > 300);
    }

    void hostRefusesACompanyTheUserMayNotUse()
    {
        TestDatabase db;
        prepareCompany(db, 1);
        // Company 9 exists but is not granted, so the refusal can only come from the missing
        // permission and not from an unknown company.
        db.exec(QStringLiteral("INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES (9, 'Outra')"));
        const Run host = runProgram(binDir + QStringLiteral("/routing-host"),
                                    {QStringLiteral("--company"),
                                     QStringLiteral("9"),
                                     QStringLiteral("--close-after-ms"),
                                     QStringLiteral("500")},
                                    db.name());
        QCOMPARE(host.status, 1);
        QVERIFY2(host.err.contains(QStringLiteral("Usuário sem permissão para a empresa 9.")), qPrintable(host.err));
    }

    void hostExplainsAMissingOrBrokenPlugin_data()
    {
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("message");
        // The path must appear in the message, so the user can see which file was looked for.
        QTest::newRow("missing") << "/nonexistent/libroutingmodule.so"
                                 << "Não foi possível carregar o módulo /nonexistent/libroutingmodule.so";
        // A real library, but not this module: it lacks the entry points.
        QTest::newRow("not the module") << "/usr/lib/x86_64-linux-gnu/libxlsxwriter.so.4"
                                        << "não é um módulo de integração roteirização válido";
    }
    void hostExplainsAMissingOrBrokenPlugin()
    {
        QFETCH(QString, plugin);
        QFETCH(QString, message);
        TestDatabase db;
        prepareCompany(db, 1);
        const Run host =
            runProgram(binDir + QStringLiteral("/routing-host"), {QStringLiteral("--module"), plugin}, db.name());
        QCOMPARE(host.status, 1);
        QVERIFY2(host.err.contains(message), qPrintable(host.err));
    }

    void programsPrintTheirUsageOnHelp_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("usage");
        // Only the beginning of the output is compared, which leaves room for new options. The
        // programs do not share one wording, so each row has its own.
        QTest::newRow("routing") << "routing"
                                 << "usage: routing [--db URL] --company N";
        QTest::newRow("routing-host") << "routing-host"
                                      << "Usage: ";
        QTest::newRow("routing-sim") << "routing-sim"
                                     << "usage: routing-sim --scenario FILE";
    }
    void programsPrintTheirUsageOnHelp()
    {
        QFETCH(QString, program);
        QFETCH(QString, usage);
        const Run run = runProgram(binDir + QLatin1Char('/') + program, {QStringLiteral("--help")});
        QCOMPARE(run.status, 0);
        QVERIFY2(run.out.startsWith(usage), qPrintable(run.out + run.err));
    }

    void cliExplainsADatabaseWithoutTheHostSchema()
    {
        // template0 is PostgreSQL's bare template, so a database made from it has no valto schema.
        TestDatabase empty(QStringLiteral("template0"));
        const Run cli =
            runProgram(binDir + QStringLiteral("/routing"),
                       {"--company", "1", "orders", "pending", "--from", "01/11/2026", "--to", "30/11/2026"},
                       empty.name());
        QCOMPARE(cli.status, 1);
        // The message names the database that was reached and is expected on standard output,
        // unlike the usage errors, which go to standard error.
        QVERIFY2(cli.out.startsWith(QStringLiteral("error: O banco de dados %1 não é um banco do ERP: falta o esquema "
                                                   "\"valto\". Carregue-o com psql")
                                        .arg(empty.name())),
                 qPrintable(cli.out));
    }

    void cliUsageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("line");
        // Each row pairs arguments with the one line they must produce. The help named at its end
        // depends on the command: with none, or an unknown one, it is the general help, otherwise
        // the command's own.
        QTest::newRow("nothing") << QStringList() << "routing: no command given. Tente 'routing --help'.";
        QTest::newRow("unknown command") << QStringList{"--company", "1", "voar"}
                                         << "routing: unknown command voar. Tente 'routing --help'.";
        // The bad value stands before the command, yet the line points to the help of orders. The
        // command must therefore be known before the value is reported.
        QTest::newRow("company not a number") << QStringList{"--company", "um", "orders"}
                                              << "routing: --company needs a company code. Tente 'routing orders "
                                                 "--help'.";
        QTest::newRow("company as --company=") << QStringList{"--company=um", "orders"}
                                               << "routing: --company needs a company code. Tente 'routing orders "
                                                  "--help'.";
        QTest::newRow("missing value") << QStringList{"--db"} << "routing: --db needs a value. Tente 'routing --help'.";
        QTest::newRow("a command's missing value") << QStringList{"--company", "1", "history", "--from"}
                                                   << "routing: --from needs a value. Tente 'routing history --help'.";
        QTest::newRow("unknown option of a command")
            << QStringList{"--company", "1", "orders", "pending", "--frm", "01/11/2026"}
            << "routing: unknown option --frm. Tente 'routing orders --help'.";
        // A flag followed by "=" is an error of its own; the value is neither ignored nor taken as
        // the next argument.
        QTest::newRow("a flag given a value") << QStringList{"--company", "1", "dispatch", "--all=3"}
                                              << "routing: --all takes no value. Tente 'routing dispatch --help'.";
        QTest::newRow("no company") << QStringList{"orders", "pending"}
                                    << "routing: --company is required. Tente 'routing orders --help'.";
    }
    // One line that names the command's help, status 2, before any connection is made.
    void cliUsageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, line);
        const Run cli = runProgram(binDir + QStringLiteral("/routing"), arguments);
        // Status 2 separates bad usage from a run that started and failed, which gives 1.
        QCOMPARE(cli.status, 2);
        // The whole of standard error is compared, so a second line or a stray warning fails the
        // test.
        QCOMPARE(cli.err, line + QLatin1Char('\n'));
        QVERIFY(cli.out.isEmpty());
    }

    // Options read the same as "--name value" and "--name=value": the run gets as far as the company's
    // parameters (none here) with either; a value given with "=" is checked like any other.
    void cliOptionsTakeEitherForm_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // The run can say this only after the options were read and the company was found, because
        // prepareCompany adds no sales parameters. Status 1 with this text therefore shows that
        // the arguments were accepted.
        const QString noParameters = QStringLiteral("não tem parâmetros de venda cadastrados");
        QTest::newRow("spaces")
            << QStringList{"--company", "7", "orders", "pending", "--from", "01/11/2026", "--to", "30/11/2026"} << 1
            << noParameters;
        QTest::newRow("equals")
            << QStringList{"--company=7", "orders", "pending", "--from=01/11/2026", "--to=30/11/2026"} << 1
            << noParameters;
        // The day 32 does not exist, so this row must stop as bad usage with status 2 and never
        // reach the company's parameters.
        QTest::newRow("a date given with = is checked")
            << QStringList{"--company=7", "orders", "pending", "--from=32/11/2026", "--to=30/11/2026"} << 2
            << "routing: --from needs a date as DD/MM/YYYY. Tente 'routing orders --help'.";
        QTest::newRow("global options after the command")
            << QStringList{"orders", "pending", "--company=7", "--from", "01/11/2026", "--to=30/11/2026"} << 1
            << noParameters;
    }
    void cliOptionsTakeEitherForm()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, said);
        TestDatabase db;
        prepareCompany(db, 7);
        const Run cli = runProgram(binDir + QStringLiteral("/routing"), arguments, db.name());
        QCOMPARE(cli.status, status);
        // The rows expect either a failed run or bad usage, and these can be written to different
        // streams, so both are searched together.
        const QString output = cli.out + cli.err;
        QVERIFY2(output.contains(said), qPrintable(output));
    }

    // Each command's own help: its usage, its options and the global ones; asked before or after the globals.
    void cliHelpOfEachCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("command");
        // The name serves as row name, as argument and as the word expected in the usage line. A
        // new command is covered once it is added to this list.
        for (const char* command : {"orders",
                                    "addresses",
                                    "dispatch",
                                    "redispatch",
                                    "import",
                                    "routed",
                                    "initial-load",
                                    "monitor",
                                    "trip",
                                    "history",
                                    "recover",
                                    "doctor"})
            QTest::newRow(command) << QStringList{QString::fromLatin1(command), QStringLiteral("--help")}
                                   << QString::fromLatin1(command);
        // Company 3 is not set up and no test database is made, so help has to be answered from
        // the arguments alone.
        QTest::newRow("after the globals") << QStringList{"--company", "3", "dispatch", "-h"} << "dispatch";
        QTest::newRow("before the command") << QStringList{"--help", "import"} << "import";
    }
    void cliHelpOfEachCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, command);
        const Run cli = runProgram(binDir + QStringLiteral("/routing"), arguments);
        QCOMPARE(cli.status, 0);
        QVERIFY2(cli.out.startsWith(QStringLiteral("usage: routing [global options] %1").arg(command)),
                 qPrintable(cli.out));
        // The line break in front makes sure that the heading starts a line of its own, and the
        // next line must be the --db option.
        QVERIFY2(cli.out.contains(QStringLiteral("\nglobal options:\n  --db URL")), qPrintable(cli.out));
        QVERIFY2(cli.out.contains(QStringLiteral("2 for bad usage")), qPrintable(cli.out));
    }

    // "<program> <version> (commit <hash>)", the version of this build.
    void programsSayTheirVersion_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("routing") << "routing";
        QTest::newRow("routing-host") << "routing-host";
        QTest::newRow("routing-sim") << "routing-sim";
    }
    void programsSayTheirVersion()
    {
        QFETCH(QString, program);
        const Run run = runProgram(binDir + QLatin1Char('/') + program, {QStringLiteral("--version")});
        QCOMPARE(run.status, 0);
        // Name and version are escaped because a dot in a version such as 1.2.3 would otherwise
        // match any character. The commit is twelve hexadecimal digits, with "-dirty" after them
        // if present, or the word "unknown". The anchors leave no room for other text before or
        // after the line.
        const QRegularExpression line(
            QStringLiteral("^%1 %2 \\(commit ([0-9a-f]{12}(-dirty)?|unknown)\\)\n$")
                .arg(QRegularExpression::escape(program),
                     QRegularExpression::escape(QString::fromLatin1(routing::projectVersion()))));
        QVERIFY2(line.match(run.out).hasMatch(), qPrintable(run.out + run.err));
    }
};

// No GUI application is created in this process: the windows belong to the programs it starts, and
// QImage can read the saved pictures without one.
QTEST_GUILESS_MAIN(TestPrograms)
#include "tst_programs.moc"
