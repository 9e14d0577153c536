#pragma once

#include "route_return/core/planner_records.h"

namespace routing::route_return {

class ReturnRun;

// lancaDespesaPedagio: the current route's toll as a fleet expense of its manifest (launch and item), inside
// the run's transaction, written once the manifests are (ReturnRun::afterManifests). Each failure is
// recorded as an inconsistency of the route and counted, and the steps after it still run; a vehicle
// without an owner ends the run.
void lancaDespesaPedagio(ReturnRun& run, const pathfind::Header& header, qint64 vehicle);

} // namespace routing::route_return
