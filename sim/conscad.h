#pragma once

#include "scenario.h"
#include "sim_server.h"

namespace routing::sim {

// The electronic-document manager's registration query, GET /ManagerAPIWeb/nfe/conscad, answered from the
// scenario's conscad entries. Served only when the scenario has a manager.
void addConscadService(SimServer& server, const Scenario& scenario);

} // namespace routing::sim
