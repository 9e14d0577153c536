#pragma once

#include "net/http_transport.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <memory>

class QThread;

namespace routing {

// Requests sent on a thread of their own, up to inFlight of them under way at once, so that the caller
// works on the answers already come while the rest are still out. They go in their order, never more
// than a few hundred ahead of the last one the caller asked for, so the answers waiting in memory stay
// few however many requests there are. Taking an answer that has not come yet waits for it as the
// caller's transport waits (painting goes on; user input only through its wait hook's window), and a
// cancel of that transport stops every request still out.
class BackgroundRequests {
public:
    BackgroundRequests(QList<HttpRequest> requests, int inFlight, HttpTransport& caller);
    ~BackgroundRequests();
    BackgroundRequests(const BackgroundRequests&) = delete;
    BackgroundRequests& operator=(const BackgroundRequests&) = delete;

    // The answer to requests[index], given once; a cancelled failure once the caller's transport was cancelled.
    HttpResponse take(int index);
    // Stops the requests still out (their answers are cancelled failures) and waits for the thread.
    void stop();

private:
    void send(int inFlight);
    bool hasCome(int index);
    void waitFor(int index);

    QList<HttpRequest> m_requests;
    HttpTransport& m_caller;
    QMutex m_mutex;
    QWaitCondition m_wantedMoved;
    QList<HttpResponse> m_answers;
    QList<bool> m_come;
    int m_wanted = 0;                     // the furthest answer the caller has asked for
    HttpTransport* m_transport = nullptr; // the thread's, while it sends
    bool m_stopped = false;
    QObject m_wake; // on the caller's thread: each answer posts to it, so a waiting loop looks again
    std::unique_ptr<QThread> m_thread;
};

} // namespace routing
