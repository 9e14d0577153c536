/*
 * Runs a function on a pool thread while the application's thread turns a local event loop, then
 * returns or rethrows as if it had been called directly. Other threads call it in place.
 */
#include "shell/core/run_aside.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace routing {

void runAside(const std::function<void()>& work)
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (!application || application->thread() != QThread::currentThread()) {
        work();
        return;
    }
    // QtConcurrent passes on only its own exception type: the work's is kept here and thrown again.
    std::exception_ptr failure;
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    // Connected before setFuture(), so that the finished signal of very short work is not missed.
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&work, &failure] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop can also end early, when the application quits. The lambda refers to locals of this
    // function, so it must not return before the work has ended.
    watcher.waitForFinished();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace routing
