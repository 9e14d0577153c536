#include "net/http_transport.h"

#include "net/plain_http.h"
#include "shell/core/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <list>
#include <nlohmann/json.hpp>

namespace routing {

// Why a call was cut off before its answer was complete.
enum class Stop { None, Idle, Deadline, TooLarge, Cancelled };

struct HttpTransport::Hop {
    Stop stop = Stop::None;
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

// Qt keeps one value per header name, so repeated names are joined as HTTP allows. A body dropped by a
// redirect takes its content headers with it.
HttpHeaders
outgoingHeaders(const HttpHeaders& given, const QByteArray& contentType, const QByteArray& authorization, bool withBody)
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
    if (!authorization.isEmpty())
        add("Authorization", authorization);
    for (const auto& [name, value] : given) {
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

QString stopText(Stop stop, const QUrl& url, int timeoutMs, int deadlineMs, qint64 maxBytes)
{
    switch (stop) {
    case Stop::Idle:
        return QStringLiteral("Tempo de espera esgotado (%1 ms) em %2").arg(QString::number(timeoutMs), shown(url));
    case Stop::Deadline:
        return QStringLiteral("Prazo total da requisição esgotado (%1 ms) em %2")
            .arg(QString::number(deadlineMs), shown(url));
    case Stop::TooLarge:
        return QStringLiteral("Resposta maior que o limite de %1 bytes em %2")
            .arg(QString::number(maxBytes), shown(url));
    case Stop::Cancelled:
        return QStringLiteral("Requisição cancelada pelo usuário em %1").arg(shown(url));
    case Stop::None:
        break;
    }
    return {};
}

QString failureText(const QUrl& url, QNetworkReply::NetworkError error, const QString& why)
{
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

bool isLoopback(const QString& host)
{
    const QHostAddress address(host);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback());
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && sameHostAndPort(a, b);
}

// Credentials given, built or listed, or a body that holds a secret.
bool carriesCredentials(const HttpRequest& request)
{
    if (!request.user.isEmpty() || !request.bearerToken.isEmpty() || request.secretBody)
        return true;
    for (const auto& [name, value] : request.headers) {
        if (sameName(name, "Authorization") || sameName(name, "Cookie") ||
            name.toLower().startsWith(QByteArrayLiteral("x-app-")))
            return true;
    }
    return false;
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

NetSettings NetSettings::fromSettings()
{
    auto settings = openSettings();
    settings->beginGroup(QStringLiteral("net"));
    NetSettings result;
    bool ok = false;
    const qint64 cap = settings->value(QStringLiteral("max_answer_bytes")).toLongLong(&ok);
    if (ok && cap > 0)
        result.maxAnswerBytes = cap;
    result.deadlineMs = std::max(0, settings->value(QStringLiteral("deadline_ms"), 0).toInt());
    // One name reads as a string, several (comma-separated) as a list.
    const QVariant hosts = settings->value(QStringLiteral("allow_http"));
    for (const QString& host :
         hosts.typeId() == QMetaType::QStringList ? hosts.toStringList() : hosts.toString().split(QLatin1Char(','))) {
        if (!host.trimmed().isEmpty())
            result.allowHttp << host.trimmed().toLower();
    }
    return result;
}

namespace {
// Transports live on more than one thread (the registration queries have one of their own).
QMutex transportsMutex;
QList<HttpTransport*>& transports()
{
    static QList<HttpTransport*> list;
    return list;
}
} // namespace

HttpTransport::HttpTransport(NetSettings settings)
    : m_settings(std::move(settings))
{
    const QMutexLocker lock(&transportsMutex);
    transports().append(this);
}

HttpTransport::~HttpTransport()
{
    const QMutexLocker lock(&transportsMutex);
    transports().removeOne(this);
}

void HttpTransport::cancelAll()
{
    const QMutexLocker lock(&transportsMutex);
    for (HttpTransport* transport : std::as_const(transports()))
        transport->cancel();
}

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

// A request as it goes on the wire: method, credentials, body and its content type, limits.
struct HttpTransport::Prepared {
    QByteArray method;
    QByteArray authorization;
    QByteArray body;
    QByteArray contentType;
    bool withBody = false;
    int timeoutMs = defaultTimeoutMs;
    int deadlineMs = defaultTimeoutMs;
    qint64 maxBytes = NetSettings::defaultMaxAnswerBytes;
};

// One reply under way: its body read as it arrives, cut off past the size cap, after a silence longer
// than the time-out, at the deadline, or when cancelled.
class HttpTransport::Flight {
public:
    Flight(QNetworkReply* reply, const Prepared& prepared, int deadlineMs)
        : m_reply(reply)
        , m_maxBytes(prepared.maxBytes)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(prepared.timeoutMs);
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(std::max(1, deadlineMs));
        QObject::connect(&m_idle, &QTimer::timeout, reply, [this] { stop(Stop::Idle); });
        QObject::connect(&m_deadline, &QTimer::timeout, reply, [this] { stop(Stop::Deadline); });
        const auto moved = [this] { m_idle.start(); };
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_idle, [this, moved] {
            moved();
            checkAnnouncedSize();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &m_idle, [this, moved] {
            moved();
            take();
        });
        QObject::connect(reply, &QNetworkReply::uploadProgress, &m_idle, moved);
        QObject::connect(reply, &QNetworkReply::finished, &m_idle, [this] {
            m_idle.stop();
            m_deadline.stop();
        });
        m_idle.start();
        m_deadline.start();
    }
    ~Flight() { m_reply->deleteLater(); }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;

    QNetworkReply* reply() const { return m_reply; }
    void stop(Stop why)
    {
        // A complete answer stays one, even when the user cancels just after it came.
        if (!m_reply->isFinished())
            cutOff(why);
    }

    Hop land()
    {
        if (m_stop == Stop::None)
            take();
        Hop hop;
        hop.stop = m_stop;
        hop.error = m_reply->error();
        hop.errorString = m_reply->errorString();
        hop.status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        hop.reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        hop.location = m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        hop.headers = m_reply->rawHeaderPairs();
        if (m_stop == Stop::None) // half an answer is no answer
            hop.body = std::move(m_body);
        return hop;
    }

private:
    void take()
    {
        if (!m_reply->isOpen())
            return;
        const qint64 room = m_maxBytes - m_body.size();
        if (m_reply->bytesAvailable() > room) {
            cutOff(Stop::TooLarge);
            return;
        }
        m_body += m_reply->readAll();
    }
    // Too large is too large, however complete: unlike stop(), this holds for a finished reply too.
    void cutOff(Stop why)
    {
        if (m_stop != Stop::None)
            return;
        m_stop = why;
        if (!m_reply->isFinished())
            m_reply->abort();
    }
    void checkAnnouncedSize()
    {
        // A HEAD answer announces the length of a body it does not send.
        if (m_reply->operation() == QNetworkAccessManager::HeadOperation)
            return;
        bool known = false;
        const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && announced > m_maxBytes)
            cutOff(Stop::TooLarge);
    }

    QNetworkReply* m_reply;
    qint64 m_maxBytes;
    QTimer m_idle;
    QTimer m_deadline;
    QByteArray m_body;
    Stop m_stop = Stop::None;
};

std::optional<HttpTransport::Prepared> HttpTransport::prepare(const HttpRequest& request, HttpResponse& refused) const
{
    if (!QCoreApplication::instance()) {
        refused = failed(QStringLiteral("Requisição HTTP sem aplicação Qt em execução"));
        return std::nullopt;
    }
    if (!isWebUrl(request.url)) {
        refused = failed(QStringLiteral("Endereço inválido: %1").arg(shown(request.url)));
        return std::nullopt;
    }
    if (m_cancelled) {
        refused = failed(stopText(Stop::Cancelled, request.url, 0, 0, 0));
        refused.cancelled = true;
        return std::nullopt;
    }
    Prepared prepared;
    const bool credentials = carriesCredentials(request);
    // Over plain http anyone on the way reads a password or token; a loopback address is not on the way.
    if (credentials && request.url.scheme() == QLatin1String("http") && !isLoopback(request.url.host()) &&
        !m_settings.allowHttp.contains(request.url.host().toLower())) {
        refused = failed(QStringLiteral("Credenciais não são enviadas sem conexão segura: use https em %1 (ou "
                                        "inclua %2 em allow_http do grupo [net] das configurações)")
                             .arg(shown(request.url), request.url.host()));
        return std::nullopt;
    }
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
    prepared.deadlineMs = request.deadlineMs > 0      ? request.deadlineMs
                          : m_settings.deadlineMs > 0 ? m_settings.deadlineMs
                                                      : prepared.timeoutMs;
    prepared.maxBytes = request.maxAnswerBytes > 0 ? request.maxAnswerBytes : m_settings.maxAnswerBytes;
    return prepared;
}

// The answer of one hop; a redirect is left to the caller (its status, no error).
HttpResponse HttpTransport::responseOf(const Hop& hop, const QUrl& url, const Prepared& prepared)
{
    HttpResponse response;
    if (hop.stop != Stop::None) {
        response.error = stopText(hop.stop, url, prepared.timeoutMs, prepared.deadlineMs, prepared.maxBytes);
        response.cancelled = hop.stop == Stop::Cancelled;
        return response;
    }
    response.status = hop.status;
    response.body = hop.body;
    response.headers = hop.headers;
    if (isTransportFailure(hop.error) || hop.status == 0) {
        response.error = failureText(url, hop.error, hop.errorString);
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
    QElapsedTimer since;
    since.start();
    return follow(request, *prepared, nullptr, since);
}

// The request's hops until an answer that is no redirect; the first hop's answer, when given, has come.
HttpResponse HttpTransport::follow(const HttpRequest& request,
                                   const Prepared& prepared,
                                   const Hop* firstHop,
                                   const QElapsedTimer& since)
{
    QByteArray method = prepared.method;
    QByteArray body = prepared.body;
    bool withBody = prepared.withBody;

    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        const int left = prepared.deadlineMs - int(since.elapsed());
        if (redirects > 0 && left <= 0)
            return failed(stopText(Stop::Deadline, url, prepared.timeoutMs, prepared.deadlineMs, prepared.maxBytes));
        const Hop hop =
            redirects == 0 && firstHop
                ? *firstHop
                : perform(prepared,
                          method,
                          url,
                          body,
                          outgoingHeaders(request.headers, prepared.contentType, prepared.authorization, withBody),
                          left);
        HttpResponse response = responseOf(hop, url, prepared);
        if (!response.error.isEmpty() || !isRedirect(hop.status) || hop.location.isEmpty())
            return response;
        const QUrl next = url.resolved(hop.location);
        if (redirects >= request.maxRedirects) {
            response.error = QStringLiteral("Limite de redirecionamentos (%1) excedido em %2")
                                 .arg(QString::number(request.maxRedirects), shown(request.url));
            return response;
        }
        // Another server would get what was meant for this one (a body, a login): the answer is refused.
        if (!isWebUrl(next) || !sameOrigin(next, url)) {
            return failed(
                QStringLiteral("Redirecionamento de %1 para outro servidor recusado: %2").arg(shown(url), shown(next)));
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

QList<HttpResponse> HttpTransport::sendAll(const QList<HttpRequest>& requests,
                                           int inFlight,
                                           const std::function<void(int, const HttpResponse&)>& onAnswer)
{
    QList<HttpResponse> responses(requests.size());
    struct Redirected {
        int index;
        Prepared prepared;
        Hop hop;
        QElapsedTimer since;
    };
    QList<Redirected> redirected;
    struct Running {
        int index;
        Prepared prepared;
        std::unique_ptr<Flight> flight;
        QElapsedTimer since;
    };
    std::list<Running> running;
    QEventLoop loop;
    qsizetype next = 0;
    std::function<void()> startMore = [&] {
        while (int(running.size()) < std::max(1, inFlight) && next < requests.size()) {
            const int index = int(next++);
            const HttpRequest& request = requests[index];
            HttpResponse refused;
            std::optional<Prepared> prepared = prepare(request, refused);
            if (!prepared) {
                responses[index] = refused;
                if (onAnswer)
                    onAnswer(index, responses[index]);
                continue;
            }
            std::unique_ptr<Flight> flight = takeOff(
                *prepared,
                prepared->method,
                request.url,
                prepared->body,
                outgoingHeaders(request.headers, prepared->contentType, prepared->authorization, prepared->withBody),
                prepared->deadlineMs);
            QNetworkReply* reply = flight->reply();
            QElapsedTimer since;
            since.start();
            running.push_back({index, std::move(*prepared), std::move(flight), since});
            // Queued: an abort finishes the reply at once, and its flight must not go while stop() runs.
            QObject::connect(
                reply,
                &QNetworkReply::finished,
                &loop,
                [&, reply] {
                    const auto done = std::find_if(running.begin(), running.end(), [reply](const Running& r) {
                        return r.flight->reply() == reply;
                    });
                    const int index = done->index;
                    const Hop hop = done->flight->land();
                    responses[index] = responseOf(hop, requests[index].url, done->prepared);
                    m_flights.removeOne(done->flight.get());
                    if (responses[index].error.isEmpty() && isRedirect(hop.status) && !hop.location.isEmpty())
                        redirected << Redirected{index, done->prepared, hop, done->since}; // followed alone below
                    else if (onAnswer)
                        onAnswer(index, responses[index]);
                    running.erase(done);
                    startMore();
                    if (running.empty())
                        loop.quit();
                },
                Qt::QueuedConnection);
        }
    };
    startMore();
    if (!running.empty())
        wait(loop);
    // The loop can end before the answers did (the application quitting): what is still under way is cut off.
    for (Running& left : running) {
        left.flight->stop(Stop::Cancelled);
        responses[left.index] = responseOf(left.flight->land(), requests[left.index].url, left.prepared);
        m_flights.removeOne(left.flight.get());
    }
    running.clear();
    for (const Redirected& hop : std::as_const(redirected)) {
        responses[hop.index] = follow(requests[hop.index], hop.prepared, &hop.hop, hop.since);
        if (onAnswer)
            onAnswer(hop.index, responses[hop.index]);
    }
    return responses;
}

void HttpTransport::cancel()
{
    m_cancelled = true;
    // The flights belong to the transport's own thread: another thread has them stopped there.
    if (QThread::currentThread() != m_home.thread()) {
        QMetaObject::invokeMethod(
            &m_home, [this] { stopFlights(); }, Qt::QueuedConnection);
        return;
    }
    stopFlights();
}

void HttpTransport::stopFlights()
{
    const QList<Flight*> flights = m_flights;
    for (Flight* flight : flights)
        flight->stop(Stop::Cancelled);
}

void HttpTransport::wait(QEventLoop& loop)
{
    // Painting goes on, but no click can start a second request in the middle of this one, unless a
    // window lets only its "Cancelar" through.
    if (!m_waitHook) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    const std::function<void(bool)> hook = m_waitHook;
    hook(true);
    const auto done = qScopeGuard([&hook] { hook(false); });
    loop.exec(QEventLoop::AllEvents);
}

QNetworkReply*
HttpTransport::startHop(const QByteArray& method, const QUrl& url, const QByteArray& body, const HttpHeaders& headers)
{
    if (!m_manager)
        m_manager = std::make_unique<PlainHttpAccessManager>();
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

std::unique_ptr<HttpTransport::Flight> HttpTransport::takeOff(const Prepared& prepared,
                                                              const QByteArray& method,
                                                              const QUrl& url,
                                                              const QByteArray& body,
                                                              const HttpHeaders& headers,
                                                              int deadlineMs)
{
    auto flight = std::make_unique<Flight>(startHop(method, url, body, headers), prepared, deadlineMs);
    m_flights.append(flight.get());
    return flight;
}

HttpTransport::Hop HttpTransport::perform(const Prepared& prepared,
                                          const QByteArray& method,
                                          const QUrl& url,
                                          const QByteArray& body,
                                          const HttpHeaders& headers,
                                          int deadlineMs)
{
    const std::unique_ptr<Flight> flight = takeOff(prepared, method, url, body, headers, deadlineMs);
    QEventLoop loop;
    QObject::connect(flight->reply(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!flight->reply()->isFinished())
        wait(loop);
    // The loop can end before the answer did (the application quitting): that is no answer.
    if (!flight->reply()->isFinished())
        flight->stop(Stop::Cancelled);
    m_flights.removeOne(flight.get());
    return flight->land();
}

} // namespace routing
