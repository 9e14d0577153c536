#include "sim_server.h"

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <limits>
#include <netinet/in.h>
#include <sys/socket.h>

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

} // namespace

SimServer::SimServer(RequestLog& log)
    : m_log(log)
{
    // Room for several slow or delayed answers at once.
    m_http.new_task_queue = [] { return new httplib::ThreadPool(16); };
    // Answers leave at once (no Nagle delay), a client keeps its connection for as many requests as it
    // likes, and a port another process listens on is refused rather than shared (httplib's default
    // socket options include SO_REUSEPORT, which would split the requests between two servers).
    m_http.set_tcp_nodelay(true);
    m_http.set_keep_alive_max_count(std::numeric_limits<int>::max());
    m_http.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    m_http.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) { beforeAnswer(request, response); });
}

void SimServer::onAnyMethod(const std::string& pattern, const Handler& handler)
{
    m_http.Get(pattern, handler);
    m_http.Post(pattern, handler);
    m_http.Put(pattern, handler);
    m_http.Patch(pattern, handler);
    m_http.Delete(pattern, handler);
    m_http.Options(pattern, handler);
}

int SimServer::bind(int port)
{
    if (port == 0)
        m_port = m_http.bind_to_any_port("127.0.0.1");
    else
        m_port = m_http.bind_to_port("127.0.0.1", port) ? port : -1;
    return m_port;
}

bool SimServer::run()
{
    return m_http.listen_after_bind();
}

void SimServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopped.notify_all();
    m_http.stop();
    // Idle keep-alive connections would otherwise hold their threads, and the exit, for seconds.
    shutDownConnections(m_port, -1);
}

bool SimServer::wait(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_stopped.wait_for(lock, duration, [this] { return m_stopping; });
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
