#pragma once

#include "sim_server.h"

namespace routing::sim {

// Service-neutral endpoints for the tests of the HTTP clients:
//   /sim/echo[/...]           any method: JSON with method, path, query ([[name, value], ...] in order),
//                             headers (lower-case names, Authorization included) and the body as text
//   /sim/status/<code>        answers that status (200 to 599) with a short body
//   /sim/redirect?to=<url>    redirects there (relative or absolute); &status= picks 301, 303, 307 or 308
//   /sim/slow?ms=<n>          waits n milliseconds, then answers "ok"
void addGenericEndpoints(SimServer& server);

} // namespace routing::sim
