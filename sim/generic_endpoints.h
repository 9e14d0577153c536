#pragma once

#include "sim_server.h"

namespace routing::sim {

// Service-neutral endpoints for the tests of the HTTP clients:
//   /sim/echo[/...]           any method: JSON with method, path, query ([[name, value], ...] in order),
//                             headers (lower-case names, Authorization included) and the body as text
//   /sim/status/<code>        answers that status (200 to 599) with a short body
//   /sim/redirect?to=<url>    redirects there (relative or absolute); &status= picks 301, 303, 307 or 308;
//                             &ms= waits that long first
//   /sim/slow?ms=<n>          waits n milliseconds, then answers "ok"
// and answers that try a client's defences (see bad_answers.h):
//   /sim/huge?bytes=<n>[&chunked=1]  {"success":true,"data":"xxx..."} of exactly n bytes (26 to 1099511627776),
//                             streamed; chunked=1 sends it in chunks, without a Content-Length
//   /sim/drip?ms=<n>[&bytes=<b>]  b bytes of 'x' (default 10, up to 1000000), one every n milliseconds (1 to 60000)
//   /sim/deep?depth=<n>[&kind=array|object]  {"success":true,"data":...} nested n arrays ([[...]], the default) or
//                             n objects ({"a":{"a":1}}) deep, 1 to 5000000
//   /sim/nul                  {"raw":"a<NUL>b","escaped":"a\u0000b"}: "raw" holds a NUL byte itself (which JSON does
//                             not allow unescaped), "escaped" the same text written as the escape \u0000 (valid JSON)
void addGenericEndpoints(SimServer& server);

} // namespace routing::sim
