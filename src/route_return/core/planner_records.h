#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace routing::route_return {

// A number read from a planner's file: the text as written (with "." as the decimal separator), kept
// so that the database receives the exact decimal, and its value for the run's decisions.
struct FileNumber {
    QString text;
    double value = 0;

    // The whole number it names, when it is one a key can hold.
    std::optional<qint64> wholeNumber() const;
};

// Reads a trimmed number with "." as the decimal separator; throws Error naming the field otherwise
// (an empty field included).
FileNumber readNumber(const QString& text, const QString& field);

// Roadnet: one stop per line, six fields separated by ";", each trimmed; the rest is ignored.
struct RoadnetStop {
    QString plate;
    FileNumber distance; // "," is read as the decimal separator too
    FileNumber loadingOrder;
    QDate date;
    FileNumber order;
    FileNumber route;
};

// Converts the fields in their order; throws Error for the first that does not convert.
RoadnetStop readRoadnetStop(const QString& line);

// PathFind: fixed-width records in 1-based character positions, every field trimmed.
namespace pathfind {

constexpr int headerLength = 90;

// Whether the line's first seven characters, trimmed, are "HEADER".
bool isHeader(const QString& line);
// A record that carries "POLY" and is no valid detail record of the layout (a detail record whose
// client is "POLYANA" stays a detail record).
bool isPolyline(const QString& line, bool monitoringLayout);
// The polyline text: after the first acute accent, or the whole line less its last character.
QString polylineValue(const QString& line);

struct Header {
    QString plate;
    FileNumber deliveries;
    FileNumber distance;
    FileNumber toll;
};
// Throws Error for a numeric field that does not convert (an empty one included).
Header readHeader(const QString& line);

// A detail record of either layout; the loading order is converted only when the order is accepted.
struct Detail {
    QString plate;
    QString loadingOrderText;
    FileNumber order;
    // Monitoring layout only.
    QString monitoringCode;
    QString routeId;
    QString pointOfInterest;

    FileNumber loadingOrder() const;
};
// Throws Error when the order number does not convert.
Detail readDetail(const QString& line, bool monitoringLayout);

} // namespace pathfind

} // namespace routing::route_return
