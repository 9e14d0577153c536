/*
 * Sends HTTP requests through libcurl from a Qt event loop and turns the outcome into an
 * HttpResponse with an answer or an error text. prepare() checks and completes a request,
 * takeOff() starts a Flight on the shared Curl object, and the Flight's Hop goes through
 * responseOf(). follow() repeats this for redirects, one hop after another; sendAll() keeps
 * several flights going and follows their redirects at the end. Flights belong to the transport's
 * own thread, so cancel() from another thread sets m_cancelled and queues the stopping there.
 */
#include "net/http_transport.h"

#include "shell/core/logging.h"
#include "shell/core/settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <list>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <unistd.h>

namespace routing {

// Why a call was cut off before its answer was complete.
enum class Stop { None, Idle, Deadline, TooLarge, Cancelled };

// The raw outcome of one exchange, before responseOf() words it. When stop is set, error is left
// at CURLE_OK, so a call cut off here does not also read as a libcurl failure.
struct HttpTransport::Hop {
    Stop stop = Stop::None;
    CURLcode error = CURLE_OK;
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

QString endpoint(const QUrl& url)
{
    return url.host() + QLatin1Char(':') + QString::number(portOf(url));
}

bool isWebUrl(const QUrl& url)
{
    // Used for the request's address and for redirect targets alike, so neither can lead to
    // another scheme or to an address without a host.
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool sameHostAndPort(const QUrl& a, const QUrl& b)
{
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

bool isRedirect(int status)
{
    // Other 3xx codes, 304 among them, are not followed, and responseOf() reports them as errors.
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
    // Names match without regard to case and the first spelling stays: X-A with 1 and x-a with 2
    // go out as "X-A: 1, 2".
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

bool isTransportFailure(CURLcode error)
{
    return error != CURLE_OK;
}

QString stopText(Stop stop, const QUrl& url, int timeoutMs, int deadlineMs, qint64 maxBytes)
{
    switch (stop) {
    case Stop::Idle:
        // Both values go into one arg() call, which fills the places in a single pass. With
        // chained calls, a "%2" inside an escaped address could be taken for a place to fill.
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

QString failureText(const QUrl& url, CURLcode error, const QString& why)
{
    // TLS errors come first because their message keeps libcurl's reason, which tells a bad
    // certificate from a failed handshake.
    if (isTlsFailure(error))
        return QStringLiteral("Falha na conexão segura com %1: %2").arg(endpoint(url), why);
    switch (error) {
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Conexão recusada por %1").arg(endpoint(url));
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Conexão encerrada por %1 sem resposta completa").arg(endpoint(url));
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Servidor não encontrado: %1").arg(url.host());
    // The time-outs kept by Flight end as Stop values and do not reach this switch; this is for
    // limits libcurl keeps itself.
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Tempo de espera esgotado em %1").arg(shown(url));
    default:
        return QStringLiteral("Falha de comunicação com %1: %2").arg(shown(url), why);
    }
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // The scheme counts too, so a redirect from http to https on the same host is another origin,
    // and follow() refuses it.
    return a.scheme() == b.scheme() && sameHostAndPort(a, b);
}

// Credentials given, built or listed, or a body that holds a secret.
bool carriesCredentials(const HttpRequest& request)
{
    if (!request.user.isEmpty() || !request.bearerToken.isEmpty() || request.secretBody)
        return true;
    // A login can also be in the listed headers. Names starting with "x-app-" are treated as one,
    // in whatever case they are written.
    for (const auto& [name, value] : request.headers) {
        if (sameName(name, "Authorization") || sameName(name, "Cookie") ||
            name.toLower().startsWith(QByteArrayLiteral("x-app-")))
            return true;
    }
    return false;
}

// Host and figures only: the path and query may name a client, the headers and body carry logins.
void logAnswer(const QByteArray& method, const QUrl& url, int status, qint64 bytes, qint64 elapsedMs)
{
    // The elapsed time runs from the start of the request, so after a redirect it includes the
    // earlier hops.
    qCDebug(lcNet,
            "%s %s:%d - %s, %lld bytes in %lld ms",
            method.constData(),
            qUtf8Printable(url.host()),
            portOf(url),
            status > 0 ? qPrintable(QString::number(status)) : "no answer",
            bytes,
            elapsedMs);
}

HttpResponse failed(const QString& error)
{
    HttpResponse response;
    response.error = error;
    return response;
}

} // namespace

int portOf(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

bool mayCarryCredentials(const QUrl& url, const QStringList& allowHttp)
{
    // Any scheme but http passes here; prepare() has already limited the address to http and
    // https.
    if (url.scheme() != QLatin1String("http"))
        return true;
    const QString host = url.host();
    // A host name does not parse as an address and leaves this null, which is why isNull() is
    // tested below. The allowHttp list must hold lower-case names, as fromSettings() stores them,
    // because the lookup uses the lower-case host.
    const QHostAddress address(host);
    // A loopback address is not on the way between the workstation and anyone.
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           (!address.isNull() && address.isLoopback()) || allowHttp.contains(host.toLower());
}

bool isTlsFailure(int curlCode)
{
    switch (curlCode) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

void initCurl()
{
    // Transports can start on several threads at once, and call_once makes the others wait until
    // libcurl's global state is ready.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    // Gives an empty value both for a missing header and for one that came empty, so a caller
    // cannot tell them apart.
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
    // Written without indentation. Text that is not valid UTF-8 gets replacement characters; with
    // the default handler dump() would throw.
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
        // A field "a b" with the value "1+1" becomes "a%20b=1%2B1": a space is sent as %20, not as
        // '+'.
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
    // A cap that is missing, not a number, zero or negative leaves the built-in default in place.
    const qint64 cap = settings->value(QStringLiteral("max_answer_bytes")).toLongLong(&ok);
    if (ok && cap > 0)
        result.maxAnswerBytes = cap;
    // Zero means no general deadline, and prepare() then falls back on the request's time-out.
    // Negative or unreadable values end as zero too.
    result.deadlineMs = std::max(0, settings->value(QStringLiteral("deadline_ms"), 0).toInt());
    result.caFile = settings->value(QStringLiteral("ca_file")).toString().trimmed();
    result.proxy = settings->value(QStringLiteral("proxy")).toString().trimmed();
    // One name reads as a string, several (comma-separated) as a list.
    const QVariant hosts = settings->value(QStringLiteral("allow_http"));
    for (const QString& host :
         hosts.typeId() == QMetaType::QStringList ? hosts.toStringList() : hosts.toString().split(QLatin1Char(','))) {
        // Blank entries are dropped, so an unset value adds no host. Lower case is what
        // mayCarryCredentials() compares with.
        if (!host.trimmed().isEmpty())
            result.allowHttp << host.trimmed().toLower();
    }
    return result;
}

namespace {
// Transports live on more than one thread (the registration queries have one of their own).
QMutex transportsMutex;
// The list is made at first use, so a transport built during static initialization finds it.
// Callers hold transportsMutex while they touch it.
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
    // Runs before the members are destroyed. While cancelAll() walks the list it holds this lock,
    // so a transport cannot go away under it.
    const QMutexLocker lock(&transportsMutex);
    transports().removeOne(this);
}

void HttpTransport::cancelAll()
{
    // The lock is held across the cancel() calls. That works because a stopped flight queues its
    // completion callback, so no caller's code runs in here and asks for the same lock.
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
    // Upper case and not empty: prepare() puts GET where the request names no method.
    QByteArray method;
    // The complete header value, scheme word included; empty when the request gives neither user
    // nor token.
    QByteArray authorization;
    QByteArray body;
    QByteArray contentType;
    // True for an empty POST, PUT or PATCH as well, so that a body of length 0 is announced.
    bool withBody = false;
    // The longest silence allowed; any bytes sent or received start it again.
    int timeoutMs = defaultTimeoutMs;
    // The limit for the whole request, shared by its redirect hops.
    int deadlineMs = defaultTimeoutMs;
    qint64 maxBytes = NetSettings::defaultMaxAnswerBytes;
    bool freshConnection = false;
};

// libcurl's multi interface driven from the thread's Qt event loop: a socket notifier for each socket
// libcurl watches, a timer for the timeouts it keeps. The connections it keeps open between requests
// belong to it, so every request of one transport may reuse them. libcurl reuses a kept connection the
// server has closed no more; one that holds bytes nobody asked for (a stray answer, a 408 before the
// close) it would hand on as it is, so before each request such a connection is shut here, and libcurl
// then opens a fresh one.
class HttpTransport::Curl : public QObject {
public:
    // The comma expression runs initCurl() before curl_multi_init(), which needs the global state.
    Curl()
        : m_multi((initCurl(), curl_multi_init()))
    {
        // Between calls libcurl does nothing by itself. It names the sockets and the delay it
        // waits for through these two callbacks, and act() is what moves the transfers on.
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Curl::onSocket);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Curl::onTimer);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, long(maxKeptConnections));
        m_timer.setSingleShot(true);
        // CURL_SOCKET_TIMEOUT tells libcurl that its delay has run out, with no socket involved.
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    }
    ~Curl() override
    {
        // The notifiers go before the cleanup closes the sockets they watch. The cleanup calls
        // onClose(), which needs m_open, and that member still exists while the destructor's body
        // runs.
        m_watches.clear();
        curl_multi_cleanup(m_multi);
    }
    Curl(const Curl&) = delete;
    Curl& operator=(const Curl&) = delete;

    // Adding does not send anything yet: libcurl asks for a timer, and the transfer begins when
    // that timer fires in the event loop.
    void add(CURL* easy) { curl_multi_add_handle(m_multi, easy); }
    // Every transfer's sockets are opened and closed through these, so that the idle ones are known.
    void track(CURL* easy)
    {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Curl::onOpen);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Curl::onClose);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    }
    // Shuts the kept connections on which something arrived while nothing was asked.
    void shutSpoiledIdleConnections()
    {
        // m_open holds all sockets libcurl has open and m_watches those a transfer is using; what
        // is only in the first is an idle kept connection.
        for (const curl_socket_t socket : m_open) {
            if (m_watches.count(socket))
                continue; // in use by a transfer
            // With a wait of 0 poll() returns at once. A result above 0 means bytes, a hang-up or
            // an error, and none of these belongs on an idle connection.
            pollfd idle{socket, POLLIN, 0};
            if (::poll(&idle, 1, 0) > 0)
                ::shutdown(socket, SHUT_RDWR);
        }
    }
    void remove(CURL* easy) { curl_multi_remove_handle(m_multi, easy); }
    // Told of each transfer libcurl has ended, with its outcome.
    std::function<void(CURL*, CURLcode)> onDone;

private:
    static constexpr int maxKeptConnections = 16;
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };

    static curl_socket_t onOpen(void* self, curlsocktype, curl_sockaddr* address)
    {
        // SOCK_CLOEXEC keeps a program started by this one from inheriting the connection and
        // holding it open.
        const curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (socket != CURL_SOCKET_BAD)
            static_cast<Curl*>(self)->m_open.insert(socket);
        return socket;
    }
    static int onClose(void* self, curl_socket_t socket)
    {
        // The number leaves the set together with the close: the system may give it to another
        // descriptor, which shutSpoiledIdleConnections() must not shut.
        static_cast<Curl*>(self)->m_open.erase(socket);
        return ::close(socket);
    }
    static int onSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
    {
        static_cast<Curl*>(self)->watch(socket, what);
        return 0;
    }
    static int onTimer(CURLM*, long timeoutMs, void* self)
    {
        auto* multi = static_cast<Curl*>(self);
        // A negative delay means no timer is wanted. A delay of 0 still goes through the timer,
        // because calling act() from here would enter libcurl again from inside its own callback.
        if (timeoutMs < 0)
            multi->m_timer.stop();
        else
            multi->m_timer.start(int(timeoutMs));
        return 0;
    }
    void watch(curl_socket_t socket, int what)
    {
        auto found = m_watches.find(socket);
        if (what == CURL_POLL_REMOVE) {
            if (found != m_watches.end()) {
                // The notifier may be the one whose signal runs now: it goes once that is over.
                for (QSocketNotifier* notifier : {found->second.read.release(), found->second.write.release()}) {
                    if (notifier) {
                        notifier->setEnabled(false);
                        notifier->deleteLater();
                    }
                }
                m_watches.erase(found);
            }
            return;
        }
        // Creates the entry for a socket seen for the first time, which also marks it as in use
        // for shutSpoiledIdleConnections().
        Watch& entry = m_watches[socket];
        const auto notifier = [this,
                               socket](std::unique_ptr<QSocketNotifier>& slot, QSocketNotifier::Type type, bool on) {
            if (!on) {
                if (slot)
                    slot->setEnabled(false);
                return;
            }
            // Each direction gets its notifier when first needed; later changes only switch it on
            // or off.
            if (!slot) {
                slot = std::make_unique<QSocketNotifier>(qintptr(socket), type);
                const int flag = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
                QObject::connect(
                    slot.get(), &QSocketNotifier::activated, this, [this, socket, flag] { act(socket, flag); });
            }
            slot->setEnabled(true);
        };
        // Both directions are set on each call. Once a request is sent and libcurl asks only for
        // input, a write notifier left on would keep firing, as a socket is writable most of the
        // time.
        notifier(entry.read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        notifier(entry.write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
    }
    void act(curl_socket_t socket, int flags)
    {
        int running = 0;
        // A single call can end several transfers, or one on another socket, so the message queue
        // is read until it is empty.
        curl_multi_socket_action(m_multi, socket, flags, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            // Handle and result are copied first: the message is no longer valid once the handle
            // has been removed.
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            remove(easy);
            if (onDone)
                onDone(easy, result);
        }
    }

    CURLM* m_multi;
    QTimer m_timer;
    std::map<curl_socket_t, Watch> m_watches;
    std::set<curl_socket_t> m_open;
};

// One transfer under way: its answer's status and headers taken as they come, its body as it arrives,
// cut off past the size cap, after a silence longer than the time-out, at the deadline, or when cancelled.
class HttpTransport::Flight {
public:
    Flight(Curl& multi,
           const NetSettings& settings,
           const Prepared& prepared,
           const QByteArray& method,
           const QUrl& url,
           const QByteArray& body,
           const HttpHeaders& headers,
           int deadlineMs)
        : m_multi(multi)
        , m_easy(curl_easy_init())
        , m_method(method)
        , m_body(body)
        , m_maxBytes(prepared.maxBytes)
    {
        // The options point into this object (body, error buffer, header list, callback data),
        // which is why a Flight cannot be copied.
        configure(settings, url, headers, prepared.withBody, prepared.freshConnection);
        m_idle.setSingleShot(true);
        m_idle.setInterval(prepared.timeoutMs);
        m_deadline.setSingleShot(true);
        // follow() does not check what is left before a first hop, so the interval is kept at 1 ms
        // or more.
        m_deadline.setInterval(std::max(1, deadlineMs));
        QObject::connect(&m_idle, &QTimer::timeout, &m_context, [this] { stop(Stop::Idle); });
        QObject::connect(&m_deadline, &QTimer::timeout, &m_context, [this] { stop(Stop::Deadline); });
        // Both clocks start before the transfer, so looking up the name and connecting count as
        // silence too.
        m_idle.start();
        m_deadline.start();
        m_multi.add(m_easy);
    }
    ~Flight()
    {
        // A finished flight has already left the multi handle, through act() or cutOff(). An
        // unfinished one has to leave it before its easy handle is cleaned up. The header list is
        // freed last, as libcurl uses it without copying it.
        if (!m_finished)
            m_multi.remove(m_easy);
        curl_easy_cleanup(m_easy);
        curl_slist_free_all(m_headerList);
    }
    Flight(const Flight&) = delete;
    Flight& operator=(const Flight&) = delete;

    CURL* handle() const { return m_easy; }
    bool isFinished() const { return m_finished; }
    // Told, from the event loop, once the flight has finished.
    void onFinished(std::function<void()> finished) { m_onFinished = std::move(finished); }
    void stop(Stop why)
    {
        // A complete answer stays one, even when the user cancels just after it came.
        if (!m_finished)
            cutOff(why);
    }
    // libcurl ended the transfer.
    void done(CURLcode result)
    {
        m_result = result;
        // libcurl gives this code when the announced length is over the cap. It becomes the same
        // stop that onBody() sets when the bytes themselves go over.
        if (result == CURLE_FILESIZE_EXCEEDED)
            m_stop = Stop::TooLarge;
        // act() has already taken the handle off the multi handle, so unlike cutOff() nothing is
        // removed here.
        finish();
    }

    Hop land() const
    {
        Hop hop;
        hop.stop = m_stop;
        // After a refused body libcurl reports a write error that only mirrors the stop, so it is
        // not passed on.
        hop.error = m_stop == Stop::None ? m_result : CURLE_OK;
        hop.errorString = QString::fromUtf8(m_errorBuffer).trimmed();
        // The error buffer has the detail of this one transfer; the general text for the code
        // serves when libcurl wrote nothing there.
        if (hop.errorString.isEmpty())
            hop.errorString = QString::fromUtf8(curl_easy_strerror(m_result));
        long status = 0;
        // The status stays 0 when no status line came, and responseOf() reads that as a failure.
        curl_easy_getinfo(m_easy, CURLINFO_RESPONSE_CODE, &status);
        hop.status = int(status);
        hop.reason = m_reason;
        hop.headers = m_answerHeaders;
        for (const auto& [name, value] : m_answerHeaders) {
            // The target may be relative here; follow() resolves it against the address of the
            // hop.
            if (sameName(name, "Location"))
                hop.location = QUrl::fromEncoded(value.trimmed());
        }
        if (m_stop == Stop::None && m_result == CURLE_OK) // half an answer is no answer
            hop.body = m_answer;
        return hop;
    }

private:
    void configure(const NetSettings& settings, const QUrl& url, const HttpHeaders& headers, bool withBody, bool fresh)
    {
        // Lets the onDone callback in takeOff() get from the easy handle back to its Flight.
        curl_easy_setopt(m_easy, CURLOPT_PRIVATE, this);
        m_multi.track(m_easy);
        m_url = url.toEncoded();
        curl_easy_setopt(m_easy, CURLOPT_URL, m_url.constData());
        curl_easy_setopt(m_easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(m_easy, CURLOPT_FOLLOWLOCATION, 0L); // redirects are this class's business
        curl_easy_setopt(m_easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
        // Keeps libcurl from using signals for its time-outs, which would disturb a program with
        // several threads.
        curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, m_errorBuffer);
        curl_easy_setopt(m_easy, CURLOPT_WRITEFUNCTION, &Flight::onBody);
        curl_easy_setopt(m_easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_HEADERFUNCTION, &Flight::onHeader);
        curl_easy_setopt(m_easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFOFUNCTION, &Flight::onProgress);
        curl_easy_setopt(m_easy, CURLOPT_XFERINFODATA, this);
        // libcurl calls onProgress() only with this switched off, and without that call a long
        // upload would count as silence.
        curl_easy_setopt(m_easy, CURLOPT_NOPROGRESS, 0L);
        // Refuses an answer by its announced length before the body comes. An answer without a
        // length is held to the same cap by onBody().
        curl_easy_setopt(m_easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_maxBytes));
        // The first option keeps libcurl from taking a kept connection, the second from keeping
        // this one afterwards.
        if (fresh) {
            curl_easy_setopt(m_easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(m_easy, CURLOPT_FORBID_REUSE, 1L);
        }
        if (!settings.caFile.isEmpty()) {
            m_caFile = QFile::encodeName(settings.caFile);
            curl_easy_setopt(m_easy, CURLOPT_CAINFO, m_caFile.constData());
        }
        if (!settings.proxy.isEmpty()) {
            m_proxy = settings.proxy.toUtf8();
            curl_easy_setopt(m_easy, CURLOPT_PROXY, m_proxy.constData());
        }
        // NOBODY makes libcurl end with the headers; with only the method word changed it would
        // wait for a body that a HEAD answer does not have.
        if (m_method == "HEAD") {
            curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
        } else if (withBody || !m_body.isEmpty()) {
            // libcurl does not copy these bytes, so they come from m_body, which must stay
            // unchanged while the transfer runs. The size is set on its own because a body may
            // hold zero bytes.
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDS, m_body.constData());
            curl_easy_setopt(m_easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
            // POSTFIELDS already makes the request a POST; CUSTOMREQUEST replaces just the word,
            // so a PUT is sent the same way under its own name.
            if (m_method != "POST")
                curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_method.constData());
        } else if (m_method != "GET") {
            curl_easy_setopt(m_easy, CURLOPT_CUSTOMREQUEST, m_method.constData());
        }
        bool contentType = false;
        for (const auto& [name, value] : headers) {
            contentType = contentType || sameName(name, "Content-Type");
            // curl_slist_append() copies the text, so the temporary may go at once.
            m_headerList = curl_slist_append(m_headerList, QByteArray(name + ": " + value).constData());
        }
        // Nothing the request did not ask for: no "Expect: 100-continue", no form type for a bare body.
        m_headerList = curl_slist_append(m_headerList, "Expect:");
        if (!contentType)
            m_headerList = curl_slist_append(m_headerList, "Content-Type:");
        curl_easy_setopt(m_easy, CURLOPT_HTTPHEADER, m_headerList);
    }

    static size_t onBody(char* data, size_t size, size_t count, void* self)
    {
        auto* flight = static_cast<Flight*>(self);
        const qint64 bytes = qint64(size * count);
        // A piece of body is a sign of life, so the silence clock starts again.
        flight->m_idle.start();
        if (flight->m_stop != Stop::None)
            return 0;
        // With a cap of 100 and 90 bytes held, a piece of 20 would make 110 and is refused whole;
        // one of 10 reaches 100 exactly and is kept.
        if (flight->m_answer.size() + bytes > flight->m_maxBytes) {
            flight->m_stop = Stop::TooLarge; // libcurl ends the transfer for the refused bytes
            return 0;
        }
        flight->m_answer.append(data, bytes);
        return size * count;
    }
    static size_t onHeader(char* data, size_t size, size_t count, void* self)
    {
        auto* flight = static_cast<Flight*>(self);
        flight->m_idle.start();
        flight->takeHeader(QByteArray(data, qsizetype(size * count)));
        return size * count;
    }
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
    {
        auto* flight = static_cast<Flight*>(self);
        // libcurl calls this regularly even when nothing moves, so only a changed upload count
        // restarts the clock. Received bytes restart it in onBody() and onHeader().
        if (uploaded != flight->m_uploaded) {
            flight->m_uploaded = uploaded;
            flight->m_idle.start();
        }
        // Any value but 0 makes libcurl give up the transfer.
        return flight->m_stop == Stop::None ? 0 : 1;
    }
    // The headers of the last answer are the answer's (an interim 1xx one is replaced by the next).
    void takeHeader(QByteArray line)
    {
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith("HTTP/")) {
            m_answerHeaders.clear();
            const QList<QByteArray> parts = line.split(' ');
            // In "HTTP/1.1 404 Not Found" the second space is at 12, so the reason is read from 13
            // on and keeps its own spaces. A line with just version and status has none.
            m_reason = parts.size() > 2 ? QString::fromLatin1(line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1))
                                        : QString();
            return;
        }
        if (line.isEmpty())
            return;
        if ((line.startsWith(' ') || line.startsWith('\t')) && !m_answerHeaders.isEmpty()) {
            m_answerHeaders.last().second += ' ' + line.trimmed(); // a folded line goes on the one before
            return;
        }
        const qsizetype colon = line.indexOf(':');
        // A line without a name before a colon is skipped and the answer goes on.
        if (colon <= 0)
            return;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        for (auto& [existing, values] : m_answerHeaders) {
            if (existing.compare(name, Qt::CaseInsensitive) == 0) {
                values += ", " + value;
                return;
            }
        }
        m_answerHeaders.append({name, value});
    }
    void cutOff(Stop why)
    {
        // The first reason stands: a cancel after the deadline does not change the text the caller
        // gets.
        if (m_stop != Stop::None || m_finished)
            return;
        m_stop = why;
        // Removing the handle ends the transfer without a message from libcurl, so done() is not
        // called and finish() has to be. libcurl does not allow this from inside its callbacks,
        // which is why onBody() only sets m_stop and refuses the bytes.
        m_multi.remove(m_easy);
        finish();
    }
    void finish()
    {
        m_finished = true;
        // The clocks stop here so that neither fires while the finished flight waits to be
        // collected.
        m_idle.stop();
        m_deadline.stop();
        // Told from the event loop: whoever is told may let this flight go, which it may not while it runs.
        if (m_onFinished)
            QMetaObject::invokeMethod(&m_context, m_onFinished, Qt::QueuedConnection);
    }

    Curl& m_multi;
    CURL* m_easy;
    QByteArray m_method;
    QByteArray m_body;
    QByteArray m_url;
    QByteArray m_caFile;
    QByteArray m_proxy;
    curl_slist* m_headerList = nullptr;
    char m_errorBuffer[CURL_ERROR_SIZE] = {};
    qint64 m_maxBytes;
    curl_off_t m_uploaded = 0;
    // Receiver of the timers and of the queued completion call. It dies with the flight, and a
    // call still queued is then dropped.
    QObject m_context;
    QTimer m_idle;
    QTimer m_deadline;
    QByteArray m_answer;
    HttpHeaders m_answerHeaders;
    QString m_reason;
    Stop m_stop = Stop::None;
    // Counts only while m_stop is None.
    CURLcode m_result = CURLE_OK;
    bool m_finished = false;
    std::function<void()> m_onFinished;
};

// Checks and completes a request before anything is sent. An empty result means it was refused,
// and refused then holds the answer to hand back.
std::optional<HttpTransport::Prepared> HttpTransport::prepare(const HttpRequest& request, HttpResponse& refused) const
{
    // Without an application object there is no event loop to carry the transfer.
    if (!QCoreApplication::instance()) {
        refused = failed(QStringLiteral("Requisição HTTP sem aplicação Qt em execução"));
        return std::nullopt;
    }
    if (!isWebUrl(request.url)) {
        refused = failed(QStringLiteral("Endereço inválido: %1").arg(shown(request.url)));
        return std::nullopt;
    }
    // Once the transport is cancelled, requests end here, including those sendAll() has not
    // started yet.
    if (m_cancelled) {
        refused = failed(stopText(Stop::Cancelled, request.url, 0, 0, 0));
        refused.cancelled = true;
        return std::nullopt;
    }
    Prepared prepared;
    const bool credentials = carriesCredentials(request);
    // Checked before the Authorization value is built, so a refused request has no flight to carry
    // the login over plain http.
    if (credentials && !mayCarryCredentials(request.url, m_settings.allowHttp)) {
        refused = failed(QStringLiteral("Credenciais não são enviadas sem conexão segura: use https em %1 (ou "
                                        "inclua %2 em allow_http do grupo [net] das configurações)")
                             .arg(shown(request.url), request.url.host()));
        return std::nullopt;
    }
    prepared.method = request.method.trimmed().toUpper();
    if (prepared.method.isEmpty())
        prepared.method = "GET";
    // A user goes before a token when both are given. User "a" with password "b" gives "Basic
    // YTpi".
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
    // These methods count as having a body even when it is empty, so configure() announces length
    // 0.
    prepared.withBody =
        !prepared.body.isEmpty() || prepared.method == "POST" || prepared.method == "PUT" || prepared.method == "PATCH";
    prepared.timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : defaultTimeoutMs;
    // The request's own deadline comes first, then the setting, then the silence limit. With none
    // given, both limits are 30000 ms, and a slow but steady answer is cut off at that point too.
    prepared.deadlineMs = request.deadlineMs > 0      ? request.deadlineMs
                          : m_settings.deadlineMs > 0 ? m_settings.deadlineMs
                                                      : prepared.timeoutMs;
    prepared.maxBytes = request.maxAnswerBytes > 0 ? request.maxAnswerBytes : m_settings.maxAnswerBytes;
    prepared.freshConnection = request.freshConnection;
    return prepared;
}

// The answer of one hop; a redirect is left to the caller (its status, no error).
HttpResponse HttpTransport::responseOf(const Hop& hop, const QUrl& url, const Prepared& prepared)
{
    HttpResponse response;
    // A call cut off here gives only its reason; status, headers and body are left out even if
    // part of them had come.
    if (hop.stop != Stop::None) {
        response.error = stopText(hop.stop, url, prepared.timeoutMs, prepared.deadlineMs, prepared.maxBytes);
        response.cancelled = hop.stop == Stop::Cancelled;
        return response;
    }
    response.status = hop.status;
    response.body = hop.body;
    response.headers = hop.headers;
    // Status 0 without a libcurl error also counts as no answer.
    if (isTransportFailure(hop.error) || hop.status == 0) {
        response.error = failureText(url, hop.error, hop.errorString);
    } else if ((hop.status < 200 || hop.status >= 300) && !(isRedirect(hop.status) && !hop.location.isEmpty())) {
        // The body set above stays in the response, so the caller can read what the server says
        // about the error. trimmed() removes the space left by an empty reason.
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
    // The clock starts before the first hop, so the deadline covers the whole chain of redirects.
    since.start();
    return follow(request, *prepared, nullptr, since);
}

// The request's hops until an answer that is no redirect; the first hop's answer, when given, has come.
HttpResponse HttpTransport::follow(const HttpRequest& request,
                                   const Prepared& prepared,
                                   const Hop* firstHop,
                                   const QElapsedTimer& since)
{
    // Working copies, because a redirect may change method and body while prepared stays as it
    // was.
    QByteArray method = prepared.method;
    QByteArray body = prepared.body;
    bool withBody = prepared.withBody;

    QUrl url = request.url;
    for (int redirects = 0;; ++redirects) {
        // With a deadline of 30000 ms and 12000 ms gone, the next hop gets 18000.
        const int left = prepared.deadlineMs - int(since.elapsed());
        // The first hop is let through, since its answer may already be here when sendAll() passes
        // it in.
        if (redirects > 0 && left <= 0)
            return failed(stopText(Stop::Deadline, url, prepared.timeoutMs, prepared.deadlineMs, prepared.maxBytes));
        // The headers are built anew for each hop, because a dropped body takes its content
        // headers out.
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
        logAnswer(method, url, hop.status, hop.body.size(), since.elapsed());
        if (!response.error.isEmpty() || !isRedirect(hop.status) || hop.location.isEmpty())
            return response;
        const QUrl next = url.resolved(hop.location);
        // With a limit of 5 the fifth redirect is still followed and the sixth refused; with 0 the
        // first one is. The response keeps that redirect's status and headers beside the error.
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
            // A 307 or 308, or a 301 after a PUT, goes on with method and body unchanged.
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
    // Answers are stored under their request's index, so the list keeps the request order
    // whichever comes first.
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
    // Erasing one element of a list leaves the others where they are, so flights can end in any
    // order.
    std::list<Running> running;
    QEventLoop loop;
    qsizetype next = 0;
    // A std::function, so that the completion callback can call it again. Both refer to this
    // function's locals, so no flight may outlive the call.
    std::function<void()> startMore = [&] {
        // An inFlight of 0 or less still sends one at a time; otherwise nothing would start.
        while (int(running.size()) < std::max(1, inFlight) && next < requests.size()) {
            const int index = int(next++);
            const HttpRequest& request = requests[index];
            HttpResponse refused;
            std::optional<Prepared> prepared = prepare(request, refused);
            if (!prepared) {
                // A refused request is answered at once and takes no slot, so the loop goes
                // straight on to the next.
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
            // The owning pointer moves into the list below, so the raw one is kept to find the
            // entry again.
            Flight* landed = flight.get();
            QElapsedTimer since;
            since.start();
            running.push_back({index, std::move(*prepared), std::move(flight), since});
            landed->onFinished([&, landed] {
                const auto done = std::find_if(
                    running.begin(), running.end(), [landed](const Running& r) { return r.flight.get() == landed; });
                const int index = done->index;
                const Hop hop = done->flight->land();
                logAnswer(
                    done->prepared.method, requests[index].url, hop.status, hop.body.size(), done->since.elapsed());
                responses[index] = responseOf(hop, requests[index].url, done->prepared);
                // Taken off before the erase below destroys it, so stopFlights() does not meet a
                // dead pointer.
                m_flights.removeOne(done->flight.get());
                // Following a redirect runs an event loop of its own, which must not nest inside
                // this callback. The hop is set aside with its clock.
                if (responses[index].error.isEmpty() && isRedirect(hop.status) && !hop.location.isEmpty())
                    redirected << Redirected{index, done->prepared, hop, done->since}; // followed alone below
                else if (onAnswer)
                    onAnswer(index, responses[index]);
                // This destroys the flight, so done and landed must not be used after it. The
                // freed slot is filled next, and the loop ends when nothing is left to run.
                running.erase(done);
                startMore();
                if (running.empty())
                    loop.quit();
            });
        }
    };
    startMore();
    // If all requests were refused, no flight exists to end the loop, and waiting would not
    // return.
    if (!running.empty())
        wait(loop);
    // The loop can end before the answers did (the application quitting): what is still under way is cut off.
    for (Running& left : running) {
        // A flight that has finished but whose callback has not run yet keeps its real outcome,
        // because stop() leaves finished ones alone.
        left.flight->stop(Stop::Cancelled);
        responses[left.index] = responseOf(left.flight->land(), requests[left.index].url, left.prepared);
        m_flights.removeOne(left.flight.get());
    }
    // Queued completion calls go with their flights; run later, they would use locals that no
    // longer exist.
    running.clear();
    for (const Redirected& hop : std::as_const(redirected)) {
        // The answer already here serves as the first hop, and its clock goes on, so the deadline
        // still counts from the first send.
        responses[hop.index] = follow(requests[hop.index], hop.prepared, &hop.hop, hop.since);
        if (onAnswer)
            onAnswer(hop.index, responses[hop.index]);
    }
    return responses;
}

void HttpTransport::cancel()
{
    // Set before the flights are stopped, so that a slot freed by a stop is not filled with a new
    // transfer: prepare() refuses it.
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
    // A copy is walked, so a change to m_flights meanwhile does not upset the loop.
    const QList<Flight*> flights = m_flights;
    for (Flight* flight : flights)
        flight->stop(Stop::Cancelled);
}

void HttpTransport::wait(QEventLoop& loop)
{
    // Painting goes on, but no click can start a second request in the middle of this one, unless a
    // window lets only its "Cancelar" through.
    if (!m_waitHook) {
        // Keys and clicks are held back here and are delivered once a loop accepts input again.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    // A copy, so that the same hook gets both calls even if the member is changed while the loop
    // runs.
    const std::function<void(bool)> hook = m_waitHook;
    hook(true);
    const auto done = qScopeGuard([&hook] { hook(false); });
    loop.exec(QEventLoop::AllEvents);
}

std::unique_ptr<HttpTransport::Flight> HttpTransport::takeOff(const Prepared& prepared,
                                                              const QByteArray& method,
                                                              const QUrl& url,
                                                              const QByteArray& body,
                                                              const HttpHeaders& headers,
                                                              int deadlineMs)
{
    // Made at the first flight, so its timer and notifiers belong to the thread that sends. Later
    // flights share it and with it the kept connections.
    if (!m_curl) {
        m_curl = std::make_unique<Curl>();
        m_curl->onDone = [](CURL* easy, CURLcode result) {
            Flight* flight = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &flight);
            if (flight)
                flight->done(result);
        };
    }
    // Has to come before the new transfer is added, or libcurl could pick a spoiled connection for
    // it.
    m_curl->shutSpoiledIdleConnections();
    auto flight = std::make_unique<Flight>(*m_curl, m_settings, prepared, method, url, body, headers, deadlineMs);
    // The list does not own the flight: whoever receives it must take it off before destroying it.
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
    flight->onFinished([&loop] { loop.quit(); });
    // Completion is told through the event loop, so a flight already finished before the callback
    // was set would not quit this loop.
    if (!flight->isFinished())
        wait(loop);
    // The loop can end before the answer did (the application quitting): that is no answer.
    if (!flight->isFinished())
        flight->stop(Stop::Cancelled);
    m_flights.removeOne(flight.get());
    return flight->land();
}

} // namespace routing
