#pragma once

#include "scenario.h"
#include "sim_server.h"

namespace routing::sim {

// The monitoring services' token endpoints: Ravex's OAuth2 password grant (POST /ravex/token, form body)
// and PathFind's login (POST /pathfind/token, JSON body), answered from the scenario's "ravex" and
// "pathfind" objects. Served only when the scenario has them.
void addMonitoringTokenServices(SimServer& server, const Scenario& scenario);

} // namespace routing::sim
