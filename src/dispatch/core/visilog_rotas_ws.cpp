/*
 * Asks Visilog's route service for the routes of a period over SOAP. consultaRotasPeriodo builds
 * the login text with seacAut, and getRotasPer wraps it in an envelope, posts it through the
 * transport it was given and unwraps the answer. The client keeps its own settings from
 * construction on, so a changed settings file needs a new client. No answer, an HTTP error, a
 * fault and an unreadable reply each leave getRotasPer as an Error with a Portuguese text.
 */
#include "dispatch/core/visilog_rotas_ws.h"

#include "net/http_transport.h"
#include "shell/core/error.h"
#include "shell/core/settings.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace routing {

const QString visilogServicePath = QStringLiteral("/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx");

namespace {

// The value comes back trimmed, so a setting made of blanks counts as missing. The key is relative
// to the group that the caller has opened.
QString required(const Settings& settings, const QString& key)
{
    const QString value = settings.value(key).toString().trimmed();
    if (value.isEmpty()) {
        throw Error(QStringLiteral("O serviço de rotas da Visilog não está configurado: falta \"%1\" no grupo "
                                   "[visilog] do arquivo de configuração %2.")
                        .arg(key, settingsFilePath()));
    }
    return value;
}

// The text of an element that holds text only; the reader stands on its start.
} // namespace

VisilogSettings VisilogSettings::fromSettings()
{
    auto settings = openSettings();
    settings->beginGroup(QStringLiteral("visilog"));
    VisilogSettings result;
    result.endpoint = required(*settings, QStringLiteral("endpoint"));
    result.targetNamespace = required(*settings, QStringLiteral("namespace"));
    // Not trimmed and not required: blanks in the password are kept, and an empty one goes on
    // without an error.
    result.password = settings->value(QStringLiteral("password")).toString();
    // The member's initial value is the default, so a file without timeout_ms gives 60000.
    result.timeoutMs = settings->value(QStringLiteral("timeout_ms"), result.timeoutMs).toInt();
    return result;
}

QString seacAut(const QString& usuario, const QString& senha)
{
    // ordered_json keeps the members in the order in which they are added below.
    nlohmann::ordered_json account = nlohmann::ordered_json::object();
    account["AUT_CONTA"] = 212;
    account["AUT_LOCAL"] = "001";
    account["AUT_SENHA"] = senha.toStdString();
    account["AUT_USUARIO"] = usuario.toStdString();
    // User "ana" with password "x" gives
    // [{"AUT_CONTA":212,"AUT_LOCAL":"001","AUT_SENHA":"x","AUT_USUARIO":"ana"}].
    return QString::fromStdString(nlohmann::ordered_json::array({account}).dump());
}

VisiLogRotasWs::VisiLogRotasWs(HttpTransport& transport, VisilogSettings settings)
    : m_transport(transport)
    , m_settings(std::move(settings))
{}

QString VisiLogRotasWs::getRotasPer(const QString& SeacAut,
                                    const QString& Lote,
                                    const QString& status,
                                    const QString& codRota,
                                    const QString& dateI,
                                    const QString& dateF)
{
    const QString operation = QStringLiteral("getRotasPer");
    HttpRequest request;
    request.method = "POST";
    // Slashes at the end of the endpoint are cut, since the service path begins with one.
    request.url =
        QUrl(m_settings.endpoint.trimmed().remove(QRegularExpression(QStringLiteral("/+$"))) + visilogServicePath);
    request.contentType = "text/xml; charset=utf-8";
    // The action is the namespace directly followed by the operation, in quotes. No separator is
    // put between them, so a closing slash has to come from the namespace setting.
    request.headers << std::pair{QByteArray("SOAPAction"),
                                 QByteArray('"' + (m_settings.targetNamespace + operation).toUtf8() + '"')};
    request.body = soapEnvelope(m_settings.targetNamespace,
                                operation,
                                {{QStringLiteral("SeacAut"), SeacAut},
                                 {QStringLiteral("Lote"), Lote},
                                 {QStringLiteral("status"), status},
                                 {QStringLiteral("codRota"), codRota},
                                 {QStringLiteral("dateI"), dateI},
                                 {QStringLiteral("dateF"), dateF}});
    request.timeoutMs = m_settings.timeoutMs;
    request.secretBody = true; // the envelope carries the account's password
    const HttpResponse response = m_transport.send(request);
    // A fault comes with status 500: its text says more than the status.
    if (response.status == 0)
        throw Error(QStringLiteral("O serviço de rotas da Visilog não respondeu: ") + response.error);
    // An error status with a fault in its body passes, so that soapResult can read the fault's
    // text. The search leaves out the prefix and so matches any that the server uses.
    if (!response.ok() && !response.body.contains("Fault>"))
        throw Error(QStringLiteral("O serviço de rotas da Visilog não atendeu a consulta: ") + response.error);
    try {
        return soapResult(response.body, operation);
    } catch (const SoapFault& fault) {
        // What one handler throws is not caught by the next, so the message gets a single prefix.
        throw Error(QStringLiteral("O serviço de rotas da Visilog respondeu com erro: ") + fault.message());
    } catch (const Error& unreadable) {
        throw Error(QStringLiteral("Serviço de rotas da Visilog: ") + unreadable.message());
    }
}

QString consultaRotasPeriodo(VisiLogRotasWs& ws, const QVariantMap& parameters, const QDate& from, const QDate& to)
{
    const QString usuario = parameters.value(QStringLiteral("USUARIO_WS_VISILOG")).toString();
    const QString dateFormat = QStringLiteral("dd/MM/yyyy");
    // Lote, status and codRota go out empty; the dates are what limits the query.
    const QString result = ws.getRotasPer(
        seacAut(usuario, ws.settings().password), {}, {}, {}, from.toString(dateFormat), to.toString(dateFormat));
    // "T;1;2" gives "1;2": the character after the T goes too, whatever it is. An empty result
    // stays empty.
    return result.startsWith(QLatin1Char('T')) ? result.mid(2) : result;
}

} // namespace routing
