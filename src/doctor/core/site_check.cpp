/*
 * Examines an installation and hands each finding, with advice in Portuguese, to a callback as
 * soon as it is known. checkSite goes from the settings files to the connection and the company's
 * session, then checkSession runs checkEverything: server, schema, module tables, clock,
 * companies, monitoring and pending work. A step whose failure would make the next ones
 * meaningless ends the course or skips them. Exceptions from the database checks become a last
 * finding. The session's company is changed on the way and set back at the end.
 */
#include "doctor/core/site_check.h"

#include "dispatch/core/dispatch_files.h"
#include "dispatch/core/visilog_rotas_ws.h"
#include "monitoring/core/monitoring_session.h"
#include "net/http_transport.h"
#include "net/service_probe.h"
#include "routing_screen/core/layout_rules.h"
#include "routing_screen/core/routing_lists.h"
#include "sefaz/core/sefaz_consult.h"
#include "shell/core/clock.h"
#include "shell/core/connection.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/module_schema.h"
#include "shell/core/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryFile>
#include <QUrl>
#include <cstdlib>

namespace routing::site_check {

namespace {

// The clocks may differ by this much before it is said, and by this much before it is an error.
constexpr qint64 clockWarningSeconds = 60;
// Both limits must be passed, not just reached: a drift of 60 s is fine, 61 to 300 s give a
// warning and 301 s an error.
constexpr qint64 clockErrorSeconds = 300;
// A certificate that ends sooner than this is said.
constexpr qint64 certificateWarningDays = 30;
// A run still "Em andamento" this long ago did not end.
constexpr int stuckRunHours = 1;

// The advice stays empty, which makes lineOf end the line after the text.
Finding ok(const QString& subject, const QString& text)
{
    return {Level::Ok, subject, text, {}};
}

Finding warning(const QString& subject, const QString& text, const QString& advice)
{
    return {Level::Warning, subject, text, advice};
}

Finding error(const QString& subject, const QString& text, const QString& advice)
{
    return {Level::Error, subject, text, advice};
}

// The number goes in first and the free text last, so a percent sign in the text is not taken for
// a place to fill.
QString companySubject(int company, const QString& what)
{
    return QStringLiteral("Empresa %1: %2").arg(company).arg(what);
}

// Rebuilds the Unix mode from Qt's flags: read and write for the owner and read for the group give
// 0400 + 0200 + 040, shown as "0640".
QString octal(QFileDevice::Permissions permissions)
{
    int mode = 0;
    // Qt's flags have other values than the mode bits, so each is paired with its own. The flags
    // for the current user are left out, since they repeat rights already told by owner, group or
    // others.
    const std::pair<QFileDevice::Permission, int> bits[] = {{QFileDevice::ReadOwner, 0400},
                                                            {QFileDevice::WriteOwner, 0200},
                                                            {QFileDevice::ExeOwner, 0100},
                                                            {QFileDevice::ReadGroup, 040},
                                                            {QFileDevice::WriteGroup, 020},
                                                            {QFileDevice::ExeGroup, 010},
                                                            {QFileDevice::ReadOther, 04},
                                                            {QFileDevice::WriteOther, 02},
                                                            {QFileDevice::ExeOther, 01}};
    for (const auto& [permission, bit] : bits) {
        if (permissions & permission)
            mode |= bit;
    }
    return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'));
}

// Gives exactly one finding for a file: unreadable, exposed or in order. userFile chooses the
// advice, since a personal file is meant for one user (600) and the shared one for a group (640).
void checkSettingsFile(const QString& path, bool userFile, const Report& report)
{
    const QString subject = QStringLiteral("Configurações");
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    // The caller has seen that the file exists, so a failure here is a matter of rights and not of
    // a missing file.
    if (!info.isReadable()) {
        report(error(subject,
                     QStringLiteral("o arquivo %1 existe, mas este usuário não pode lê-lo").arg(shown),
                     userFile ? QStringLiteral("Dê ao usuário o direito de ler o arquivo (chmod 600).")
                              : QStringLiteral("Dê a leitura ao grupo dos usuários do módulo (chown root:routing; "
                                               "chmod 640).")));
        return;
    }
    // A text that is not empty serves as the sign of exposure; the finding is worded here, to show
    // the permissions found.
    if (const QString exposed = settingsExposureWarning(path, userFile); !exposed.isEmpty()) {
        report(error(subject,
                     QStringLiteral("o arquivo %1 guarda senhas e pode ser lido por outros usuários (permissões %2)")
                         .arg(shown, octal(QFile(path).permissions())),
                     userFile
                         ? QStringLiteral("Restrinja-o ao seu usuário: chmod 600 %1.").arg(shown)
                         : QStringLiteral("Restrinja-o ao grupo dos usuários do módulo: chmod 640 %1.").arg(shown)));
        return;
    }
    report(ok(subject, QStringLiteral("%1 (permissões %2)").arg(shown, octal(QFile(path).permissions()))));
}

// A required key of the settings, said missing with the file to add it to.
void requireSetting(const Settings& settings, const QString& subject, const QString& key, const Report& report)
{
    if (!settings.value(key).toString().trimmed().isEmpty())
        return;
    // "visilog/endpoint" is split at its first slash into the group "visilog" and the name
    // "endpoint", the two things a user needs to find the place in the file.
    const QString group = key.section(QLatin1Char('/'), 0, 0);
    report(error(
        subject,
        QStringLiteral("falta \"%1\" no grupo [%2] das configurações").arg(key.section(QLatin1Char('/'), 1), group),
        QStringLiteral("Informe-o em %1 (ou em /etc/routing/routing.ini).")
            .arg(QDir::toNativeSeparators(settings.fileName()))));
}

// The path, the query and a login within the address are left out, so none of them gets into a
// finding. Two addresses on one server give the same text, by which checkMonitoring probes each
// server once.
QString originOf(const QUrl& url)
{
    return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(portOf(url));
}

// DNS, TCP, TLS and an HTTP answer of the service's address, without a login.
void checkService(const QString& subject, const QUrl& url, bool credentials, const Report& report)
{
    // Other schemes never reach the probe. toDisplayString leaves out a password that the address
    // may hold.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        report(error(subject,
                     QStringLiteral("o endereço \"%1\" não é um endereço http ou https").arg(url.toDisplayString()),
                     QStringLiteral("Corrija o endereço do serviço.")));
        return;
    }
    const QString origin = originOf(url);
    // credentials says that the module sends a login to this address in its daily work; the probe
    // sends none. An address that the module would refuse to use is reported without being
    // contacted, as an answer from it would prove nothing.
    if (credentials && !mayCarryCredentials(url, NetSettings::fromSettings().allowHttp)) {
        report(error(
            subject,
            QStringLiteral("%1 recebe credenciais por http, que o módulo não envia sem conexão segura").arg(origin),
            QStringLiteral("Use https, ou inclua %1 em allow_http do grupo [net] das configurações.").arg(url.host())));
        return;
    }
    const ServiceProbe probe = probeService(url);
    // reached is the stage at which the probe stopped. Each failed stage has its own advice and
    // returns; Answered alone goes on to judge the status and the certificate.
    switch (probe.reached) {
    case ServiceProbe::Stage::Dns:
        report(error(
            subject,
            QStringLiteral("o nome de %1 (ou o do proxy) não foi encontrado no DNS: %2").arg(url.host(), probe.error),
            QStringLiteral("Confira o endereço, o proxy ([net] proxy) e o DNS desta máquina.")));
        return;
    case ServiceProbe::Stage::Connect:
        report(error(subject,
                     QStringLiteral("sem conexão com %1: %2").arg(origin, probe.error),
                     QStringLiteral("Confira se o serviço está no ar e se um firewall ou o proxy bloqueia a porta.")));
        return;
    case ServiceProbe::Stage::Tls:
        report(error(subject,
                     QStringLiteral("o certificado de %1 não foi aceito: %2").arg(origin, probe.error),
                     QStringLiteral("Confira a validade do certificado do servidor e a autoridade que o assina "
                                    "(ca_file do grupo [net] das configurações).")));
        return;
    case ServiceProbe::Stage::Http:
        report(error(subject,
                     QStringLiteral("%1 não deu uma resposta HTTP: %2").arg(origin, probe.error),
                     QStringLiteral("Confira se o endereço é o do serviço.")));
        return;
    case ServiceProbe::Stage::Answered:
        break;
    }
    // Any status outside the three gateway ones below counts as reached, 401, 404 and 405 too: the
    // question is whether a server speaks HTTP there, and the probe has no login to show.
    QString text = QStringLiteral("%1 respondeu (HTTP %2, %3 ms)").arg(origin).arg(probe.status).arg(probe.elapsedMs);
    // A gateway's answer (the proxy's, or the server's front) says that the service behind it is not there.
    if (probe.status == 502 || probe.status == 503 || probe.status == 504) {
        report(error(subject, text, QStringLiteral("O serviço está fora do ar ou o proxy não o alcança.")));
        return;
    }
    // Without a valid date there is no certificate to judge, and the answer alone makes the
    // finding.
    if (probe.certificateExpiry.isValid()) {
        // daysTo counts midnights, not spans of 24 hours: from 23:00 to 01:00 the next day is 1.
        // With the limit of 30, a certificate with 29 days left is a warning and one with 30 is
        // not; an expired one gives a negative number and so a warning as well.
        const qint64 days = QDateTime::currentDateTimeUtc().daysTo(probe.certificateExpiry);
        text += QStringLiteral("; certificado válido até %1")
                    .arg(probe.certificateExpiry.toString(QStringLiteral("dd/MM/yyyy")));
        if (days < certificateWarningDays) {
            report(
                warning(subject, text, QStringLiteral("O certificado vence em %1 dias: peça a renovação.").arg(days)));
            return;
        }
    }
    report(ok(subject, text));
}

void checkServer(Database& db, const Report& report)
{
    Rows server = db.run(QStringLiteral("SELECT current_database(), current_user, current_setting('server_version')"));
    // A SELECT of plain expressions without a table gives exactly one row, so the result of next()
    // needs no test.
    server.next();
    report(ok(QStringLiteral("Banco de dados"),
              QStringLiteral("%1 como %2, PostgreSQL %3")
                  .arg(server.value(0).toString(), server.value(1).toString(), server.value(2).toString())));
}

bool checkHostSchema(Database& db, const Report& report)
{
    // to_regnamespace gives NULL for an unknown schema where a cast would raise an error, so the
    // question can be put to any PostgreSQL database.
    if (db.value(QStringLiteral("SELECT to_regnamespace('valto') IS NOT NULL")).toBool())
        return true;
    report(error(QStringLiteral("Banco de dados"),
                 QStringLiteral("não é um banco do ERP: falta o esquema \"valto\""),
                 QStringLiteral("Carregue-o com psql -v ON_ERROR_STOP=1 -f share/routing/db/host_schema.sql.")));
    return false;
}

// Whether this user may run the module's script: create tables in valto_mat and alter those that are there.
bool mayInstallModuleTables(Database& db)
{
    // In PostgreSQL ownership, not a grant, decides who may alter a table, so each existing
    // table's owner must be a role whose rights this user has. USAGE asks for rights that hold at
    // once, without SET ROLE. Tables not made yet are absent from pg_tables and don't count
    // against the user.
    return db
        .value(QStringLiteral(
                   "SELECT has_schema_privilege('valto_mat', 'CREATE')\n"
                   "   AND NOT EXISTS (SELECT 1 FROM pg_tables\n"
                   "                    WHERE schemaname || '.' || tablename = ANY (string_to_array(:tables, ','))\n"
                   "                      AND NOT pg_has_role(tableowner, 'USAGE'))"),
               {{QStringLiteral("tables"), moduleTableNames().join(QLatin1Char(','))}})
        .toBool();
}

// Present at this build's version, and open to this user; true when the module can keep its rows.
bool checkModuleTables(Database& db, const Report& report)
{
    const QString subject = QStringLiteral("Tabelas do módulo");
    const int installed = installedModuleSchemaVersion(db);
    // Version 0 stands for no tables at all. An older version ends the check here; an equal or a
    // newer one goes on to the question of rights.
    if (installed < moduleSchemaVersion) {
        const QString found =
            installed == 0 ? QStringLiteral("não existem") : QStringLiteral("estão na versão %1").arg(installed);
        // The same lack is a warning when this user's own work will cure it and an error when an
        // administrator has to act. The result is false either way, so the monitoring checks are
        // left out.
        if (mayInstallModuleTables(db)) {
            report(warning(subject,
                           QStringLiteral("%1; a versão deste módulo é %2").arg(found).arg(moduleSchemaVersion),
                           QStringLiteral("O módulo as cria na primeira operação, ou execute "
                                          "share/routing/db/module_schema.sql.")));
        } else {
            report(error(subject,
                         QStringLiteral("%1, a versão deste módulo é %2, e este usuário não tem o direito de "
                                        "criá-las")
                             .arg(found)
                             .arg(moduleSchemaVersion),
                         QStringLiteral("Peça ao administrador do banco de dados que execute "
                                        "share/routing/db/module_schema.sql.")));
        }
        return false;
    }
    // has_table_privilege() with several rights is true when any one of them is held: each is asked alone.
    Rows denied =
        db.run(QStringLiteral("SELECT string_agg(T, ', ' ORDER BY T) FROM unnest(string_to_array(:tables, ',')) T\n"
                              " WHERE T <> 'valto_mat.integracao_modulo_versao'\n"
                              "   AND NOT (has_table_privilege(T, 'SELECT') AND has_table_privilege(T, 'INSERT')\n"
                              "            AND has_table_privilege(T, 'UPDATE') AND has_table_privilege(T, 'DELETE'))"),
               {{QStringLiteral("tables"), moduleTableNames().join(QLatin1Char(','))}});
    // string_agg over no rows still gives one row, with NULL in it: NULL means that no table lacks
    // a right. Otherwise the text lists the tables concerned, which goes into the finding as it
    // is. The version table is not part of the question.
    denied.next();
    if (!denied.isNull(0)) {
        report(error(subject,
                     QStringLiteral("este usuário não pode ler e gravar em %1").arg(denied.value(0).toString()),
                     QStringLiteral("Peça ao administrador do banco de dados os direitos (GRANT SELECT, INSERT, "
                                    "UPDATE, DELETE).")));
        return false;
    }
    // Comes after the rights, since a missing right stops the work and a newer version does not:
    // the warning still returns true.
    if (installed > moduleSchemaVersion) {
        report(warning(subject,
                       QStringLiteral("estão na versão %1, mais nova que a deste módulo (%2)")
                           .arg(installed)
                           .arg(moduleSchemaVersion),
                       QStringLiteral("Instale nesta estação a versão do módulo que as outras usam.")));
        return true;
    }
    report(ok(subject, QStringLiteral("versão %1, com leitura e gravação para este usuário").arg(installed)));
    return true;
}

// Present and writable: a file is made there under a hidden name, as a dispatch makes its files, and removed.
void checkExportFolder(int company, const QString& folder, const Report& report)
{
    const QString subject = companySubject(company, QStringLiteral("pasta de exportação"));
    // An empty path must be told apart from a folder that is not there, because the remedy is a
    // parameter and not a mkdir.
    if (folder.isEmpty()) {
        report(error(subject,
                     dispatch_files::exportFolderMessage,
                     QStringLiteral("Informe o \"Caminho Arquivo Exportação\" nos Parâmetros Venda.")));
        return;
    }
    const QString shown = QDir::toNativeSeparators(folder);
    if (!QFileInfo(folder).isDir()) {
        report(error(subject,
                     QStringLiteral("a pasta %1 não existe").arg(shown),
                     QStringLiteral("Crie-a, com gravação para os usuários do módulo (mkdir -p %1).").arg(shown)));
        return;
    }
    // The X's are replaced by random characters, so two checks at the same time don't meet in one
    // file. The object removes its file when it goes out of scope, on the failing way too.
    QTemporaryFile staging(QDir(folder).filePath(QStringLiteral(".~doctor-XXXXXX.tmp")));
    // flush() hands Qt's buffer to the system; without it a write that fails, on a full disk for
    // instance, could go unnoticed, as write() may just have filled the buffer. The tests stop at
    // the first failure, so errorString() tells of that step.
    if (!staging.open() || staging.write("routing doctor\n") < 0 || !staging.flush()) {
        report(error(subject,
                     QStringLiteral("não é possível gravar na pasta %1: %2").arg(shown, staging.errorString()),
                     QStringLiteral("Dê aos usuários do módulo o direito de gravar nela.")));
        return;
    }
    report(ok(subject, QStringLiteral("%1, com gravação").arg(shown)));
}

void checkSefazManager(Database& db, int company, const Report& report)
{
    const QString subject = companySubject(company, QStringLiteral("gerenciador SEFAZ"));
    HttpTransport transport;
    TF_SEFAZ consult(db, transport);
    const std::optional<TF_SEFAZ::ManagerAddress> address = consult.managerAddress();
    // With an address the probe's finding is the whole result, and withLogin decides whether plain
    // http is questioned.
    if (address) {
        checkService(subject, address->url, address->withLogin, report);
        return;
    }
    // A missing address matters when some order category asks for the consultation, so that is
    // looked up before anything is said. If none asks for it, the company gets no SEFAZ finding at
    // all. The query itself names no company.
    const bool asked = db.value(QStringLiteral("SELECT EXISTS (SELECT 1 FROM VALTO_VEN.CATEGORIA_PEDIDO "
                                               "WHERE CONSULTA_SIT_CLIENTE_SEFAZ > 0)"))
                           .toBool();
    if (asked)
        report(warning(
            subject,
            QStringLiteral("sem parâmetros NFE: os pedidos de categoria com consulta SEFAZ saem sem ela"),
            QStringLiteral("Cadastre o gerenciador de documentos eletrônicos da empresa (VALTO_NFE.PARAMETROS).")));
}

void checkVisilog(const QVariantMap& parameters, int company, const Report& report)
{
    const QString subject = companySubject(company, QStringLiteral("serviço de rotas da Visilog"));
    const auto settings = openSettings();
    // Both keys are gone through before leaving, so one run names all that is missing; the address
    // is formed only when both are there.
    bool complete = true;
    for (const QString& key : {QStringLiteral("visilog/endpoint"), QStringLiteral("visilog/namespace")}) {
        if (settings->value(key).toString().trimmed().isEmpty()) {
            requireSetting(*settings, subject, key, report);
            complete = false;
        }
    }
    // A missing password or user is a warning and doesn't stop the check: the probe needs neither,
    // so the service's address can still be tried.
    if (settings->value(QStringLiteral("visilog/password")).toString().isEmpty())
        report(warning(subject,
                       QStringLiteral("falta \"password\" no grupo [visilog] das configurações"),
                       QStringLiteral("Informe a senha do serviço (AUT_SENHA).")));
    if (parameters.value(QStringLiteral("USUARIO_WS_VISILOG")).toString().trimmed().isEmpty())
        report(warning(subject,
                       QStringLiteral("a empresa não tem o usuário do serviço (USUARIO_WS_VISILOG)"),
                       QStringLiteral("Informe-o nos Parâmetros Venda.")));
    if (!complete)
        return;
    QString endpoint = settings->value(QStringLiteral("visilog/endpoint")).toString().trimmed();
    // The client cuts the slashes in the same way before it adds the path, so the address probed
    // is the one that the real query calls.
    while (endpoint.endsWith(QLatin1Char('/')))
        endpoint.chop(1);
    // The service counts as one that receives credentials because each query's envelope carries
    // the account's password.
    checkService(subject, QUrl(endpoint + visilogServicePath), true, report);
}

void checkCompany(Database& db, int company, const Report& report)
{
    const QVariantMap parameters = routing_lists::companyParameters(db, company);
    // Without a parameter row there is no layout, folder or login to judge, so the company's
    // remaining checks are left out and the next company follows.
    if (parameters.isEmpty()) {
        report(error(companySubject(company, QStringLiteral("parâmetros")),
                     QStringLiteral("a empresa não tem parâmetros de venda cadastrados (VALTO_VEN.PARAMETROS)"),
                     QStringLiteral("Cadastre os Parâmetros Venda da empresa.")));
        return;
    }
    // Makes this company the session's before its further checks. checkEverything sets the former
    // one back when all are done.
    db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(:empresa)"), {{QStringLiteral("empresa"), company}});
    const int layout = routing_lists::layoutCode(parameters);
    report(ok(companySubject(company, QStringLiteral("parâmetros")),
              QStringLiteral("layout de exportação %1, integração de monitoramento \"%2\"")
                  .arg(layout)
                  .arg(parameters.value(QStringLiteral("LAYOUT_INTEGRACAO")).toString().trimmed())));
    // Ravex is the one layout whose folder is not looked at. Visilog gets two checks, the folder
    // for its workbooks and the route service.
    if (layout != LayoutRules::Ravex)
        checkExportFolder(company, dispatch_files::exportFolder(parameters), report);
    if (layout == LayoutRules::Visilog)
        checkVisilog(parameters, company, report);
    checkSefazManager(db, company, report);
}

// The monitoring screen's pane of the check: the last red line is the failure's reason.
class CollectingPane : public monitoring::ProgressPane {
public:
    void exibirLog(const QString& texto, monitoring::LineColour cor) override
    {
        // A later red line replaces an earlier one, and lines of other colours are dropped.
        if (cor == monitoring::LineColour::Red)
            failure = texto;
    }
    QString failure;
};

void checkMonitoring(Database& db, const Request& request, const Report& report)
{
    HttpTransport transport;
    CollectingPane pane;
    monitoring::MonitoringSession session(db, transport, pane, request.clock);
    // The monitoring is checked for one company, not for each: when the request names none,
    // company 1 is taken.
    session.vCodigoEmpresa = request.company.value_or(1);
    // The order counts: the company is set first, FormShow then works with it, and the
    // integration's code and API are read after that.
    session.FormShow();
    const QString code = session.integracao();
    const QString subject = QStringLiteral("Monitoramento");
    if (code.isEmpty())
        return; // no monitoring service is configured
    // 0 means that no API is chosen. The resources below are looked up by that number, so there
    // would be nothing to probe.
    if (session.vIdApi == 0) {
        report(error(subject,
                     QStringLiteral("a integração \"%1\" não tem a API de comunicação parametrizada").arg(code),
                     QStringLiteral("Informe-a nos Parâmetros Comerciais, aba Sistema Monitoramento.")));
        return;
    }
    const auto settings = openSettings();
    // Which settings are required depends on the code: "X" needs the two ravex keys and "T" the
    // trafegus one; for other codes none is asked for. A missing key is reported and the check
    // goes on, since the addresses can be probed without it.
    if (code == QLatin1String("X")) {
        requireSetting(*settings, subject, QStringLiteral("ravex/username"), report);
        requireSetting(*settings, subject, QStringLiteral("ravex/password"), report);
    } else if (code == QLatin1String("T")) {
        requireSetting(*settings, subject, QStringLiteral("trafegus/app_code"), report);
    }
    Rows resources = db.run(QStringLiteral("SELECT STORED_PROCEDURE FROM VALTO_MAT.INTEGRACAO_RECURSO\n"
                                           " WHERE ID_INTEGRACAO_API = :api ORDER BY ID_INTEGRACAO_RECURSO"),
                            {{QStringLiteral("api"), session.vIdApi}});
    // Several resources may lie on one server. Addresses that differ just in their path have the
    // same origin, so that server is probed once, with the first of its addresses in the order of
    // the resources.
    QSet<QString> origins;
    while (resources.next()) {
        const QUrl url(resources.value(0).toString().trimmed());
        // A text that is no address with a host is passed over without a finding. Only when none
        // is left over does the error below speak of it.
        if (url.isValid() && !url.host().isEmpty() && !origins.contains(originOf(url))) {
            origins.insert(originOf(url));
            checkService(QStringLiteral("Monitoramento (API %1)").arg(session.vIdApi), url, true, report);
        }
    }
    if (origins.isEmpty())
        report(
            error(subject,
                  QStringLiteral("a API %1 não tem recursos com endereço no console de integração").arg(session.vIdApi),
                  QStringLiteral("Cadastre os recursos da API no Console de Integração.")));
    // The login is a real call to the service with the configured account, unlike the probes
    // above, so it is made on request alone.
    if (!request.login)
        return;
    const QString loginSubject = QStringLiteral("Monitoramento: login");
    // "T" has no token to fetch and counts as fine without a call. For the other codes
    // requestNewToken writes its reason to the pane, from where the error finding takes it.
    if (code == QLatin1String("T"))
        report(ok(loginSubject, QStringLiteral("a Trafegus não pede token: cada chamada leva o login do console")));
    else if (session.requestNewToken(session.vIdApi, QStringLiteral("Authenticate")))
        report(ok(loginSubject, QStringLiteral("token obtido com o login configurado")));
    else
        report(error(loginSubject,
                     pane.failure,
                     QStringLiteral("Confira o login do serviço no Console de Integração e nas configurações.")));
}

// The clocks compared as the screen compares them (wall-clock times): a difference of whole hours is another
// time zone, which the screen takes up to three hours; anything else is a clock that is wrong.
void checkClock(Database& db, const Request& request, const Report& report)
{
    const QString subject = QStringLiteral("Relógio");
    const QDateTime server = db.DataHoraServidor();
    const QDateTime workstation = request.clock();
    // Positive when the server is ahead of this workstation, negative when it is behind.
    const qint64 seconds = workstation.secsTo(server);
    // Rounds to the nearest hour. Integer division cuts toward zero, so half an hour is added away
    // from zero first: 3725 s gives 5525 / 3600 = 1 hour, and -3500 s gives -5300 / 3600 = -1
    // hour.
    const qint64 hours = (seconds + (seconds >= 0 ? 1800 : -1800)) / 3600;
    // What is left beside the whole hours: 125 s for 3725 s, and 100 s for -3500 s. Its sign can
    // differ from that of the whole difference, so the tests below take it without sign.
    const qint64 drift = seconds - hours * 3600;
    const QString side = seconds >= 0 ? QStringLiteral("à frente") : QStringLiteral("atrás");
    const QString advice = QStringLiteral("Acerte o relógio desta estação ou do servidor (NTP).");
    // Asked before the drift, because a difference this large keeps the screen from opening even
    // when it is an exact number of hours. The branches after it go from the worst to the
    // harmless: 7210 s is 2 hours with a drift of 10 s, and so ends as a matter of time zones.
    if (!clocksAgree(server, workstation)) {
        report(error(subject,
                     QStringLiteral("o relógio do servidor está %1 s %2 do desta estação, e a tela não abre com mais "
                                    "de três horas de diferença")
                         .arg(std::abs(seconds))
                         .arg(side),
                     advice));
    } else if (std::abs(drift) > clockErrorSeconds) {
        // The text gives the whole difference and not the drift, as that is what a user sees when
        // comparing the two clocks.
        report(error(
            subject,
            QStringLiteral("o relógio do servidor está %1 s %2 do desta estação").arg(std::abs(seconds)).arg(side),
            advice));
    } else if (std::abs(drift) > clockWarningSeconds) {
        report(warning(
            subject,
            QStringLiteral("o relógio do servidor está %1 s %2 do desta estação").arg(std::abs(seconds)).arg(side),
            advice));
    } else if (hours != 0) {
        report(warning(subject,
                       QStringLiteral("o relógio do servidor está %1 h %2 do desta estação: fusos horários diferentes")
                           .arg(std::abs(hours))
                           .arg(side),
                       QStringLiteral("As datas e horas que o módulo grava são as do servidor; confira o fuso "
                                      "horário desta estação.")));
    } else {
        // Reached with no whole hour and at most 60 s of drift, so the number shown is never above
        // 60.
        report(ok(subject, QStringLiteral("a diferença para o servidor é de %1 s").arg(std::abs(seconds))));
    }
}

// Failed monitoring calls waiting to be sent again, and runs that began long ago and never ended.
void checkPendingWork(Database& db, const Request& request, const Report& report)
{
    // Without a company the parameter is an empty QVariant, which arrives as NULL; the "OR
    // :empresa IS NULL" in both queries then lets all companies through. The casts give that NULL
    // a type. Both queries share this map, though the first has no use for the hours.
    const QVariantMap params{{QStringLiteral("empresa"), request.company ? QVariant(*request.company) : QVariant()},
                             {QStringLiteral("horas"), stuckRunHours}};
    // A row in the resend table is not enough: it counts when its log entry is still marked with
    // RESOLVE_INTEGRACAO = 1.
    const qint64 pending =
        db.value(QStringLiteral("SELECT count(*) FROM VALTO_MAT.INTEGRACAO_LOG_REENVIO R\n"
                                "  JOIN VALTO_MAT.INTEGRACAO_LOG L ON L.ID_INTEGRACAO_LOG = R.ID_INTEGRACAO_LOG\n"
                                " WHERE L.RESOLVE_INTEGRACAO = 1\n"
                                "   AND (R.CODIGO_EMPRESA = CAST(:empresa AS integer) OR :empresa IS NULL)"),
                 params)
            .toLongLong();
    if (pending > 0)
        report(warning(QStringLiteral("Chamadas pendentes"),
                       QStringLiteral("%1 chamadas do monitoramento falharam e esperam reenvio").arg(pending),
                       QStringLiteral("routing --company N monitor resend --pending (ou \"Reenviar\" no Log de "
                                      "Integração).")));
    else
        report(ok(QStringLiteral("Chamadas pendentes"), QStringLiteral("nenhuma")));
    // The age is measured with the server's own time, so a wrong clock on this workstation doesn't
    // make a run look stuck. A run begun less than an hour ago may still be working and is left
    // out.
    Rows stuck = db.run(
        QStringLiteral("SELECT count(*), string_agg(DISTINCT CAST(codigo_empresa AS varchar), ', '), min(inicio)\n"
                       "  FROM valto_mat.integracao_execucao\n"
                       " WHERE resultado = 'Em andamento'\n"
                       "   AND inicio < valto.sysdate() - make_interval(hours => CAST(:horas AS integer))\n"
                       "   AND (codigo_empresa = CAST(:empresa AS integer) OR :empresa IS NULL)"),
        params);
    // An aggregate without GROUP BY gives one row even when no run matches, with 0 as the count
    // and NULL for the companies and the date, which are read just when the count is above 0.
    stuck.next();
    if (stuck.value(0).toLongLong() > 0)
        report(warning(QStringLiteral("Execuções"),
                       QStringLiteral("%1 execuções (empresas %2) estão \"Em andamento\" há mais de uma hora, desde %3")
                           .arg(stuck.value(0).toLongLong())
                           .arg(stuck.value(1).toString(),
                                stuck.value(2).toDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"))),
                       QStringLiteral("Foram interrompidas: routing --company N recover termina as remessas; veja "
                                      "o Histórico.")));
    else
        report(ok(QStringLiteral("Execuções"), QStringLiteral("nenhuma execução interrompida")));
}

QList<int> companiesToCheck(Database& db, const Request& request)
{
    // A company that was asked for is taken as given; the permission is tested only when the list
    // is drawn from the database.
    if (request.company)
        return {*request.company};
    QList<int> companies;
    Rows rows = db.run(QStringLiteral("SELECT P.CODIGO_EMPRESA FROM VALTO_VEN.PARAMETROS P\n"
                                      " WHERE VALTO.PERMISSAO_EMPRESA(P.CODIGO_EMPRESA) = 1\n"
                                      " ORDER BY P.CODIGO_EMPRESA"));
    while (rows.next())
        companies << rows.value(0).toInt();
    return companies;
}

void checkEverything(Database& db, const Request& request, const Report& report)
{
    checkServer(db, report);
    // The checks below call functions and read tables of the ERP's schemas, so without them each
    // would fail with a query error instead of a helpful finding.
    if (!checkHostSchema(db, report))
        return;
    // Kept for later and not acted on yet: the clock and the companies don't need the module's
    // tables, so their findings still come when the tables are not ready.
    const bool moduleTables = checkModuleTables(db, report);
    checkClock(db, request, report);
    // Has to be read before the first checkCompany, which changes the session's company.
    const int sessionCompany = db.EmpresaAtual();
    // Runs on each way out of the function, an exception from a check included. Its own exceptions
    // must stay inside, since one that left the guard's destructor would end the program.
    const auto restore = qScopeGuard([&db, sessionCompany] {
        try {
            db.runDespiteCancel(QStringLiteral("SELECT valto.pkg_valto_set_empresa(:empresa)"),
                                {{QStringLiteral("empresa"), sessionCompany}});
        } catch (const std::exception&) {
            // The session is gone, and its company with it.
        }
    });
    const QList<int> companies = companiesToCheck(db, request);
    // This is an error but no reason to stop: the loop below then has nothing to do, and the
    // monitoring and the pending work are still checked.
    if (companies.isEmpty())
        report(error(QStringLiteral("Empresas"),
                     QStringLiteral("nenhuma empresa com parâmetros de venda está liberada para este usuário"),
                     QStringLiteral("Libere as empresas ao usuário (VALTO.USUARIO_EMPRESA).")));
    for (int company : companies)
        checkCompany(db, company, report);
    // The monitoring service's calls are logged in the module's tables: without them none is made.
    if (!moduleTables) {
        report(warning(QStringLiteral("Monitoramento"),
                       QStringLiteral("não verificado: as tabelas do módulo não estão prontas"),
                       QStringLiteral("Resolva as tabelas do módulo e execute o diagnóstico de novo.")));
        return;
    }
    checkMonitoring(db, request, report);
    checkPendingWork(db, request, report);
}

} // namespace

QString levelName(Level level)
{
    switch (level) {
    case Level::Ok:
        return QStringLiteral("OK");
    case Level::Warning:
        return QStringLiteral("AVISO");
    case Level::Error:
        return QStringLiteral("ERRO");
    }
    // Reached just by a value outside the enumeration, which then gets an empty name.
    return {};
}

// The level is filled up to six characters, so the subjects stand in one column: "OK" gets four
// blanks, "AVISO" one and "ERRO" two. simplified() turns line breaks and runs of blanks in the
// text into single blanks.
QString lineOf(const Finding& finding)
{
    // One line each, whatever the server's message holds.
    QString line =
        levelName(finding.level).leftJustified(6) + finding.subject + QStringLiteral(": ") + finding.text.simplified();
    // The full stop between text and advice is added here, so the texts of the findings are
    // written without one at their end.
    if (!finding.advice.isEmpty())
        line += QStringLiteral(". ") + finding.advice;
    return line;
}

void checkSettingsFiles(const Report& report)
{
    // The list runs from the user's own file to the shared ones, which is why the index 0 below
    // marks the user's file.
    const QStringList paths = Settings().fileNames();
    bool found = false;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        // A file that is not there is normal, as one of them is enough; the warning comes when
        // none of them exists, and then names all the places that were searched.
        if (!QFileInfo::exists(paths[i]))
            continue;
        found = true;
        checkSettingsFile(paths[i], i == 0, report);
    }
    if (!found)
        report(warning(
            QStringLiteral("Configurações"),
            QStringLiteral("nenhum arquivo de configurações encontrado (%1)").arg(paths.join(QStringLiteral(", "))),
            QStringLiteral("Crie /etc/routing/routing.ini a partir de "
                           "share/doc/routing/examples/routing.ini.")));
}

void checkSession(Database& db, const Request& request, const Report& report)
{
    // One handler serves all checks: a failed query stops the ones after it, the findings already
    // reported stand, and the exception's text becomes the last finding. So callers of this
    // function get no standard exception from a check.
    try {
        checkEverything(db, request, report);
    } catch (const std::exception& e) {
        report(error(QStringLiteral("Banco de dados"),
                     errorText(e),
                     QStringLiteral("O diagnóstico parou aqui: corrija isto e execute-o de novo.")));
    }
}

void checkSite(Database& db, const QString& url, const Request& request, const Report& report)
{
    // Comes before the connection, so the settings files are judged even when the database can't
    // be reached.
    checkSettingsFiles(report);
    try {
        // A failed connection has a handler of its own, because its advice is about the address
        // and the login, while checkSession's is about what the database answered.
        db.attach(openConnection(url, QStringLiteral("routing-doctor")));
    } catch (const std::exception& e) {
        report(error(QStringLiteral("Banco de dados"),
                     errorText(e),
                     QStringLiteral("Confira --db ou as variáveis PGHOST, PGPORT, PGDATABASE e PGUSER (a senha em "
                                    "~/.pgpass), e se o servidor está no ar.")));
        return;
    }
    // The session is started for a company that was named. Without one this step is left out, and
    // checkCompany sets each company in turn by itself.
    if (request.company) {
        try {
            startHostSession(db, *request.company);
        } catch (const std::exception& e) {
            report(error(companySubject(*request.company, QStringLiteral("sessão")),
                         errorText(e),
                         QStringLiteral("Confira o código da empresa e o acesso do usuário a ela "
                                        "(VALTO.USUARIO_EMPRESA).")));
            return;
        }
    }
    // Reached just with an open connection and, if a company was named, a session for it.
    checkSession(db, request, report);
}

} // namespace routing::site_check
