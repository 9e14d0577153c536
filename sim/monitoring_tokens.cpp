/*
 * Plays two outside services, Ravex and PathFind, from the scenario: each gives out a token for
 * the right credentials and then asks for it as bearer on its other calls. Those handlers test the
 * token first, then let answeredWithFailure() answer in their place, and only then look at the
 * body or the data. The scenario is only read; what changes between requests is a token clock, an
 * id counter and a count of status calls, all static and protected by a mutex or atomic because
 * httplib runs handlers on several threads.
 */
#include "monitoring_tokens.h"

#include "bad_answers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>

namespace routing::sim {

namespace {

// When Ravex issued its token, for a scenario whose tokens expire.
struct TokenClock {
    // Guards issued, which ravexToken() writes and bearerAccepted() reads on different request
    // threads.
    std::mutex mutex;
    // Empty until the first token is given, and until then bearers are refused if the scenario
    // sets a lifetime.
    std::optional<std::chrono::steady_clock::time_point> issued;
};

TokenClock& tokenClock()
{
    static TokenClock clock;
    return clock;
}

void ravexToken(const RavexService& ravex, const httplib::Request& request, httplib::Response& response)
{
    if (answeredWithFailure(ravex, "token", response))
        return;
    // rfind() from position 0 tests for a prefix, so a type followed by ; charset=utf-8 passes
    // too.
    if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0) {
        json(response, 400, {{"error", "unsupported_grant_type"}});
        return;
    }
    httplib::Params fields;
    // A form body has the syntax of a query string, so httplib's own parser splits and decodes it.
    // Its detail namespace is internal and may change with a library upgrade.
    httplib::detail::parse_query_text(request.body, fields);
    const auto field = [&fields](const char* name) {
        const auto found = fields.find(name);
        return found == fields.end() ? std::string() : found->second;
    };
    if (field("grant_type") != "password") {
        json(response, 400, {{"error", "unsupported_grant_type"}});
        return;
    }
    if (field("username") != ravex.username || field("password") != ravex.password) {
        json(response,
             400,
             {{"error", "invalid_grant"}, {"error_description", "O nome de usuário ou a senha está incorreto."}});
        return;
    }
    {
        // Each new token restarts the lifetime for all clients, since the token text is the same
        // ravex.token every time. The braces release the lock before the answer is written.
        std::lock_guard lock(tokenClock().mutex);
        tokenClock().issued = std::chrono::steady_clock::now();
    }
    // Without tokenTtlSeconds the answer still names 7199 seconds, but bearerAccepted() then never
    // lets the token expire.
    json(response,
         200,
         {{"access_token", ravex.token},
          {"token_type", "bearer"},
          {"expires_in", ravex.tokenTtlSeconds.value_or(7199)}});
}

void pathFindToken(const PathFindService& pathFind, const httplib::Request& request, httplib::Response& response)
{
    if (answeredWithFailure(pathFind, "auth", response))
        return;
    // With exceptions off, a body that is not JSON gives a discarded value; is_object() is false
    // for it, so field() returns empty strings.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    const auto field = [&body](const char* name) {
        return body.is_object() && body.contains(name) && body[name].is_string() ? body[name].get<std::string>()
                                                                                 : std::string();
    };
    if (field("operationCode") != pathFind.operationCode || field("userCode") != pathFind.userCode ||
        field("uuid") != pathFind.uuid) {
        json(response, 401, {{"message", "Unauthorized"}});
        return;
    }
    json(response, 200, {{"token", pathFind.token}});
}

// A registration: the body must be a JSON object; the answer carries a new id.
void ravexRegistration(const RavexService& ravex,
                       const std::string& resource,
                       const std::string& prefix,
                       const httplib::Request& request,
                       httplib::Response& response)
{
    // One counter serves all resources, so a first group and then a first product get GR-1 and
    // PD-2. It moves only on success, as refusals return before it, and starts again with the
    // process.
    static std::atomic<int> counter{0};
    if (!bearerAccepted(ravex, request, response))
        return;
    if (answeredWithFailure(ravex, resource, response))
        return;
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) {
        json(response, 400, {{"success", false}, {"message", "Corpo da requisição inválido."}});
        return;
    }
    json(response, 200, {{"success", true}, {"data", prefix + "-" + std::to_string(++counter)}});
}

// The route of that id in the scenario, or nothing.
const nlohmann::ordered_json* ravexRoute(const RavexService& ravex, const std::string& id)
{
    for (const auto& route : ravex.routes) {
        // An id may be a string or a number in the scenario: dump() turns 42 into "42", while a
        // string is taken as it is, since its dump would include quotes. The first match wins, and
        // the pointer returned leads into ravex.routes, so that list must not change while it is
        // used.
        const auto& routeId = route.at("id");
        if ((routeId.is_string() ? routeId.get<std::string>() : routeId.dump()) == id)
            return &route;
    }
    return nullptr;
}

void addRavexRoutes(SimServer& server, const RavexService& ravex)
{
    server.routes().Get("/ravex/api/rota", [&ravex](const httplib::Request& request, httplib::Response& response) {
        if (!bearerAccepted(ravex, request, response) || answeredWithFailure(ravex, "rota", response))
            return;
        nlohmann::ordered_json routes = nlohmann::ordered_json::array();
        // By value, so erase() works on a copy and the items stay in the scenario for the handler
        // below.
        for (nlohmann::ordered_json route : ravex.routes) {
            route.erase("itens");
            routes.push_back(route);
        }
        json(response, 200, {{"success", true}, {"data", routes}});
    });
    server.routes().Get(
        R"(/ravex/api/rota/([^/]+)/itens)", [&ravex](const httplib::Request& request, httplib::Response& response) {
            const std::string id = request.matches[1];
            if (!bearerAccepted(ravex, request, response) || answeredWithFailure(ravex, "rota-item", id, response))
                return;
            const nlohmann::ordered_json* route = ravexRoute(ravex, id);
            if (!route) {
                json(response, 404, {{"success", false}, {"message", "Rota não encontrada."}});
                return;
            }
            // A route without itens gives an empty list, unlike an unknown id, which gives 404.
            json(response, 200, {{"success", true}, {"data", route->value("itens", nlohmann::ordered_json::array())}});
        });
    for (const auto& [path, resource] :
         {std::pair{R"(/ravex/api/roteirizacao/(\d+)/cancelar)", "cancelar-rota"},
          std::pair{R"(/ravex/api/roteirizacao/(\d+)/pedidos/cancelar)", "cancelar-pedido"}}) {
        // The handler outlives the loop, so it captures a string of its own. It only answers: any
        // number is confirmed, known to the scenario or not, and a cancelled route is still
        // listed.
        server.routes().Put(
            path,
            [&ravex, resource = std::string(resource)](const httplib::Request& request, httplib::Response& response) {
                if (!bearerAccepted(ravex, request, response) || answeredWithFailure(ravex, resource, response))
                    return;
                json(response,
                     200,
                     {{"success", true}, {"data", "Roteiro " + std::string(request.matches[1]) + " cancelado"}});
            });
    }
}

// PathFind's trip release, each call with the token PathFind issued as bearer.
void addPathFindRelease(SimServer& server, const PathFindService& pathFind)
{
    // Writes the 401 itself, so callers only return. The handlers copy this lambda because it is
    // local to a function that ends before they run; the copy still refers to pathFind.
    const auto accepted = [&pathFind](const httplib::Request& request, httplib::Response& response) {
        if (request.get_header_value("Authorization") == "Bearer " + pathFind.token)
            return true;
        json(response, 401, {{"message", "Unauthorized"}});
        return false;
    };
    server.routes().Post("/pathfind/api/rotas/carregamento",
                         [&pathFind, accepted](const httplib::Request& request, httplib::Response& response) {
                             if (!accepted(request, response) ||
                                 answeredWithFailure(pathFind, "carregamento", response))
                                 return;
                             const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
                             // Only the first element is looked at. The order matters: front() on
                             // an empty array is undefined, and a body that is not JSON stops at
                             // is_array().
                             if (!body.is_array() || body.empty() || !body.front().contains("idRoute")) {
                                 json(response, 400, {{"message", "Corpo da requisição inválido."}});
                                 return;
                             }
                             json(response, 200, {{"success", true}});
                         });
    server.routes().Post(R"(/pathfind/api/rotas/([^/]+)/liberacao)",
                         [&pathFind, accepted](const httplib::Request& request, httplib::Response& response) {
                             if (accepted(request, response) && !answeredWithFailure(pathFind, "liberacao", response))
                                 json(response, 202, {{"idRoute", std::string(request.matches[1])}});
                         });
    server.routes().Get(R"(/pathfind/api/rotas/([^/]+)/liberacao/status)",
                        [&pathFind, accepted](const httplib::Request& request, httplib::Response& response) {
                            if (!accepted(request, response) || answeredWithFailure(pathFind, "status", response))
                                return;
                            static std::mutex mutex;
                            // Counts status calls per route, across connections, for as long as
                            // the process runs; calls refused above do not count, and reverting a
                            // release does not reset it.
                            static std::map<std::string, std::size_t> asked;
                            const auto statuses = pathFind.releases.find(request.matches[1]);
                            std::string status = "DONE";
                            if (statuses != pathFind.releases.end()) {
                                std::lock_guard lock(mutex);
                                const std::size_t turn = asked[statuses->first]++;
                                // Each call moves one step through the route's list and then stays
                                // on the last: with two statuses, calls 1, 2 and 3 take indexes 0,
                                // 1 and 1. The list must not be empty, or size() - 1 wraps. A
                                // route without a list is DONE at once.
                                status = statuses->second[std::min(turn, statuses->second.size() - 1)];
                            }
                            json(response, 200, {{"status", status}});
                        });
    server.routes().Post(R"(/pathfind/api/rotas/([^/]+)/liberacao/reverter)",
                         [&pathFind, accepted](const httplib::Request& request, httplib::Response& response) {
                             if (accepted(request, response) && !answeredWithFailure(pathFind, "reverter", response))
                                 json(response, 200, {{"status", "REVERTED"}});
                         });
}

} // namespace

void json(httplib::Response& response, int status, const nlohmann::ordered_json& body)
{
    response.status = status;
    response.set_content(body.dump(), jsonType);
}

// Status 0 stands for no answer at all. Otherwise the first one set of redirect, hugeBytes and
// dripMs decides the form, so with hugeBytes and dripMs both set the answer is streamed and body
// is ignored.
void answerWith(const HttpAnswer& failure, httplib::Response& response)
{
    if (failure.status == 0) {
        SimServer::dropConnection(response);
        return;
    }
    response.status = failure.status;
    if (!failure.redirect.empty())
        response.set_header("Location", failure.redirect);
    else if (failure.hugeBytes > 0)
        streamSuccess(response, failure.hugeBytes);
    else if (failure.dripMs > 0)
        drip(response, failure.body, jsonType, std::chrono::milliseconds(failure.dripMs));
    else
        response.set_content(failure.body, jsonType); // the whole string: a NUL inside it goes too
}

// Without a lifetime in the scenario the token text alone decides, even if no token was ever asked
// for. With 60 seconds, a call up to 60 seconds after the last issue passes, and one before any
// issue fails. On false the 401 is already written.
bool bearerAccepted(const RavexService& ravex, const httplib::Request& request, httplib::Response& response)
{
    bool alive = true;
    if (ravex.tokenTtlSeconds) {
        std::lock_guard lock(tokenClock().mutex);
        alive = tokenClock().issued &&
                std::chrono::steady_clock::now() - *tokenClock().issued <= std::chrono::seconds(*ravex.tokenTtlSeconds);
    }
    if (alive && request.get_header_value("Authorization") == "Bearer " + ravex.token)
        return true;
    json(response, 401, {{"message", "Authorization has been denied for this request."}});
    return false;
}

// A service absent from the scenario gets no routes here. Handlers hold references to scenario,
// which must outlive the serving and keep ravex and pathFind set.
void addMonitoringTokenServices(SimServer& server, const Scenario& scenario)
{
    if (scenario.ravex) {
        server.routes().Post("/ravex/api/token",
                             [&scenario](const httplib::Request& request, httplib::Response& response) {
                                 ravexToken(*scenario.ravex, request, response);
                             });
        const std::vector<std::pair<std::string, std::string>> registrations{{"grupo-referencia", "GR"},
                                                                             {"ponto-referencia", "PR"},
                                                                             {"produto", "PD"},
                                                                             {"pedido", "PE"},
                                                                             {"tipo-veiculo", "TV"},
                                                                             {"veiculo", "VE"}};
        for (const auto& [resource, prefix] : registrations) {
            // resource and prefix are copied into each handler, as the list they come from is gone
            // when requests arrive.
            server.routes().Post("/ravex/api/" + resource,
                                 [&scenario, resource = resource, prefix = prefix](const httplib::Request& request,
                                                                                   httplib::Response& response) {
                                     ravexRegistration(*scenario.ravex, resource, prefix, request, response);
                                 });
        }
        server.routes().Get(
            R"(/ravex/api/transportadora/cnpj/(.+))",
            [&scenario](const httplib::Request& request, httplib::Response& response) {
                if (!bearerAccepted(*scenario.ravex, request, response) ||
                    answeredWithFailure(*scenario.ravex, "transportadora", response))
                    return;
                // The (.+) in the path also takes slashes, so a CNPJ written with one still
                // arrives whole before digitsOf() makes the lookup key from it.
                const auto found = scenario.ravex->carriers.find(digitsOf(request.matches[1]));
                if (found == scenario.ravex->carriers.end())
                    json(response, 404, {{"success", false}, {"message", "Transportadora não encontrada."}});
                else
                    json(response, 200, {{"success", true}, {"id", found->second}});
            });
        addRavexRoutes(server, *scenario.ravex);
        server.routes().Post(R"(/ravex/api/pedido/([^/]+)/item)",
                             [&scenario](const httplib::Request& request, httplib::Response& response) {
                                 ravexRegistration(*scenario.ravex, "item", "IT", request, response);
                             });
    }
    if (scenario.pathFind) {
        server.routes().Post("/pathfind/api/auth",
                             [&scenario](const httplib::Request& request, httplib::Response& response) {
                                 pathFindToken(*scenario.pathFind, request, response);
                             });
        addPathFindRelease(server, *scenario.pathFind);
    }
}

} // namespace routing::sim
