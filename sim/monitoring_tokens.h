#pragma once

#include "scenario.h"
#include "sim_server.h"

namespace routing::sim {

// The monitoring services: Ravex's OAuth2 password grant (POST /ravex/api/token, form body) and its
// registrations, and PathFind's login (POST /pathfind/api/auth, JSON body), answered from the scenario's
// "ravex" and "pathfind" objects (see scenario.h). Served only when the scenario has them.
void addMonitoringTokenServices(SimServer& server, const Scenario& scenario);

} // namespace routing::sim
