/*
 * Reads an exception's text as an Error's QString message, otherwise its what() as UTF-8.
 */
#include "shell/core/error.h"

namespace routing {

QString errorText(const std::exception& e)
{
    if (const auto* error = dynamic_cast<const Error*>(&e))
        return error->message();
    return QString::fromUtf8(e.what());
}

} // namespace routing
