#pragma once

#include "scenario.h"
#include "sim_server.h"

namespace routing::sim {

// Visilog's route web service (SOAP 1.1, document style), answered from the scenario's "visilog" object.
// It checks what an .asmx service checks: the method, the content type, the SOAPAction header, the
// envelope and the operation's namespace; then the SeacAut account. Served only when the scenario has it.
void addVisilogService(SimServer& server, const Scenario& scenario);

} // namespace routing::sim
