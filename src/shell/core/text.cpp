#include "shell/core/text.h"

namespace routing {

QString SubstituiTexto(const QString& text, const QString& substring, const QString& replacement)
{
    if (substring.isEmpty())
        return text;
    QString result = text;
    return result.replace(substring, replacement, Qt::CaseSensitive);
}

} // namespace routing
