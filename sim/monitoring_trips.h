#pragma once

#include "scenario.h"
#include "sim_server.h"

namespace routing::sim {

// The monitoring services' trips: Trafegus's API (its records and trips, from the scenario's "trafegus")
// and Ravex's invoiced trips (from "ravex"); see scenario.h. Each is served only when the scenario has it.
// What they learn (records registered, trips inserted or cancelled) lasts as long as the server.
void addMonitoringTripServices(SimServer& server, const Scenario& scenario);

} // namespace routing::sim
