#include "shell/core/formatting.h"

#include <QRegularExpression>
#include <cmath>

namespace routing {

QString formatNumber(double value, int decimals, bool grouping)
{
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    const bool negative = value < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    QString integerPart = digits.section(QLatin1Char('.'), 0, 0);
    const QString fraction = digits.section(QLatin1Char('.'), 1, 1);
    if (grouping) {
        for (int i = integerPart.size() - 3; i > 0; i -= 3)
            integerPart.insert(i, QLatin1Char('.'));
    }
    QString result = negative ? QStringLiteral("-") + integerPart : integerPart;
    if (decimals > 0)
        result += QLatin1Char(',') + fraction;
    return result;
}

QString formatMasked(double value, const QString& mask)
{
    const int point = mask.indexOf(QLatin1Char('.'));
    const int decimals = point < 0 ? 0 : int(mask.size() - point - 1);
    return formatNumber(value, decimals, mask.contains(QLatin1Char(',')));
}

QString formatDate(const QDate& date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

QString formatDateTime(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return {};
    // A moment at midnight is shown as its date alone, as the host's grids do.
    if (dateTime.time() == QTime(0, 0))
        return formatDate(dateTime.date());
    return dateTime.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

QString displayText(const QVariant& value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return formatDate(value.toDate());
    case QMetaType::QDateTime:
        return formatDateTime(value.toDateTime());
    case QMetaType::Double:
    case QMetaType::Float: {
        // Shortest exact form, with the decimal comma.
        QString text = QString::number(value.toDouble(), 'g', 15);
        return text.replace(QLatin1Char('.'), QLatin1Char(','));
    }
    default:
        return value.toString();
    }
}

} // namespace routing
