#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace routing {

// While alive, SIGINT and SIGTERM stop the statement waiting for the database (and every later one) or
// the outside services' calls under way and every later one: the command then ends as any failed
// statement or call ends it (its transaction rolled back, red line, pending log row, locks released,
// exit 1). With neither under way, or on a second signal, the program ends as it would without this.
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
