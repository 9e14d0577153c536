#pragma once

#include "shell/core/cancellable_wait.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

namespace routing {

using HttpHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    HttpHeaders headers; // sent in this order; a repeated name is sent once, its values joined with ", "
    QByteArray body;
    QByteArray contentType;
    // HTTP Basic, sent with the first request (not after a challenge) and only to the original host and port.
    QString user;
    QString password;
    QString bearerToken;   // "Authorization: Bearer ...", when no user is given; same host rule
    int timeoutMs = 30000; // longest wait without any data moving; 0 or less: the default
    // Longest wait for the whole call, redirects included; 0 or less: [net] deadline_ms, else timeoutMs.
    int deadlineMs = 0;
    // Largest answer body taken; 0 or less: [net] max_answer_bytes (16 MB by default).
    qint64 maxAnswerBytes = 0;
    // The body carries a secret (a password in a form, a login in an envelope): like a request with
    // credentials it goes only over https (loopback and [net] allow_http apart) and never to another server.
    bool secretBody = false;
    int maxRedirects = 5;
    // On a connection of its own, not kept afterwards (an answer on a kept one was not this request's).
    bool freshConnection = false;
};

struct HttpResponse {
    int status = 0; // 0 when no HTTP answer arrived
    QByteArray body;
    HttpHeaders headers;
    QString error;          // empty on a 2xx answer; otherwise the reason, ready to show
    bool cancelled = false; // the user (or a signal) stopped it

    bool ok() const { return error.isEmpty() && status >= 200 && status < 300; }
    // The first header of that name (letter case ignored), or a null array.
    QByteArray header(const QByteArray& name) const;
};

// Requests with a body, for when more than the helpers of HttpTransport is needed (authentication, time-out).
// JSON keeps the key order of the ordered_json; text that is not UTF-8 is replaced, never thrown.
HttpRequest jsonRequest(const QByteArray& method, const QUrl& url, const nlohmann::ordered_json& body);
HttpRequest formRequest(const QUrl& url, const QList<std::pair<QString, QString>>& fields);

// The port a URL names, or its scheme's (443 for https, 80 otherwise).
int portOf(const QUrl& url);

// Whether a login, token or password may travel to that address: over https, to a loopback address, or to a host
// [net] allow_http names (over plain http anyone on the way reads it).
bool mayCarryCredentials(const QUrl& url, const QStringList& allowHttp);

// Whether libcurl's result code says the TLS handshake or the server's certificate failed.
bool isTlsFailure(int curlCode);
// Sets libcurl up for the process, once, before its first use (on the thread that starts the work).
void initCurl();

// The [net] group of the settings file: what any answer may cost, and which hosts may get credentials
// over plain http.
struct NetSettings {
    static constexpr qint64 defaultMaxAnswerBytes = 16 * 1024 * 1024;
    qint64 maxAnswerBytes = defaultMaxAnswerBytes;
    int deadlineMs = 0;    // 0: each request's own time-out
    QStringList allowHttp; // host names, lower case
    QString caFile;        // authorities trusted for https, as a PEM file; empty: the system's
    QString proxy;         // the proxy every request goes through; empty: the usual environment variables
    static NetSettings fromSettings();
};

// Synchronous HTTP for the module's outside services. send() runs a local event loop until the answer
// arrives, so windows keep painting (user input waits); errors come back in the response, never thrown.
// Redirects are followed here, not by Qt, so that credentials stay with the host they were meant for.
// Only same-origin redirects are followed; credentials go only over https (loopback and [net] allow_http
// apart). Answers are read as they arrive and cut off past their size cap, their idle time-out or their
// deadline. Nothing of a request is logged. One instance belongs to the thread that made it; cancel()
// may come from any thread.
class HttpTransport : public CancellableWait {
public:
    explicit HttpTransport(NetSettings settings = NetSettings::fromSettings());
    ~HttpTransport() override;
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    HttpResponse send(const HttpRequest& request);
    // Sends the requests with up to inFlight of them under way at once and returns the answers in the
    // requests' order; onAnswer is told of each answer as it arrives. A redirected request is then
    // followed alone, as send() follows it.
    QList<HttpResponse> sendAll(const QList<HttpRequest>& requests,
                                int inFlight,
                                const std::function<void(int index, const HttpResponse& answer)>& onAnswer = {});

    HttpResponse get(const QUrl& url, const HttpHeaders& headers = {});
    HttpResponse postJson(const QUrl& url, const nlohmann::ordered_json& body, const HttpHeaders& headers = {});
    HttpResponse putJson(const QUrl& url, const nlohmann::ordered_json& body, const HttpHeaders& headers = {});
    HttpResponse
    postForm(const QUrl& url, const QList<std::pair<QString, QString>>& fields, const HttpHeaders& headers = {});

    // Stops the calls under way, and every later one until resetCancel(): they end as cancelled failures.
    // Safe to call from a slot that runs while a call waits.
    void cancel() override;
    void resetCancel() { m_cancelled = false; }
    bool isCancelled() const { return m_cancelled; }
    const NetSettings& settings() const { return m_settings; }
    // cancel() on every transport of the process (a signal's handler runs it).
    static void cancelAll();
    // Told when a call starts and stops waiting. While a hook is set, a waiting call lets user input
    // through: the hook's window passes on only what goes to its "Cancelar".
    void setWaitHook(std::function<void(bool waiting)> hook) override { m_waitHook = std::move(hook); }
    std::function<void(bool waiting)> waitHook() const override { return m_waitHook; }

private:
    struct Hop;
    struct Prepared;
    class Flight;
    class Curl;
    std::optional<Prepared> prepare(const HttpRequest& request, HttpResponse& refused) const;
    static HttpResponse responseOf(const Hop& hop, const QUrl& url, const Prepared& prepared);
    // since: when the request's first hop began; the deadline counts from there over every hop.
    HttpResponse
    follow(const HttpRequest& request, const Prepared& prepared, const Hop* firstHop, const QElapsedTimer& since);
    std::unique_ptr<Flight> takeOff(const Prepared& prepared,
                                    const QByteArray& method,
                                    const QUrl& url,
                                    const QByteArray& body,
                                    const HttpHeaders& headers,
                                    int deadlineMs);
    Hop perform(const Prepared& prepared,
                const QByteArray& method,
                const QUrl& url,
                const QByteArray& body,
                const HttpHeaders& headers,
                int deadlineMs);
    void wait(QEventLoop& loop);
    void stopFlights();

    NetSettings m_settings;
    std::unique_ptr<Curl> m_curl; // made on first use, on the transport's thread
    QList<Flight*> m_flights;     // under way, for cancel()
    std::atomic<bool> m_cancelled = false;
    std::function<void(bool waiting)> m_waitHook;
    QObject m_home; // lives on the transport's thread
};

} // namespace routing
