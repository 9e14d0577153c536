#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;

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
    int maxRedirects = 5;
};

struct HttpResponse {
    int status = 0; // 0 when no HTTP answer arrived
    QByteArray body;
    HttpHeaders headers;
    QString error; // empty on a 2xx answer; otherwise the reason, ready to show

    bool ok() const { return error.isEmpty() && status >= 200 && status < 300; }
    // The first header of that name (letter case ignored), or a null array.
    QByteArray header(const QByteArray& name) const;
};

// Requests with a body, for when more than the helpers of HttpTransport is needed (authentication, time-out).
// JSON keeps the key order of the ordered_json; text that is not UTF-8 is replaced, never thrown.
HttpRequest jsonRequest(const QByteArray& method, const QUrl& url, const nlohmann::ordered_json& body);
HttpRequest formRequest(const QUrl& url, const QList<std::pair<QString, QString>>& fields);

// Synchronous HTTP for the module's outside services. send() runs a local event loop until the answer
// arrives, so windows keep painting (user input waits); errors come back in the response, never thrown.
// Redirects are followed here, not by Qt, so that credentials stay with the host they were meant for.
// Nothing of a request is logged. One instance belongs to the thread that first uses it.
class HttpTransport {
public:
    HttpTransport();
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    HttpResponse send(const HttpRequest& request);
    // Sends the requests with up to inFlight of them under way at once and returns the answers in the
    // requests' order; onAnswer is told of each answer as it arrives. A redirected request is then
    // followed alone, as send() follows it.
    QList<HttpResponse>
    sendAll(const QList<HttpRequest>& requests, int inFlight, const std::function<void(int index)>& onAnswer = {});

    HttpResponse get(const QUrl& url, const HttpHeaders& headers = {});
    HttpResponse postJson(const QUrl& url, const nlohmann::ordered_json& body, const HttpHeaders& headers = {});
    HttpResponse putJson(const QUrl& url, const nlohmann::ordered_json& body, const HttpHeaders& headers = {});
    HttpResponse
    postForm(const QUrl& url, const QList<std::pair<QString, QString>>& fields, const HttpHeaders& headers = {});

private:
    struct Hop;
    struct Prepared;
    static std::optional<Prepared> prepare(const HttpRequest& request, HttpResponse& refused);
    static HttpResponse responseOf(const Hop& hop, const QUrl& url, int timeoutMs);
    QNetworkReply*
    startHop(const QByteArray& method, const QUrl& url, const QByteArray& body, const HttpHeaders& headers);
    static Hop finishHop(QNetworkReply* reply, bool timedOut);
    Hop perform(
        const QByteArray& method, const QUrl& url, const QByteArray& body, const HttpHeaders& headers, int timeoutMs);

    std::unique_ptr<QNetworkAccessManager> m_manager;
};

} // namespace routing
