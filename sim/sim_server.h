#pragma once

#include "request_log.h"

#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <string>
#include <vector>

namespace routing::sim {

// The HTTP server the services register their handlers on, plus what every service shares: the request
// log, waits that end when the server stops, and dropping a connection without an answer.
class SimServer {
public:
    using Handler = httplib::Server::Handler;

    explicit SimServer(RequestLog& log);

    httplib::Server& http() { return m_http; }
    // Registers the handler for GET, HEAD, POST, PUT, PATCH, DELETE and OPTIONS.
    void onAnyMethod(const std::string& pattern, const Handler& handler);

    // Binds 127.0.0.1 (port 0: any free one); the port, or -1.
    int bind(int port);
    // Serves until stop(); false when the server could not run.
    bool run();
    bool isRunning() const { return m_http.is_running(); }
    void stop();

    // Sleeps, but returns at once (false) when the server is stopping, so a long delay never holds up the exit.
    bool wait(std::chrono::milliseconds duration);
    // Makes the answer to this request a closed connection instead.
    static void dropConnection(httplib::Response& response);
    // The request log holds the bodies of the requests whose path starts so (set before run()).
    void logBodiesUnder(const std::string& pathPrefix);

private:
    void beforeAnswer(const httplib::Request& request, httplib::Response& response);
    bool logsBodyOf(const httplib::Request& request) const;

    httplib::Server m_http;
    RequestLog& m_log;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    int m_port = -1;
    std::vector<std::string> m_bodyPaths;
};

} // namespace routing::sim
