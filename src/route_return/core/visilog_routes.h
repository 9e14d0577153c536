#pragma once

#include "route_return/core/planner_records.h"

#include <QList>
#include <QString>
#include <nlohmann/json_fwd.hpp>

namespace routing::route_return {

// One stop of a Visilog route ("ROT_LISTPED").
struct VisilogStop {
    FileNumber order;    // "PED_DOC"
    FileNumber sequence; // "PED_ROTA_SEQ": the stop's place in the delivery sequence
    FileNumber route;    // "PED_ROTA": the planner's route code of the order
};

struct VisilogRoute {
    QString plate; // "ROT_PLACA"; null reads as empty
    QString code;  // "ROT_CODROTA", read only for a route without a plate
    QList<VisilogStop> stops;
};

// The routes of Visilog's answer, in its order. Throws Error for an answer that is not a list of route
// objects, a key missing, or a value that does not convert to a number.
QList<VisilogRoute> readVisilogRoutes(const nlohmann::ordered_json& answer);

} // namespace routing::route_return
