#pragma once

#include <QList>
#include <QString>

namespace routing {

// Replaces every occurrence, left to right without overlap and with case; an empty substring changes nothing.
QString SubstituiTexto(const QString& text, const QString& substring, const QString& replacement);

// Whole numbers as a JSON array ("[1,2,3]"): many keys bound as one value.
QString jsonNumbers(const QList<qint64>& numbers);

} // namespace routing
