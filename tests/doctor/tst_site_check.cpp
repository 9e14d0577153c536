// routing doctor on a site set up as the demo is, and on the ways a site's set-up goes wrong: each one is named
// on an ERRO line that says what to do, and the command exits with 1.

#include "demo_site.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QtTest>

using namespace routing::test;

namespace {

// Runs the doctor command against demo sites and compares its report, exit status and effect on
// the simulator with what is expected. Two tests cover a working site; the third is driven by a
// table that pairs each fault below with the line it must produce. A fault is brought about after
// the site is built and before the command starts, through the database, the settings file or the
// environment of the child process. A new fault needs an enumerator, a row in the table and a case
// in the switch.
enum class Fault {
    DatabaseDown,
    ModuleTablesWithoutTheRight,
    FolderNotWritable,
    ServiceDown,
    CertificateNotTrusted,
    SecretFileReadableByOthers,
    ClockTenMinutesOff,
    SettingMissing,
};

// The token requests (the check's probe of the address is a GET without a login).
int tokenRequests(const SimRunner& sim)
{
    // value() falls back to an empty string, so a recorded request without a path or method is
    // left uncounted instead of raising an exception.
    int count = 0;
    for (const auto& request : sim.requests())
        count += request.value("path", "") == "/ravex/api/token" && request.value("method", "") == "POST" ? 1 : 0;
    return count;
}

QStringList linesOf(const QString& out)
{
    // The output ends in a newline; without SkipEmptyParts the empty piece after it would fail the
    // check that each line starts with OK.
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Lets QTest carry the enum through addColumn and QFETCH. The macro specialises a Qt template, so
// it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Fault)

class TestSiteCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every line OK, the services reached (Visilog's certificate with its end of validity), status 0.
    void theDemoIsAllOk()
    {
        DemoSite site;
        const ProgramRun run = runRouting(site.db.name(), {QStringLiteral("doctor")});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        const QStringList lines = linesOf(run.out);
        // Empty output would pass this loop; the list of subjects below is what proves that the
        // checks were reported.
        for (const QString& line : lines)
            QVERIFY2(line.startsWith(QLatin1String("OK    ")), qPrintable(run.out));
        for (const QString& subject : {QStringLiteral("Configurações"),
                                       QStringLiteral("Banco de dados"),
                                       QStringLiteral("Tabelas do módulo"),
                                       QStringLiteral("Relógio"),
                                       QStringLiteral("Empresa 3: pasta de exportação"),
                                       QStringLiteral("Empresa 3: gerenciador SEFAZ"),
                                       QStringLiteral("Monitoramento (API 1)"),
                                       QStringLiteral("Chamadas pendentes"),
                                       QStringLiteral("Execuções")})
            QVERIFY2(run.out.contains(QStringLiteral("OK    ") + subject + QStringLiteral(": ")), qPrintable(subject));
        // The port, the HTTP status and the milliseconds vary from run to run, so they are matched
        // as digits, while the year the certificate ends is fixed.
        QVERIFY2(
            run.out.contains(QRegularExpression(QStringLiteral(
                "OK    Empresa 2: serviço de rotas da Visilog: https://127.0.0.1:\\d+ respondeu \\(HTTP \\d+, \\d+ "
                "ms\\); certificado válido até \\d\\d/\\d\\d/2126\n"))),
            qPrintable(run.out));
        // Nothing was left in the folders, no login was asked for.
        QCOMPARE(QDir(site.exportRoot.filePath(QStringLiteral("empresa3")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(tokenRequests(site.sim), 0);
    }

    // --company checks that company only; --login asks the monitoring service for a token.
    void oneCompanyWithTheLogin()
    {
        DemoSite site;
        const ProgramRun run = runRouting(
            site.db.name(),
            {QStringLiteral("--company"), QStringLiteral("4"), QStringLiteral("doctor"), QStringLiteral("--login")});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QVERIFY(run.out.contains(QStringLiteral("OK    Empresa 4: parâmetros")));
        QVERIFY(!run.out.contains(QStringLiteral("Empresa 3")));
        QVERIFY2(run.out.contains(QStringLiteral("OK    Monitoramento: login: token obtido com o login configurado")),
                 qPrintable(run.out));
        // Exactly one request, against none in the test without --login, shows that the option is
        // what causes the login.
        QCOMPARE(tokenRequests(site.sim), 1);
    }

    // Each row gives a fault and a pattern that starts with ^, so the text has to begin a line of
    // the report. Characters special to a regular expression, such as the dots of the address,
    // need a double backslash in the C++ literal.
    void aBrokenSetUpIsNamed_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("line"); // a regular expression the ERRO line matches
        QTest::newRow("database down") << Fault::DatabaseDown
                                       << "^ERRO  Banco de dados: Não foi possível conectar .*Confira --db";
        QTest::newRow("module tables missing, no right to create them")
            << Fault::ModuleTablesWithoutTheRight
            << "^ERRO  Tabelas do módulo: não existem, a versão deste módulo é \\d+, e este usuário não tem o direito "
               "de criá-las\\. Peça ao administrador do banco de dados que execute share/routing/db/module_schema.sql";
        QTest::newRow("export folder not writable")
            << Fault::FolderNotWritable
            << "^ERRO  Empresa 3: pasta de exportação: não é possível gravar na pasta /proc";
        QTest::newRow("service down") << Fault::ServiceDown
                                      << "^ERRO  Empresa 2: serviço de rotas da Visilog: sem conexão com "
                                         "https://127\\.0\\.0\\.1:\\d+: .*Confira se o serviço está no ar";
        QTest::newRow("certificate not trusted")
            << Fault::CertificateNotTrusted
            << "^ERRO  Empresa 2: serviço de rotas da Visilog: o certificado de https://127\\.0\\.0\\.1:\\d+ não foi "
               "aceito: .*ca_file";
        QTest::newRow("secret file readable by others")
            << Fault::SecretFileReadableByOthers
            << "^ERRO  Configurações: o arquivo .*routing\\.ini guarda senhas e pode ser lido por outros usuários "
               "\\(permissões 0644\\)\\. Restrinja-o ao seu usuário: chmod 600";
        // [56]\d\d accepts 500 to 699 seconds around the 600 that the switch sets, so a difference
        // measured as 599 or 601 still matches.
        QTest::newRow("clock ten minutes off")
            << Fault::ClockTenMinutesOff
            << "^ERRO  Relógio: o relógio do servidor está [56]\\d\\d s à frente do desta estação\\. Acerte o relógio";
        QTest::newRow("a key the layout needs missing")
            << Fault::SettingMissing
            << "^ERRO  Empresa 2: serviço de rotas da Visilog: falta \"namespace\" no grupo \\[visilog\\] das "
               "configurações\\. Informe-o em ";
    }
    void aBrokenSetUpIsNamed()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, line);
        DemoSite site;
        QStringList arguments{QStringLiteral("doctor")};
        QList<std::pair<QString, QString>> environment;
        // Faults set in environment reach the child process alone, and the test's own connection
        // keeps working. The others change the site itself, which each row builds anew.
        switch (fault) {
        case Fault::DatabaseDown:
            // libpq takes a PGHOST that starts with a slash as the directory of the server's
            // socket. The export folder holds no socket, so the connection fails although the
            // server is running.
            environment = {{QStringLiteral("PGHOST"), site.exportRoot.path()}};
            break;
        case Fault::ModuleTablesWithoutTheRight:
            // The child logs in as the usual user and PGOPTIONS switches its session to the
            // restricted role, which therefore needs neither a password nor the LOGIN right.
            environment = {{QStringLiteral("PGOPTIONS"), QStringLiteral("-c role=") + withoutDdl(site)}};
            break;
        case Fault::FolderNotWritable:
            // /proc exists but refuses new files even to root, so the fault also appears where the
            // tests run as root, which a folder's permission bits would not ensure.
            site.db.exec(QStringLiteral("UPDATE valto_ven.parametros SET caminho_gravacao_arquivo_exp = '/proc' "
                                        "WHERE codigo_empresa = 3"));
            break;
        case Fault::ServiceDown:
            site.writeSettings(site.settingsValues({{QStringLiteral("visilog/endpoint"), unusedHttpsAddress()}}));
            break;
        case Fault::CertificateNotTrusted:
            // Leaving the key out takes away the trust in the test authority, while the service
            // itself stays up and reachable.
            site.writeSettings(site.settingsValues({{QStringLiteral("net/ca_file"), QString()}}));
            break;
        case Fault::SecretFileReadableByOthers:
            // Owner read and write plus read for group and others make 0644, the mode the expected
            // line quotes.
            QFile::setPermissions(DemoSite::settingsPath(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
            break;
        case Fault::ClockTenMinutesOff:
            site.db.setServerClockOffset(600);
            break;
        case Fault::SettingMissing:
            site.writeSettings(site.settingsValues({{QStringLiteral("visilog/namespace"), QString()}}));
            break;
        }
        // A role belongs to the whole server and would outlive the test's database. The guard is
        // declared after site, so it runs while the connection is still open, also when a QVERIFY2
        // returns early. DROP OWNED comes first because PostgreSQL refuses to drop a role that
        // still holds grants.
        const auto dropRole = qScopeGuard([&] {
            if (fault == Fault::ModuleTablesWithoutTheRight)
                site.db.exec(QStringLiteral("DROP OWNED BY %1; DROP ROLE %1").arg(withoutDdl(site)));
        });
        const ProgramRun run = runRouting(site.db.name(), arguments, environment);
        QVERIFY2(run.status == 1, qPrintable(run.out + run.err));
        // MultilineOption lets ^ match at the start of each line; without it only the first line
        // of the report could match.
        const QRegularExpression expected(line, QRegularExpression::MultilineOption);
        QVERIFY2(expected.match(run.out).hasMatch(), qPrintable(run.out));
    }

private:
    // A role that may read the host's tables but not create the module's, which are gone.
    static QString withoutDdl(DemoSite& site)
    {
        // Built from the database's name, so that tests running side by side on one server do not
        // share a role.
        const QString role = site.db.name() + QStringLiteral("_sem_ddl");
        // The scope guard calls this a second time to learn the name. Finding the role then
        // returns early, before the tables, already gone, would be dropped again.
        if (site.db.value(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = :r"), {{QStringLiteral("r"), role}})
                .isValid())
            return role;
        site.db.exec(
            QStringLiteral("DROP TABLE valto_mat.integracao_log_reenvio, valto_mat.integracao_execucao_arquivo, "
                           "valto_mat.integracao_execucao_publicacao, valto_mat.integracao_execucao, "
                           "valto_mat.integracao_pedido_envio, valto_mat.integracao_modulo_versao"));
        // USAGE and SELECT let the role read the host's tables; without CREATE on the schemas it
        // cannot add the module's.
        site.db.exec(QStringLiteral("CREATE ROLE %1; GRANT USAGE ON SCHEMA valto, valto_ven, valto_fis, valto_mat, "
                                    "valto_nfe TO %1; GRANT SELECT ON ALL TABLES IN SCHEMA valto, valto_ven, "
                                    "valto_fis, valto_mat, valto_nfe TO %1")
                         .arg(role));
        return role;
    }

    // An https address on which nothing listens.
    static QString unusedHttpsAddress()
    {
        // listen() without a port lets the system choose a free one, and closing the probe leaves
        // nothing behind it. The address serves as long as no other process takes that port before
        // the run.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("https://127.0.0.1:%1").arg(port);
    }
};

QTEST_GUILESS_MAIN(TestSiteCheck)
#include "tst_site_check.moc"
