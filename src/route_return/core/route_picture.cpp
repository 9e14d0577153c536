/*
 * Turns the manifests of a stored route return into numbered stop maps. routeDrawings reads each
 * manifest with its stops and decodes its polyline, layoutPicture scales both into pixels, and
 * drawRoute paints the result. Points hold longitude as x and latitude as y until layoutPicture
 * converts them. Stops without coordinates stay out of the map and are listed beside it.
 */
#include "route_return/core/route_picture.h"

#include "shell/core/database.h"

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace routing::route_return {

namespace {

// Pixels on each side; the top margin also holds the title, drawn 10 pixels above the map area.
constexpr int margin = 30;
constexpr int listWidth = 240;

// A coordinate as the host keeps it (text, with a point or a comma); none when missing or zero.
std::optional<double> coordinate(const QVariant& value)
{
    bool ok = false;
    const double number = value.toString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    if (!ok || number == 0)
        return std::nullopt;
    return number;
}

// Takes latitude first but returns longitude as x. One missing coordinate makes the whole place
// missing.
std::optional<QPointF> place(const QVariant& latitude, const QVariant& longitude)
{
    const std::optional<double> y = coordinate(latitude);
    const std::optional<double> x = coordinate(longitude);
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

// Both mapArea and drawRoute ask this, so the room is reserved exactly when the list is drawn.
bool hasUnplacedStop(const RouteDrawing& drawing)
{
    return std::any_of(drawing.stops.cbegin(), drawing.stops.cend(), [](const RouteStop& stop) { return !stop.place; });
}

// The area the map takes: the whole picture less its margin, and less the list of stops without
// coordinates when there is one.
QRectF mapArea(const RouteDrawing& drawing, const QSize& size)
{
    // For an 800 by 600 picture with a list, the map is 800 - 60 - 240 = 500 wide and 540 high.
    const int list = hasUnplacedStop(drawing) ? listWidth : 0;
    return QRectF(margin, margin, size.width() - 2 * margin - list, size.height() - 2 * margin);
}

} // namespace

// Runs one query for manifests and one for all stops, then joins them in memory; a manifest
// without orders still gets a drawing.
QList<RouteDrawing> routeDrawings(Database& db, qint64 returnKey)
{
    const QVariantMap key{{QStringLiteral("RETORNO"), returnKey}};
    QList<RouteDrawing> drawings;
    // Holds list positions, not pointers, because appending to drawings may move its elements.
    QHash<qint64, qsizetype> byManifest;
    Rows manifests = db.run(QStringLiteral("SELECT R.SEQUENCIAL_ROMANEIO, R.POLYLINE_ROTEIRIZADOR\n"
                                           "  FROM VALTO_VEN.ROMANEIO R WHERE R.ID_RETORNO_ROTEIRIZADOR = :RETORNO\n"
                                           " ORDER BY R.SEQUENCIAL_ROMANEIO"),
                            key);
    while (manifests.next()) {
        RouteDrawing drawing;
        drawing.manifest = manifests.value(0).toLongLong();
        drawing.polyline = decodePolyline(manifests.value(1).toString());
        byManifest.insert(drawing.manifest, drawings.size());
        drawings << drawing;
    }
    // An order with a delivery place uses that place's coordinates even when they are missing; it
    // does not fall back to the client's. Orders without a loading order sort as 0, before the
    // numbered ones.
    Rows stops =
        db.run(QStringLiteral(
                   "SELECT P.SEQUENCIAL_ROMANEIO, P.SEQUENCIAL_PEDIDO, COALESCE(P.ORDEM_CARREGAMENTO, 0),\n"
                   "       C.RAZAO_SOCIAL,\n"
                   "       CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.LATITUDE ELSE L.LATITUDE END,\n"
                   "       CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NULL THEN C.LONGITUDE ELSE L.LONGITUDE END\n"
                   "  FROM VALTO_VEN.PEDIDO P\n"
                   "  JOIN VALTO_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO\n"
                   "  JOIN VALTO_FIN.CLIENTE C ON C.CODIGO_CLIENTE = P.CODIGO_CLIENTE\n"
                   "  LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L ON L.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA\n"
                   " WHERE R.ID_RETORNO_ROTEIRIZADOR = :RETORNO\n"
                   " ORDER BY P.SEQUENCIAL_ROMANEIO, 3, P.SEQUENCIAL_PEDIDO"),
               key);
    while (stops.next()) {
        RouteStop stop{stops.value(1).toLongLong(),
                       stops.value(2).toInt(),
                       stops.value(3).toString().trimmed(),
                       place(stops.value(4), stops.value(5))};
        // Both queries must keep selecting by the same return: value() gives 0 for an unknown
        // manifest, which would put the stop in the first drawing.
        drawings[byManifest.value(stops.value(0).toLongLong())].stops << stop;
    }
    return drawings;
}

// Returns all points or none: malformed text or an impossible coordinate gives an empty list,
// never part of a route. For example, "A@" holds chunks 2 and 1, which decode to +1 and -1, so
// latitude 0.00001 and longitude -0.00001.
QList<QPointF> decodePolyline(const QString& encoded)
{
    QList<QPointF> points;
    const QByteArray text = encoded.trimmed().toLatin1();
    // Running totals, kept outside the loop because each value is the difference from the point
    // before.
    qint64 latitude = 0;
    qint64 longitude = 0;
    qsizetype at = 0;
    // Each value: 5-bit chunks plus 63, least significant first, 0x20 marking that another follows.
    const auto next = [&](qint64& total) {
        qint64 result = 0;
        int shift = 0;
        for (;;) {
            // Stops at the end of the text and after seven chunks (shifts 0 to 30), which keeps
            // the result well inside 64 bits.
            if (at >= text.size() || shift > 30)
                return false;
            const int chunk = text.at(at++) - 63;
            if (chunk < 0 || chunk > 63)
                return false;
            result |= qint64(chunk & 0x1f) << shift;
            shift += 5;
            if (chunk < 0x20)
                break;
        }
        // The lowest bit carries the sign: 2 gives 1, 1 gives -1 and 3 gives -2.
        total += (result & 1) ? ~(result >> 1) : (result >> 1);
        return true;
    };
    while (at < text.size()) {
        if (!next(latitude) || !next(longitude))
            return {};
        const QPointF point(longitude / 1e5, latitude / 1e5);
        if (qAbs(point.y()) > 90 || qAbs(point.x()) > 180)
            return {};
        points << point;
    }
    return points;
}

// The bounds cover polyline and stops together, so neither leaves the area. With no point at all
// the layout stays empty.
PictureLayout layoutPicture(const RouteDrawing& drawing, const QSize& size)
{
    QList<QPointF> all = drawing.polyline;
    for (const RouteStop& stop : drawing.stops) {
        if (stop.place)
            all << *stop.place;
    }
    PictureLayout layout;
    if (all.isEmpty())
        return layout;
    double west = all.first().x(), east = west, south = all.first().y(), north = south;
    for (const QPointF& point : std::as_const(all)) {
        west = std::min(west, point.x());
        east = std::max(east, point.x());
        south = std::min(south, point.y());
        north = std::max(north, point.y());
    }
    const QRectF area = mapArea(drawing, size);
    // The floor avoids a division by zero when all points share a longitude or latitude.
    const double width = std::max(east - west, 1e-9);
    const double height = std::max(north - south, 1e-9);
    // The smaller scale fits both directions and keeps the proportions: a span of 2 by 1 degrees
    // in 500 by 540 pixels gives min(250, 540) = 250.
    const double scale = std::min(area.width() / width, area.height() / height);
    // The drawing is centred in its area.
    const double left = area.left() + (area.width() - width * scale) / 2;
    const double top = area.top() + (area.height() - height * scale) / 2;
    const auto onPicture = [&](const QPointF& point) {
        // Picture y grows downwards, so it is measured from the northern edge.
        return QPointF(left + (point.x() - west) * scale, top + (north - point.y()) * scale);
    };
    // Unplaced stops are skipped, so positions here need not match those in drawing.stops.
    for (const RouteStop& stop : drawing.stops) {
        if (stop.place)
            layout.stops << onPicture(*stop.place);
    }
    for (const QPointF& point : drawing.polyline)
        layout.polyline << onPicture(point);
    return layout;
}

// Painting order matters: the planner's polyline lies lowest, then the straight lines between
// stops, then the circles, which keep their numbers readable.
QImage drawRoute(const RouteDrawing& drawing, const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const PictureLayout layout = layoutPicture(drawing, size);
    painter.setPen(QPen(QColor(160, 160, 160), 3));
    painter.drawPolyline(layout.polyline.constData(), int(layout.polyline.size()));
    painter.setPen(QPen(QColor(0, 90, 170), 2));
    painter.drawPolyline(layout.stops.constData(), int(layout.stops.size()));
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    int number = 0;
    // Numbers follow the placed stops only: if the second of three has no coordinates, the third
    // is drawn as 2.
    for (const QPointF& stop : layout.stops) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawEllipse(stop, 9, 9);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(stop.x() - 9, stop.y() - 9, 18, 18), Qt::AlignCenter, QString::number(++number));
    }
    painter.setPen(Qt::black);
    painter.drawText(QPointF(margin, margin - 10), QStringLiteral("Romaneio %1").arg(drawing.manifest));
    if (hasUnplacedStop(drawing)) {
        // Starts 10 pixels right of the map: at width 800 the map ends at 530 and the list begins
        // at 540.
        const double x = size.width() - margin - listWidth + 10;
        double y = margin + 12;
        painter.drawText(QPointF(x, y), QStringLiteral("Sem coordenadas:"));
        for (const RouteStop& stop : drawing.stops) {
            if (stop.place)
                continue;
            y += 16;
            // Text drawn at a point does not wrap, so the client's name is cut to 24 characters.
            painter.drawText(QPointF(x, y), QStringLiteral("Pedido %1 - %2").arg(stop.order).arg(stop.client.left(24)));
        }
    }
    // Ends painting before the image is returned, while the painter still refers to it.
    painter.end();
    return image;
}

} // namespace routing::route_return
