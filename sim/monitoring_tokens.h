#pragma once

#include "scenario.h"
#include "sim_server.h"

#include <map>
#include <mutex>
#include <string>

namespace routing::sim {

// The monitoring services: Ravex's OAuth2 password grant (POST /ravex/api/token, form body) and its
// registrations, and PathFind's login (POST /pathfind/api/auth, JSON body), answered from the scenario's
// "ravex" and "pathfind" objects (see scenario.h). Served only when the scenario has them.
void addMonitoringTokenServices(SimServer& server, const Scenario& scenario);

// What the monitoring services' handlers share.

inline const char* const jsonType = "application/json; charset=utf-8";

void json(httplib::Response& response, int status, const nlohmann::ordered_json& body);

// The current Ravex token, and (when tokens expire) one issued by this server less than its lifetime ago;
// anything else is answered 401 here.
bool bearerAccepted(const RavexService& ravex, const httplib::Request& request, httplib::Response& response);

// A scenario's failure answer: a dropped connection (status 0), a redirection, a streamed, dripping or plain body.
void answerWith(const HttpAnswer& failure, httplib::Response& response);

// Whether this request of the resource still fails: every one, or the first "times" of them.
template <typename Service> bool failureDue(const Service& service, const std::string& resource)
{
    const auto times = service.failureTimes.find(resource);
    if (times == service.failureTimes.end())
        return true;
    static std::mutex mutex;
    static std::map<std::string, int> failed;
    std::lock_guard lock(mutex);
    return failed[resource]++ < times->second;
}

// The scenario's failure for the resource, if it has one, as answerWith() gives it.
template <typename Service>
bool answeredWithFailure(const Service& service, const std::string& resource, httplib::Response& response)
{
    const auto failure = service.failures.find(resource);
    if (failure == service.failures.end() || !failureDue(service, resource))
        return false;
    answerWith(failure->second, response);
    return true;
}

// The same for one record of the resource: its own failure ("<resource>:<record>") comes before the resource's.
// An empty record (the request names none) has no failure of its own.
template <typename Service>
bool answeredWithFailure(const Service& service,
                         const std::string& resource,
                         const std::string& record,
                         httplib::Response& response)
{
    return (!record.empty() && answeredWithFailure(service, resource + ":" + record, response)) ||
           answeredWithFailure(service, resource, response);
}

} // namespace routing::sim
