#pragma once

#include <QDateTime>
#include <functional>

namespace routing {

// The workstation's clock; tests put their own in its place.
using WorkstationClock = std::function<QDateTime()>;
WorkstationClock systemClock();

// The modal screen opens only when the server and the workstation agree within 3 hours (0.125 day);
// exactly 3 hours still passes.
bool clocksAgree(const QDateTime& server, const QDateTime& workstation);

} // namespace routing
