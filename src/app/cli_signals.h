#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace routing {

// While alive, SIGINT and SIGTERM stop the statement waiting for the database (and every later one) and
// the outside services' calls under way: the command then ends as any failed statement or call ends it
// (its transaction rolled back, red line, pending log row, locks released, exit 1), whatever it was
// doing when the signal came. Work the server has already committed is not undone, and the bookkeeping
// after it still runs. A second signal ends the program at once.
class SignalCancel {
public:
    SignalCancel();
    ~SignalCancel();
    SignalCancel(const SignalCancel&) = delete;
    SignalCancel& operator=(const SignalCancel&) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace routing
