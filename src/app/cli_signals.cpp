#include "app/cli_signals.h"

#include "net/http_transport.h"
#include "shell/core/database.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace routing {

namespace {

int wakeFds[2] = {-1, -1};
std::atomic<int> signalsSeen{0};

void onSignal(int number)
{
    if (signalsSeen++ > 0) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    // A statement waiting for the server is cancelled there and then (no event loop runs meanwhile), and
    // every later one is refused: whatever runs now stops at its next step, with its transaction rolled
    // back and its journal row ended. The services' calls are cancelled from the event loop.
    Database::cancelFromSignal();
    const int savedErrno = errno; // the interrupted code may be about to read it
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &wake, 1);
    errno = savedErrno;
}

} // namespace

SignalCancel::SignalCancel()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;
    ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
    m_notifier = std::make_unique<QSocketNotifier>(wakeFds[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [] {
        char wake = 0;
        [[maybe_unused]] const ssize_t read = ::read(wakeFds[0], &wake, 1);
        HttpTransport::cancelAll();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

SignalCancel::~SignalCancel()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    m_notifier.reset();
    for (int& fd : wakeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace routing
