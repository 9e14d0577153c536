#pragma once

#include <QLoggingCategory>

// What a run did, for the field: QT_LOGGING_RULES="routing.*.debug=true" shows it all, `routing --verbose` the
// info level. Only names, counts, sizes and times are logged: never a bound value, a body, a header's value or
// a secret.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
Q_DECLARE_LOGGING_CATEGORY(lcNet)
Q_DECLARE_LOGGING_CATEGORY(lcDispatch)
Q_DECLARE_LOGGING_CATEGORY(lcReturns)
Q_DECLARE_LOGGING_CATEGORY(lcMonitoring)
Q_DECLARE_LOGGING_CATEGORY(lcSefaz)

namespace routing::logging {

// Turns on the info level of every routing category (QT_LOGGING_RULES still has the last word).
void showInfo();

} // namespace routing::logging
