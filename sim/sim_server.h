#pragma once

#include "request_log.h"

#include <chrono>
#include <httplib.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace routing::sim {

// The HTTP server the services register their handlers on (and, with a certificate, its https twin serving
// the same handlers), plus what every service shares: the request log, waits that end when the server
// stops, and dropping a connection without an answer.
class SimServer {
public:
    using Handler = httplib::Server::Handler;

    // Registers each handler on every server alike, so that http and https share the services' state.
    class Routes {
    public:
        void Get(const std::string& pattern, const Handler& handler);
        void Post(const std::string& pattern, const Handler& handler);
        void Put(const std::string& pattern, const Handler& handler);
        void Patch(const std::string& pattern, const Handler& handler);
        void Delete(const std::string& pattern, const Handler& handler);
        void Options(const std::string& pattern, const Handler& handler);

    private:
        friend class SimServer;
        std::vector<httplib::Server*> m_servers;
    };

    // PEM files of the https server's certificate (its chain) and private key.
    struct TlsFiles {
        std::string certificate;
        std::string key;
    };

    explicit SimServer(RequestLog& log, const std::optional<TlsFiles>& tls = std::nullopt);

    Routes& routes() { return m_routes; }
    // Registers the handler for GET, HEAD, POST, PUT, PATCH, DELETE and OPTIONS.
    void onAnyMethod(const std::string& pattern, const Handler& handler);

    // False when https was asked for and its certificate or key could not be loaded.
    bool tlsLoaded() const { return !m_https || m_https->is_valid(); }
    // Bind 127.0.0.1 (port 0: any free one); the port, or -1.
    int bind(int port);
    int bindTls(int port);
    // Serves every server until stop(), or until one of them ends; false when one could not run.
    bool run();
    bool isRunning() const;
    void stop();

    // Sleeps, but returns at once (false) when the server is stopping, so a long delay never holds up the
    // exit. There is one server per process, so this needs no server at hand (an answer being streamed has none).
    static bool wait(std::chrono::milliseconds duration);
    // Makes the answer to this request a closed connection instead.
    static void dropConnection(httplib::Response& response);
    // The request log holds the bodies of the requests whose path starts so (set before run()).
    void logBodiesUnder(const std::string& pathPrefix);

private:
    void configure(httplib::Server& server);
    void beforeAnswer(const httplib::Request& request, httplib::Response& response);
    bool logsBodyOf(const httplib::Request& request) const;

    httplib::Server m_http;
    std::unique_ptr<httplib::SSLServer> m_https;
    Routes m_routes;
    RequestLog& m_log;
    int m_port = -1;
    int m_tlsPort = -1;
    std::vector<std::string> m_bodyPaths;
};

} // namespace routing::sim
