/*
 * Small text helpers for replacing substrings and joining whole numbers.
 */
#include "shell/core/text.h"

namespace routing {

QString SubstituiTexto(const QString& text, const QString& substring, const QString& replacement)
{
    // QString::replace would insert the replacement around every character here.
    if (substring.isEmpty())
        return text;
    QString result = text;
    return result.replace(substring, replacement, Qt::CaseSensitive);
}

QString jsonNumbers(const QList<qint64>& numbers)
{
    QString text(QLatin1Char('['));
    // A guess of eight characters per number, comma included; longer ones just make the string
    // grow.
    text.reserve(int(numbers.size()) * 8 + 2);
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += QString::number(numbers[i]);
    }
    return text + QLatin1Char(']');
}

} // namespace routing
