#pragma once

#include <QString>

namespace routing {

// Replaces every occurrence, left to right without overlap and with case; an empty substring changes nothing.
QString SubstituiTexto(const QString& text, const QString& substring, const QString& replacement);

} // namespace routing
