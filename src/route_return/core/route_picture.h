#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

namespace routing {
class Database;
} // namespace routing

namespace routing::route_return {

// A stop of a manifest: its order, its place in the loading order and where its delivery goes (the
// delivery place's coordinates when the order has one, else the client's), as longitude and latitude.
struct RouteStop {
    qint64 order = 0;
    int loadingOrder = 0;
    QString client;
    std::optional<QPointF> place; // x longitude, y latitude
};

// What a picture of a manifest shows: its stops in loading order and the planner's polyline, if any.
struct RouteDrawing {
    qint64 manifest = 0;
    QList<RouteStop> stops;
    QList<QPointF> polyline; // x longitude, y latitude
};

// One drawing per manifest of a route return, in manifest order.
QList<RouteDrawing> routeDrawings(Database& db, qint64 returnKey);

// The points of a polyline in Google's encoded form (PathFind's); empty when the text is not one.
QList<QPointF> decodePolyline(const QString& encoded);

// Where the stops with coordinates (in loading order) and the polyline fall on a picture of the given
// size: scaled alike on both axes to fit inside a margin, north up.
struct PictureLayout {
    QList<QPointF> stops;
    QList<QPointF> polyline;
};
PictureLayout layoutPicture(const RouteDrawing& drawing, const QSize& size);

// The picture itself: the polyline in grey, the stops joined in loading order and numbered, and the
// stops without coordinates listed in the right-hand column. Needs a GUI application (fonts).
QImage drawRoute(const RouteDrawing& drawing, const QSize& size = {900, 600});

} // namespace routing::route_return
