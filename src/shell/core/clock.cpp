#include "shell/core/clock.h"

namespace routing {

WorkstationClock systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

bool clocksAgree(const QDateTime& server, const QDateTime& workstation)
{
    constexpr qint64 tolerance = 3 * 60 * 60 * 1000;
    const qint64 difference = server.toMSecsSinceEpoch() - workstation.toMSecsSinceEpoch();
    return difference <= tolerance && difference >= -tolerance;
}

} // namespace routing
