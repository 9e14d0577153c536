#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace routing::sim {

// Query items in the order the client sent them (httplib's own map sorts them by name).
std::vector<std::pair<std::string, std::string>> orderedQuery(const httplib::Request& request);

// The user and password of an HTTP Basic Authorization header; false when there is none or it is malformed.
bool basicCredentials(const httplib::Request& request, std::string& user, std::string& password);

// The request's headers, names in lower case, repeated names joined with ", " in arrival order.
// The Authorization headers are left out unless asked for: they must never reach the log.
nlohmann::ordered_json headersJson(const httplib::Request& request, bool withAuthorization);

} // namespace routing::sim
