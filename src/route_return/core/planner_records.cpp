/*
 * Turns the text lines of two planner formats into typed records: Roadnet's fields separated by
 * semicolons and PathFind's fixed-width headers, details and polylines. Numbers go through
 * readNumber, which keeps the written text beside the double, and a field that does not convert
 * throws an Error naming it. The PathFind functions share one set of column positions per layout,
 * and isPolyline relies on readDetail failing to tell a polyline from a detail.
 */
#include "route_return/core/planner_records.h"

#include "shell/core/error.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace routing::route_return {

namespace {

// Characters, 1-based; a field beyond the line's end is empty.
QString field(const QString& line, int position, int length)
{
    // Position 8 with length 8 takes the characters at indexes 7 to 14.
    return line.mid(position - 1, length).trimmed();
}

int readDatePart(const QString& text)
{
    // Nine digits at most keep the value within an int. Text that does not match becomes 0, which
    // is no valid year, month or day, so the date is refused later.
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    if (!integer.match(text).hasMatch())
        return 0;
    return text.toInt();
}

} // namespace

std::optional<qint64> FileNumber::wholeNumber() const
{
    // Keys of the host stay far below 2^53, where every whole double is exact.
    if (std::floor(value) != value || std::fabs(value) > 9007199254740992.0)
        return std::nullopt;
    // "1.5e3" gives 1500, while "12.5" has a fraction and gives no key.
    return qint64(value);
}

FileNumber readNumber(const QString& text, const QString& field)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString trimmed = text.trimmed();
    bool ok = number.match(trimmed).hasMatch();
    const double value = ok ? trimmed.toDouble(&ok) : 0;
    // A number such as "1e999" fits the pattern but not a double, and is stopped here.
    if (!ok || !std::isfinite(value))
        throw Error(QStringLiteral("\"%1\" não é um valor numérico válido (%2).").arg(trimmed, field));
    return {trimmed, value};
}

RoadnetStop readRoadnetStop(const QString& line)
{
    QStringList fields = line.split(QLatin1Char(';'));
    // Short lines are padded so that the indexes 0 to 5 exist; a missing number then fails as an
    // empty field with its own name.
    while (fields.size() < 6)
        fields << QString();
    for (QString& text : fields)
        text = text.trimmed();
    RoadnetStop stop;
    stop.plate = fields[0];
    // The replacement works on a copy, and for the distance alone: "12,5" becomes "12.5", but a
    // comma in another number is an error.
    stop.distance =
        readNumber(QString(fields[1]).replace(QLatin1Char(','), QLatin1Char('.')), QStringLiteral("distância"));
    stop.loadingOrder = readNumber(fields[2], QStringLiteral("ordem de carregamento"));
    const QStringList parts = fields[3].split(QLatin1Char('-'));
    // Years 1 to 9999, as the host's dates have them.
    if (parts.size() == 3 && readDatePart(parts[0]) >= 1 && readDatePart(parts[0]) <= 9999)
        stop.date = QDate(readDatePart(parts[0]), readDatePart(parts[1]), readDatePart(parts[2]));
    // Also catches a date never assigned above, as a default QDate is invalid; "2024-02-30" has
    // three good parts and still ends here.
    if (!stop.date.isValid())
        throw Error(QStringLiteral("\"%1\" não é uma data válida (data).").arg(fields[3]));
    stop.order = readNumber(fields[4], QStringLiteral("pedido"));
    stop.route = readNumber(fields[5], QStringLiteral("rota"));
    return stop;
}

namespace pathfind {

bool isHeader(const QString& line)
{
    return line.left(7).trimmed() == QLatin1String("HEADER");
}

bool isPolyline(const QString& line, bool monitoringLayout)
{
    if (!line.contains(QLatin1String("POLY")))
        return false;
    try {
        // The order number is the one field that makes readDetail throw, so it alone decides
        // between detail and polyline.
        readDetail(line, monitoringLayout);
        return false;
    } catch (const Error&) {
        return true;
    }
}

QString polylineValue(const QString& line)
{
    const qsizetype accent = line.indexOf(QChar(0x00B4));
    return accent >= 0 ? line.mid(accent + 1) : line.left(line.size() - 1);
}

Header readHeader(const QString& line)
{
    Header header;
    // In this order, so that a line with several bad fields names the first the route needs.
    header.plate = field(line, 8, 8);
    header.distance = readNumber(field(line, 76, 8), QStringLiteral("distância"));
    // Characters 84 to 90: the toll ends exactly at headerLength.
    header.toll = readNumber(field(line, 84, 7), QStringLiteral("valor do pedágio"));
    header.deliveries = readNumber(field(line, 25, 2), QStringLiteral("quantidade de entregas"));
    return header;
}

FileNumber Detail::loadingOrder() const
{
    return readNumber(loadingOrderText, QStringLiteral("ordem de carregamento"));
}

Detail readDetail(const QString& line, bool monitoringLayout)
{
    // The loading order stays text here, so a bad one neither fails the record nor makes
    // isPolyline take the line for a polyline.
    Detail detail;
    if (monitoringLayout) {
        detail.monitoringCode = field(line, 1, 9);
        detail.routeId = field(line, 10, 25);
        detail.plate = field(line, 35, 8);
        detail.loadingOrderText = field(line, 44, 3);
        detail.order = readNumber(field(line, 71, 15), QStringLiteral("pedido"));
        detail.pointOfInterest = field(line, 87, 15);
    } else {
        detail.plate = field(line, 8, 8);
        detail.loadingOrderText = field(line, 17, 3);
        detail.order = readNumber(field(line, 44, 15), QStringLiteral("pedido"));
    }
    return detail;
}

} // namespace pathfind

} // namespace routing::route_return
