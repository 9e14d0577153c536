#include "generic_endpoints.h"

#include "request_info.h"

#include <charconv>
#include <optional>

namespace routing::sim {

namespace {

using Json = nlohmann::ordered_json;

std::string firstQueryValue(const httplib::Request& request, const std::string& name)
{
    for (const auto& [key, value] : orderedQuery(request)) {
        if (key == name)
            return value;
    }
    return {};
}

std::optional<int> wholeNumber(const std::string& text, int lowest, int highest)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

void badRequest(httplib::Response& response, const std::string& reason)
{
    response.status = 400;
    response.set_content(reason, "text/plain; charset=utf-8");
}

void echo(const httplib::Request& request, httplib::Response& response)
{
    Json query = Json::array();
    for (const auto& [name, value] : orderedQuery(request))
        query.push_back(Json::array({name, value}));
    const Json answer = {{"method", request.method},
                         {"path", request.path},
                         {"query", std::move(query)},
                         {"headers", headersJson(request, true)},
                         {"body", request.body}};
    response.set_content(answer.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

void status(const httplib::Request& request, httplib::Response& response)
{
    const std::optional<int> code = wholeNumber(request.matches[1].str(), 200, 599);
    if (!code) {
        badRequest(response, "status must be between 200 and 599");
        return;
    }
    response.status = *code;
    if (*code != 204 && *code != 304)
        response.set_content("status " + std::to_string(*code), "text/plain; charset=utf-8");
}

void redirect(const httplib::Request& request, httplib::Response& response)
{
    const std::string target = firstQueryValue(request, "to");
    const std::string statusText = firstQueryValue(request, "status");
    const std::optional<int> code = statusText.empty() ? 302 : wholeNumber(statusText, 301, 308);
    if (target.empty() || !code || *code == 304 || *code == 305 || *code == 306) {
        badRequest(response, "redirect needs to=<url> and an optional status of 301, 302, 303, 307 or 308");
        return;
    }
    response.status = *code;
    response.set_header("Location", target);
    response.set_content("redirect to " + target, "text/plain; charset=utf-8");
}

} // namespace

void addGenericEndpoints(SimServer& server)
{
    server.onAnyMethod("/sim/echo(/.*)?", echo);
    server.onAnyMethod(R"(/sim/status/(\d+))", status);
    server.onAnyMethod("/sim/redirect", redirect);
    server.onAnyMethod("/sim/slow", [&server](const httplib::Request& request, httplib::Response& response) {
        const std::optional<int> ms = wholeNumber(firstQueryValue(request, "ms"), 0, 3600000);
        if (!ms) {
            badRequest(response, "slow needs ms=<milliseconds>");
            return;
        }
        if (!server.wait(std::chrono::milliseconds(*ms))) {
            SimServer::dropConnection(response); // shutting down
            return;
        }
        response.set_content("ok", "text/plain; charset=utf-8");
    });
}

} // namespace routing::sim
