/*
 * Sends a list of requests in slices on a second thread while the caller collects the answers by
 * index. send() runs on that thread with a transport of its own; take() raises m_wanted and, if
 * the answer is not there, waitFor() runs the caller's event loop until it is. m_mutex guards what
 * both threads touch: answers, flags, m_wanted, m_stopped and m_transport. stop() ends the thread,
 * and the destructor needs it because the thread uses the members.
 */
#include "net/background_requests.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QThread>

namespace routing {

namespace {

constexpr int sliceSize = 128;
constexpr int aheadLimit = 1024; // requests sent beyond the furthest answer asked for

} // namespace

BackgroundRequests::BackgroundRequests(QList<HttpRequest> requests, int inFlight, HttpTransport& caller)
    : m_requests(std::move(requests))
    , m_caller(caller)
    , m_answers(m_requests.size())
    , m_come(m_requests.size(), false)
{
    m_thread.reset(QThread::create([this, inFlight] { send(inFlight); }));
    m_thread->start();
}

BackgroundRequests::~BackgroundRequests()
{
    stop();
}

void BackgroundRequests::send(int inFlight)
{
    HttpTransport transport(m_caller.settings()); // the caller's limits and hosts
    {
        const QMutexLocker lock(&m_mutex);
        if (m_stopped)
            transport.cancel();
        m_transport = &transport;
    }
    for (int start = 0; start < m_requests.size(); start += sliceSize) {
        {
            QMutexLocker lock(&m_mutex);
            // With m_wanted at 0 the slices starting at 0 to 1024 go out, and the one at 1152
            // waits until answer 128 is asked for.
            while (!m_stopped && start > m_wanted + aheadLimit)
                m_wantedMoved.wait(&m_mutex);
        }
        // Once stopped, the transport refuses every request at once, as cancelled.
        transport.sendAll(
            m_requests.mid(start, sliceSize), inFlight, [this, start](int index, const HttpResponse& answer) {
                const QMutexLocker lock(&m_mutex);
                m_answers[start + index] = answer;
                m_come[start + index] = true;
                QMetaObject::invokeMethod(
                    &m_wake, [] {}, Qt::QueuedConnection);
            });
    }
    const QMutexLocker lock(&m_mutex);
    // Cleared under the lock before the local transport dies, so stop() cannot cancel a destroyed
    // one.
    m_transport = nullptr;
}

void BackgroundRequests::stop()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stopped = true;
        if (m_transport)
            m_transport->cancel();
        m_wantedMoved.wakeAll();
    }
    // The wait is outside the lock: send() needs the mutex to store its last answers and would
    // otherwise hang.
    m_thread->wait();
}

bool BackgroundRequests::hasCome(int index)
{
    const QMutexLocker lock(&m_mutex);
    return m_come[index];
}

HttpResponse BackgroundRequests::take(int index)
{
    {
        const QMutexLocker lock(&m_mutex);
        if (index > m_wanted) {
            m_wanted = index;
            m_wantedMoved.wakeAll();
        }
    }
    waitFor(index);
    const QMutexLocker lock(&m_mutex);
    return std::exchange(m_answers[index], {});
}

void BackgroundRequests::waitFor(int index)
{
    if (hasCome(index))
        return;
    const std::function<void(bool)> hook = m_caller.waitHook();
    if (hook)
        hook(true);
    const auto done = qScopeGuard([&hook] {
        if (hook)
            hook(false);
    });
    const QEventLoop::ProcessEventsFlags flags =
        QEventLoop::WaitForMoreEvents | (hook ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    while (!hasCome(index)) {
        if (m_caller.isCancelled()) {
            stop(); // every answer has come once the thread is done
            return;
        }
        QCoreApplication::processEvents(flags);
    }
}

} // namespace routing
