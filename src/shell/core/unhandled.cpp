/*
 * Catches a std::exception at the edge of an event handler and passes its text to one shared
 * handler, or to qWarning while none is set.
 */
#include "shell/core/unhandled.h"

#include "shell/core/error.h"

#include <QtGlobal>

namespace routing {

namespace {
UnhandledErrorHandler& currentHandler()
{
    // Built on first use, so it exists however early a handler is set.
    static UnhandledErrorHandler handler;
    return handler;
}
} // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler)
{
    currentHandler() = std::move(handler);
}

void reportUnhandled(const std::exception& error)
{
    const QString text = errorText(error);
    if (currentHandler())
        currentHandler()(text);
    else
        qWarning("%s", qPrintable(text));
}

void guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        reportUnhandled(e);
    }
}

} // namespace routing
