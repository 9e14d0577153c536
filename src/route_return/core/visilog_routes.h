#pragma once

#include "route_return/core/planner_records.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace routing::route_return {

// One route of Visilog's answer. Its stops are read as the run reaches them, as the service's answer
// was read field by field: a route without a plate never has its stops read.
struct VisilogRoute {
    QString plate;                // "ROT_PLACA"; null reads as empty
    QString code;                 // "ROT_CODROTA", read only for a route without a plate
    nlohmann::ordered_json stops; // "ROT_LISTPED"; null when the route has none
    QString where;                // "a rota N", for the messages
};

// The routes of Visilog's answer, in its order. Throws Error for an answer that is not a list of route
// objects, or a route without "ROT_PLACA" (or, without a plate, without "ROT_CODROTA").
QList<VisilogRoute> readVisilogRoutes(const nlohmann::ordered_json& answer);

// The stops of a route with a plate: throws Error when "ROT_LISTPED" is not a list.
const nlohmann::ordered_json& visilogStops(const VisilogRoute& route);
// A number of a stop ("PED_DOC", "PED_ROTA_SEQ", "PED_ROTA"): a JSON number, or a text that reads as one.
// Throws Error when the key is missing or the value does not convert.
FileNumber visilogStopNumber(const VisilogRoute& route, int stop, const char* key);

} // namespace routing::route_return
