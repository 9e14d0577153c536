/*
 * Turns numbers, dates and database values into display text with a decimal comma and points
 * between thousands. A double becomes exact decimal text first, roundDecimal then rounds that text
 * digit by digit, and formatDecimal swaps the separators last. formatNumber and formatMasked go
 * through this path, while displayText chooses a form from the type a QVariant holds.
 */
#include "shell/core/formatting.h"

#include <QLocale>
#include <algorithm>
#include <utility>

namespace routing {

QString exactText(double value)
{
    // The shortest text that reads back as the same double: the decimal the database sent.
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

namespace {

// The digits before the first point and those between it and the next one.
std::pair<QStringView, QStringView> decimalParts(QStringView text)
{
    // The returned views share text's characters, so the caller's string must outlive them.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return {text, {}};
    const QStringView fraction = text.mid(point + 1);
    const qsizetype next = fraction.indexOf(QLatin1Char('.'));
    return {text.left(point), next < 0 ? fraction : fraction.left(next)};
}

} // namespace

QString roundDecimal(const QString& plain, int decimals)
{
    const bool negative = plain.startsWith(QLatin1Char('-'));
    const QString unsigned_ = negative || plain.startsWith(QLatin1Char('+')) ? plain.mid(1) : plain;
    const auto [wholeDigits, fractionDigits] = decimalParts(unsigned_);
    QString integerPart = wholeDigits.toString();
    QString fraction = fractionDigits.toString();
    if (integerPart.isEmpty())
        integerPart = QStringLiteral("0");
    // Decided before the fraction is cut, and by the first dropped digit alone: "1.25" to one
    // place sees the 5 and gives "1.3". The sign plays no part, so "-1.25" gives "-1.3".
    const bool roundUp = fraction.size() > decimals && fraction.at(decimals) >= QLatin1Char('5');
    fraction = fraction.left(decimals).leftJustified(decimals, QLatin1Char('0'));
    QString digits = integerPart + fraction;
    // Half away from zero, as the database rounds: carry the one through the digits.
    for (qsizetype i = digits.size() - 1; roundUp && i >= 0; --i) {
        // A carry out of the first digit lengthens the number: "9.995" to two places is "999"
        // here, becomes "000", then "1000".
        if (digits[i] == QLatin1Char('9')) {
            digits[i] = QLatin1Char('0');
            if (i == 0)
                digits.prepend(QLatin1Char('1'));
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            break;
        }
    }
    // Counted from the right because the carry may have added a digit: "1000" with two places
    // splits into "10.00".
    const qsizetype integerDigits = digits.size() - decimals;
    QString result = digits.left(integerDigits);
    if (decimals > 0)
        result += QLatin1Char('.') + digits.mid(integerDigits);
    // A value that rounds to nothing loses its sign: "-0.004" to two places is "0.00".
    const bool zero = std::none_of(
        result.cbegin(), result.cend(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    return negative && !zero ? QLatin1Char('-') + result : result;
}

QString formatDecimal(const QString& plain, int decimals, bool grouping)
{
    const QString rounded = roundDecimal(plain.trimmed(), decimals);
    const bool negative = rounded.startsWith(QLatin1Char('-'));
    const auto [integerDigits, fraction] = decimalParts(QStringView(rounded).mid(negative ? 1 : 0));
    QString integerPart = integerDigits.toString();
    if (grouping) {
        // Working from the right keeps the remaining positions valid after each insertion:
        // "1234567" becomes "1234.567", then "1.234.567". Stopping at 0 keeps "123" from gaining a
        // leading point.
        for (qsizetype i = integerPart.size() - 3; i > 0; i -= 3)
            integerPart.insert(i, QLatin1Char('.'));
    }
    QString result = negative ? QLatin1Char('-') + integerPart : integerPart;
    if (decimals > 0)
        result += QLatin1Char(',') + fraction;
    return result;
}

QString formatNumber(double value, int decimals, bool grouping)
{
    // Rounding the shortest text avoids the binary error: the double for 1.005 lies slightly below
    // it, yet two places give "1,01".
    return formatDecimal(exactText(value), decimals, grouping);
}

QString formatMasked(double value, const QString& mask)
{
    // "#,##0.00" has two characters after its point, so two decimals, and its comma asks for
    // grouping: 1234.5 gives "1.234,50".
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
    // Tested before the type, since a null double would otherwise read as 0.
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
