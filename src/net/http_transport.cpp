#include "net/http_transport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <nlohmann/json.hpp>

namespace routing {

struct HttpTransport::Hop {
    bool timedOut = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    int status = 0;
    QString reason;
    QByteArray body;
    HttpHeaders headers;
    QUrl location;
};

namespace {

const int defaultTimeoutMs = 30000;

// Messages name the address without user, query or fragment: those may carry secrets.
QString shown(const QUrl& url)
{
    return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

int portOf(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

QString endpoint(const QUrl& url)
{
    return url.host() + QLatin1Char(':') + QString::number(portOf(url));
}

bool isWebUrl(const QUrl& url)
{
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool sameHostAndPort(const QUrl& a, const QUrl& b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool sameName(const QByteArray& a, const char* b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Qt keeps one value per header name, so repeated names are joined as HTTP allows. Credentials (given or
// built) go only where `trusted`; a body dropped by a redirect takes its content headers with it.
HttpHeaders outgoingHeaders(const HttpHeaders& given,
                            const QByteArray& contentType,
                            const QByteArray& authorization,
                            bool trusted,
                            bool withBody)
{
    HttpHeaders merged;
    auto add = [&merged](const QByteArray& name, const QByteArray& value) {
        for (auto& [existing, values] : merged) {
            if (existing.compare(name, Qt::CaseInsensitive) == 0) {
                values += ", " + value;
                return;
            }
        }
        merged.append({name, value});
    };
    if (withBody && !contentType.isEmpty())
        add("Content-Type", contentType);
    if (trusted && !authorization.isEmpty())
        add("Authorization", authorization);
    for (const auto& [name, value] : given) {
        if (!trusted && (sameName(name, "Authorization") || sameName(name, "Cookie")))
            continue;
        if (!withBody && (sameName(name, "Content-Type") || sameName(name, "Content-Length")))
            continue;
        if (withBody && !contentType.isEmpty() && sameName(name, "Content-Type"))
            continue; // the request's own content type wins over a copy in the list
        add(name, value);
    }
    return merged;
}

bool isTransportFailure(QNetworkReply::NetworkError error)
{
    // Codes from 200 up (apart from protocol failures) only restate the HTTP status that did arrive.
    return (error > QNetworkReply::NoError && error < 200) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

QString
failureText(const QUrl& url, bool timedOut, int timeoutMs, QNetworkReply::NetworkError error, const QString& why)
{
    if (timedOut)
        return QStringLiteral("Tempo de espera esgotado (%1 ms) em %2").arg(QString::number(timeoutMs), shown(url));
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Conexão recusada por %1").arg(endpoint(url));
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("Conexão encerrada por %1 sem resposta completa").arg(endpoint(url));
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Servidor não encontrado: %1").arg(url.host());
    case QNetworkReply::TimeoutError:
        return QStringLiteral("Tempo de espera esgotado em %1").arg(shown(url));
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("Falha na conexão segura com %1: %2").arg(endpoint(url), why);
    default:
        return QStringLiteral("Falha de comunicação com %1: %2").arg(shown(url), why);
    }
}

HttpResponse failed(const QString& error)
{
    HttpResponse response;
    response.error = error;
    return response;
}

} // namespace

QByteArray HttpResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpRequest jsonRequest(const QByteArray& method, const QUrl& url, const nlohmann::ordered_json& body)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.body =
        QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    request.contentType = "application/json; charset=utf-8";
    return request;
}

HttpRequest formRequest(const QUrl& url, const QList<std::pair<QString, QString>>& fields)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // Everything but the unreserved characters is escaped, '+' and '&' included, so no server can misread it.
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            request.body += '&';
        request.body += QUrl::toPercentEncoding(fields[i].first) + '=' + QUrl::toPercentEncoding(fields[i].second);
    }
    request.contentType = "application/x-www-form-urlencoded";
    return request;
}

HttpTransport::HttpTransport() = default;

HttpTransport::~HttpTransport() = default;

HttpResponse HttpTransport::get(const QUrl& url, const HttpHeaders& headers)
{
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    return send(request);
}

HttpResponse HttpTransport::postJson(const QUrl& url, const nlohmann::ordered_json& body, const HttpHeaders& headers)
{
    HttpRequest request = jsonRequest("POST", url, body);
    request.headers = headers;
    return send(request);
}

HttpResponse HttpTransport::putJson(const QUrl& url, const nlohmann::ordered_json& body, const HttpHeaders& headers)
{
    HttpRequest request = jsonRequest("PUT", url, body);
    request.headers = headers;
    return send(request);
}

HttpResponse
HttpTransport::postForm(const QUrl& url, const QList<std::pair<QString, QString>>& fields, const HttpHeaders& headers)
{
    HttpRequest request = formRequest(url, fields);
    request.headers = headers;
    return send(request);
}

// A request as it goes on the wire: method, credentials, body and its content type, time-out.
struct HttpTransport::Prepared {
    QByteArray method;
    QByteArray authorization;
    QByteArray body;
    QByteArray contentType;
    bool withBody = false;
    int timeoutMs = defaultTimeoutMs;
};

std::optional<HttpTransport::Prepared> HttpTransport::prepare(const HttpRequest& request, HttpResponse& refused)
{
    if (!QCoreApplication::instance()) {
        refused = failed(QStringLiteral("Requisição HTTP sem aplicação Qt em execução"));
        return std::nullopt;
    }
    if (!isWebUrl(request.url)) {
        refused = failed(QStringLiteral("Endereço inválido: %1").arg(shown(request.url)));
        return std::nullopt;
    }
    Prepared prepared;
    prepared.method = request.method.trimmed().toUpper();
    if (prepared.method.isEmpty())
        prepared.method = "GET";
    if (!request.user.isEmpty())
        prepared.authorization =
            "Basic " + QString(request.user + QLatin1Char(':') + request.password).toUtf8().toBase64();
    else if (!request.bearerToken.isEmpty())
        prepared.authorization = "Bearer " + request.bearerToken.toUtf8();
    prepared.body = request.body;
    // Qt would otherwise pick a form content type for a body that has none.
    prepared.contentType = request.contentType.isEmpty() && !prepared.body.isEmpty()
                               ? QByteArray("application/octet-stream")
                               : request.contentType;
    prepared.withBody =
        !prepared.body.isEmpty() || prepared.method == "POST" || prepared.method == "PUT" || prepared.method == "PATCH";
    prepared.timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : defaultTimeoutMs;
    return prepared;
}

// The answer of one hop; a redirect is left to the caller (its status, no error).
HttpResponse HttpTransport::responseOf(const Hop& hop, const QUrl& url, int timeoutMs)
{
    HttpResponse response;
    response.status = hop.status;
    response.body = hop.body;
    response.headers = hop.headers;
    if (hop.timedOut || isTransportFailure(hop.error) || hop.status == 0) {
        response.error = failureText(url, hop.timedOut, timeoutMs, hop.error, hop.errorString);
    } else if ((hop.status < 200 || hop.status >= 300) && !(isRedirect(hop.status) && !hop.location.isEmpty())) {
        const QString status = QString(QString::number(hop.status) + QLatin1Char(' ') + hop.reason).trimmed();
        response.error = QStringLiteral("HTTP %1 em %2").arg(status, shown(url));
    }
    return response;
}

HttpResponse HttpTransport::send(const HttpRequest& request)
{
    HttpResponse refused;
    const std::optional<Prepared> prepared = prepare(request, refused);
    if (!prepared)
        return refused;
    QByteArray method = prepared->method;
    QByteArray body = prepared->body;
    bool withBody = prepared->withBody;
    const int timeoutMs = prepared->timeoutMs;

    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        const bool trusted = sameHostAndPort(url, request.url);
        const Hop hop =
            perform(method,
                    url,
                    body,
                    outgoingHeaders(request.headers, prepared->contentType, prepared->authorization, trusted, withBody),
                    timeoutMs);
        HttpResponse response = responseOf(hop, url, timeoutMs);
        if (!response.error.isEmpty() || !isRedirect(hop.status) || hop.location.isEmpty())
            return response;
        const QUrl next = url.resolved(hop.location);
        if (redirects >= request.maxRedirects) {
            response.error = QStringLiteral("Limite de redirecionamentos (%1) excedido em %2")
                                 .arg(QString::number(request.maxRedirects), shown(request.url));
            return response;
        }
        if (!isWebUrl(next) || (url.scheme() == QLatin1String("https") && next.scheme() != url.scheme())) {
            response.error = QStringLiteral("Redirecionamento recusado de %1 para %2").arg(shown(url), shown(next));
            return response;
        }
        // As browsers do: 303 always, and 301/302 after a POST, continue with a GET without the body.
        if ((hop.status == 303 && method != "HEAD") || ((hop.status == 301 || hop.status == 302) && method == "POST")) {
            method = "GET";
            body.clear();
            withBody = false;
        }
        url = next;
    }
}

QList<HttpResponse>
HttpTransport::sendAll(const QList<HttpRequest>& requests, int inFlight, const std::function<void(int)>& onAnswer)
{
    QList<HttpResponse> responses(requests.size());
    QList<int> redirected;
    struct Running {
        int index;
        QTimer* idle;
        bool timedOut = false;
    };
    QHash<QNetworkReply*, Running> running;
    QEventLoop loop;
    qsizetype next = 0;
    std::function<void()> startMore = [&] {
        while (running.size() < std::max(1, inFlight) && next < requests.size()) {
            const int index = int(next++);
            const HttpRequest& request = requests[index];
            HttpResponse refused;
            const std::optional<Prepared> prepared = prepare(request, refused);
            if (!prepared) {
                responses[index] = refused;
                if (onAnswer)
                    onAnswer(index);
                continue;
            }
            QNetworkReply* reply = startHop(
                prepared->method,
                request.url,
                prepared->body,
                outgoingHeaders(
                    request.headers, prepared->contentType, prepared->authorization, true, prepared->withBody));
            auto* idle = new QTimer(reply);
            idle->setSingleShot(true);
            idle->setInterval(prepared->timeoutMs);
            running.insert(reply, {index, idle});
            QObject::connect(idle, &QTimer::timeout, reply, [&running, reply] {
                running[reply].timedOut = true;
                reply->abort();
            });
            auto moved = [idle] { idle->start(); };
            QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, moved);
            QObject::connect(reply, &QNetworkReply::downloadProgress, idle, moved);
            QObject::connect(reply, &QNetworkReply::uploadProgress, idle, moved);
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply, timeoutMs = prepared->timeoutMs] {
                const Running done = running.take(reply);
                done.idle->stop();
                const Hop hop = finishHop(reply, done.timedOut);
                reply->deleteLater();
                responses[done.index] = responseOf(hop, requests[done.index].url, timeoutMs);
                if (responses[done.index].error.isEmpty() && isRedirect(hop.status) && !hop.location.isEmpty())
                    redirected << done.index; // followed alone below, as send() follows it
                else if (onAnswer)
                    onAnswer(done.index);
                startMore();
                if (running.isEmpty())
                    loop.quit();
            });
            idle->start();
        }
    };
    startMore();
    // Painting goes on, but no click can start a second request in the middle of these.
    if (!running.isEmpty())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    for (int index : std::as_const(redirected)) {
        responses[index] = send(requests[index]);
        if (onAnswer)
            onAnswer(index);
    }
    return responses;
}

QNetworkReply*
HttpTransport::startHop(const QByteArray& method, const QUrl& url, const QByteArray& body, const HttpHeaders& headers)
{
    if (!m_manager)
        m_manager = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    // Redirects, cookies and credentials are this class's business: nothing is kept between requests.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);

    if (method == "GET" && body.isEmpty())
        return m_manager->get(request);
    if (method == "HEAD")
        return m_manager->head(request);
    if (method == "POST")
        return m_manager->post(request, body);
    if (method == "PUT")
        return m_manager->put(request, body);
    if (method == "DELETE" && body.isEmpty())
        return m_manager->deleteResource(request);
    return m_manager->sendCustomRequest(request, method, body);
}

HttpTransport::Hop HttpTransport::finishHop(QNetworkReply* reply, bool timedOut)
{
    Hop hop;
    hop.timedOut = timedOut;
    hop.error = reply->error();
    hop.errorString = reply->errorString();
    hop.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    hop.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    hop.location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    hop.headers = reply->rawHeaderPairs();
    if (reply->isOpen()) // not after an abort
        hop.body = reply->readAll();
    return hop;
}

HttpTransport::Hop HttpTransport::perform(
    const QByteArray& method, const QUrl& url, const QByteArray& body, const HttpHeaders& headers, int timeoutMs)
{
    const std::unique_ptr<QNetworkReply> reply(startHop(method, url, body, headers));
    bool timedOut = false;
    QEventLoop loop;
    QTimer idle;
    idle.setSingleShot(true);
    idle.setInterval(timeoutMs);
    QObject::connect(&idle, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    auto moved = [&idle] { idle.start(); };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &idle, moved);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &idle, moved);
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &idle, moved);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    idle.start();
    // Painting goes on, but no click can start a second request in the middle of this one.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    idle.stop();
    return finishHop(reply.get(), timedOut);
}

} // namespace routing
