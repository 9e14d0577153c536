#include "shell/core/run_aside.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

namespace routing {

void runAside(const std::function<void()>& work)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread()) {
        work();
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread aside([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    const auto joined = qScopeGuard([&aside] { aside.join(); });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (!done)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace routing
