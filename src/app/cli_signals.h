#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace routing {

// While alive, SIGINT and SIGTERM stop the outside services' calls under way and every later one: the
// command then ends as any failed call ends it (red line, pending log row, locks released, exit 1).
// With no transport alive, or on a second signal, the program ends as it would without this.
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
