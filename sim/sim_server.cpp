#include "sim_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace routing::sim {

namespace {

// Never sent: it only tells beforeAnswer() to close the connection instead of answering.
const char* const dropMarker = "X-Routing-Sim-Drop";

int portOf(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// httplib hands no socket to its handlers; a connection is found by its ports (remotePort -1: every
// connection to localPort). shutdown() leaves the descriptor to httplib, which then fails to read or write
// and closes it as usual.
void shutDownConnections(int localPort, int remotePort)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        if (portOf(local) == localPort && (remotePort < 0 || portOf(peer) == remotePort))
            ::shutdown(fd, SHUT_RDWR);
    }
}

// Whether the server is stopping, for wait().
struct StopNotice {
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
};

StopNotice& stopNotice()
{
    static StopNotice notice;
    return notice;
}

int bindTo(httplib::Server& server, int port)
{
    if (port == 0)
        return server.bind_to_any_port("127.0.0.1");
    return server.bind_to_port("127.0.0.1", port) ? port : -1;
}

} // namespace

void SimServer::Routes::Get(const std::string& pattern, const Handler& handler)
{
    for (httplib::Server* server : m_servers)
        server->Get(pattern, handler);
}

void SimServer::Routes::Post(const std::string& pattern, const Handler& handler)
{
    for (httplib::Server* server : m_servers)
        server->Post(pattern, handler);
}

void SimServer::Routes::Put(const std::string& pattern, const Handler& handler)
{
    for (httplib::Server* server : m_servers)
        server->Put(pattern, handler);
}

void SimServer::Routes::Patch(const std::string& pattern, const Handler& handler)
{
    for (httplib::Server* server : m_servers)
        server->Patch(pattern, handler);
}

void SimServer::Routes::Delete(const std::string& pattern, const Handler& handler)
{
    for (httplib::Server* server : m_servers)
        server->Delete(pattern, handler);
}

void SimServer::Routes::Options(const std::string& pattern, const Handler& handler)
{
    for (httplib::Server* server : m_servers)
        server->Options(pattern, handler);
}

SimServer::SimServer(RequestLog& log, const std::optional<TlsFiles>& tls)
    : m_log(log)
{
    m_routes.m_servers.push_back(&m_http);
    if (tls) {
        m_https = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
        m_routes.m_servers.push_back(m_https.get());
    }
    for (httplib::Server* server : m_routes.m_servers)
        configure(*server);
}

void SimServer::configure(httplib::Server& server)
{
    // Room for several slow or delayed answers at once.
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Answers leave at once (no Nagle delay), a client keeps its connection for as many requests as it
    // likes, and a port another process listens on is refused rather than shared (httplib's default
    // socket options include SO_REUSEPORT, which would split the requests between two servers).
    server.set_tcp_nodelay(true);
    server.set_keep_alive_max_count(std::numeric_limits<int>::max());
    server.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) { beforeAnswer(request, response); });
}

void SimServer::onAnyMethod(const std::string& pattern, const Handler& handler)
{
    m_routes.Get(pattern, handler);
    m_routes.Post(pattern, handler);
    m_routes.Put(pattern, handler);
    m_routes.Patch(pattern, handler);
    m_routes.Delete(pattern, handler);
    m_routes.Options(pattern, handler);
}

int SimServer::bind(int port)
{
    m_port = bindTo(m_http, port);
    return m_port;
}

int SimServer::bindTls(int port)
{
    m_tlsPort = m_https ? bindTo(*m_https, port) : -1;
    return m_tlsPort;
}

bool SimServer::run()
{
    std::atomic<bool> served{true};
    const auto serve = [this, &served](httplib::Server& server) {
        if (!server.listen_after_bind())
            served = false;
        stop(); // a server that ends on its own takes the other with it
    };
    std::optional<std::thread> tls;
    if (m_https)
        tls.emplace(serve, std::ref(*m_https));
    serve(m_http);
    if (tls)
        tls->join();
    return served;
}

bool SimServer::isRunning() const
{
    return m_http.is_running() && (!m_https || m_https->is_running());
}

void SimServer::stop()
{
    {
        std::lock_guard lock(stopNotice().mutex);
        stopNotice().stopping = true;
    }
    stopNotice().stopped.notify_all();
    m_http.stop();
    if (m_https)
        m_https->stop();
    // Idle keep-alive connections would otherwise hold their threads, and the exit, for seconds.
    shutDownConnections(m_port, -1);
    if (m_https)
        shutDownConnections(m_tlsPort, -1);
}

bool SimServer::wait(std::chrono::milliseconds duration)
{
    std::unique_lock lock(stopNotice().mutex);
    return !stopNotice().stopped.wait_for(lock, duration, [] { return stopNotice().stopping; });
}

void SimServer::dropConnection(httplib::Response& response)
{
    response.set_header(dropMarker, "1");
}

void SimServer::logBodiesUnder(const std::string& pathPrefix)
{
    m_bodyPaths.push_back(pathPrefix);
}

bool SimServer::logsBodyOf(const httplib::Request& request) const
{
    return std::any_of(m_bodyPaths.begin(), m_bodyPaths.end(), [&request](const std::string& prefix) {
        return request.path.rfind(prefix, 0) == 0;
    });
}

void SimServer::beforeAnswer(const httplib::Request& request, httplib::Response& response)
{
    if (response.has_header(dropMarker)) {
        m_log.write(request, 0, logsBodyOf(request));
        shutDownConnections(request.local_port, request.remote_port);
        return;
    }
    m_log.write(request, response.status, logsBodyOf(request));
}

} // namespace routing::sim
