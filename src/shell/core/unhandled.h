#pragma once

#include <QString>
#include <exception>
#include <functional>

namespace routing {

// Where errors that escape an event handler end: the error window once the module is attached to
// the host, a plain error box before that.
using UnhandledErrorHandler = std::function<void(const QString& text)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandled(const std::exception& error);

// Runs an event handler; whatever escapes it goes to the unhandled-error handler.
void guarded(const std::function<void()>& handler);

} // namespace routing
