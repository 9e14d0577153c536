#pragma once

#include <functional>

namespace routing {

// Something the user waits on (a service's answer, a long statement) and may give up waiting for.
class CancellableWait {
public:
    virtual ~CancellableWait() = default;
    // hook(true) as a wait the user may cancel begins, hook(false) as it ends.
    virtual void setWaitHook(std::function<void(bool waiting)> hook) = 0;
    virtual std::function<void(bool waiting)> waitHook() const = 0;
    // Ends the wait under way, and the work it belongs to, as cancelled.
    virtual void cancel() = 0;
};

} // namespace routing
