/*
 * Answers test requests whose path and query say what the client should get: an echo, a chosen
 * status, a redirect, a late answer or a body that is hard to read. Handlers that take numbers
 * have wholeNumber() check them and send a 400 naming what is accepted before they do anything
 * else. The huge, dripping and deep bodies are made by the functions of bad_answers.h. No handler
 * keeps state between requests.
 */
#include "generic_endpoints.h"

#include "bad_answers.h"
#include "request_info.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <thread>

namespace routing::sim {

namespace {

using Json = nlohmann::ordered_json;

// Missing and empty parameters look the same to the callers, so ms= counts as not given.
std::string firstQueryValue(const httplib::Request& request, const std::string& name)
{
    for (const auto& [key, value] : orderedQuery(request)) {
        if (key == name)
            return value;
    }
    return {};
}

template <typename Number> std::optional<Number> wholeNumber(const std::string& text, Number lowest, Number highest)
{
    Number value = 0;
    // from_chars takes no leading space or plus sign and stops at the first character that does
    // not fit, so it must also reach the end of the text: "12x" fails, as do an empty text and a
    // number too large for the type.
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
    // Pairs in an array keep order and repeats: a=1&a=2 becomes [["a","1"],["a","2"]], where an
    // object would hold a single a.
    for (const auto& [name, value] : orderedQuery(request))
        query.push_back(Json::array({name, value}));
    const Json answer = {{"method", request.method},
                         {"path", request.path},
                         {"query", std::move(query)},
                         {"headers", headersJson(request, true)},
                         {"body", request.body}};
    // The body can be any bytes, and dump() throws on invalid UTF-8 by default, so bad bytes are
    // replaced instead.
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
    // By the HTTP standard, 204 and 304 answers carry no body.
    if (*code != 204 && *code != 304)
        response.set_content("status " + std::to_string(*code), "text/plain; charset=utf-8");
}

void redirect(const httplib::Request& request, httplib::Response& response)
{
    const std::string target = firstQueryValue(request, "to");
    const std::string statusText = firstQueryValue(request, "status");
    const std::optional<int> code = statusText.empty() ? 302 : wholeNumber(statusText, 301, 308);
    // The range 301 to 308 still holds three codes that are refused here; code is tested for a
    // value before it is read.
    if (target.empty() || !code || *code == 304 || *code == 305 || *code == 306) {
        badRequest(response, "redirect needs to=<url> and an optional status of 301, 302, 303, 307 or 308");
        return;
    }
    const std::string waitText = firstQueryValue(request, "ms");
    const std::optional<int> waitMs = waitText.empty() ? 0 : wholeNumber(waitText, 0, 60000);
    if (!waitMs) {
        badRequest(response, "redirect takes an optional ms=<milliseconds> from 0 to 60000 to wait first");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(*waitMs));
    response.status = *code;
    response.set_header("Location", target);
    response.set_content("redirect to " + target, "text/plain; charset=utf-8");
}

void huge(const httplib::Request& request, httplib::Response& response)
{
    const auto bytes =
        wholeNumber<std::uint64_t>(firstQueryValue(request, "bytes"), smallestStreamedSuccess, std::uint64_t(1) << 40);
    if (!bytes) {
        badRequest(response, "huge needs bytes=<n> of at least 26");
        return;
    }
    streamSuccess(response, *bytes, firstQueryValue(request, "chunked") != "1");
}

void dripping(const httplib::Request& request, httplib::Response& response)
{
    const std::optional<int> ms = wholeNumber(firstQueryValue(request, "ms"), 1, 60000);
    const std::string bytesText = firstQueryValue(request, "bytes");
    const std::optional<int> bytes = bytesText.empty() ? 10 : wholeNumber(bytesText, 1, 1000000);
    if (!ms || !bytes) {
        badRequest(response, "drip needs ms=<milliseconds> from 1 to 60000 and an optional bytes=<n> up to 1000000");
        return;
    }
    // drip() waits before each byte, so bytes=10 and ms=500 take about five seconds.
    drip(response, std::string(*bytes, 'x'), "text/plain; charset=utf-8", std::chrono::milliseconds(*ms));
}

void deep(const httplib::Request& request, httplib::Response& response)
{
    const std::optional<int> depth = wholeNumber(firstQueryValue(request, "depth"), 1, 5000000);
    const std::string kind = firstQueryValue(request, "kind");
    if (!depth || (!kind.empty() && kind != "array" && kind != "object")) {
        badRequest(response, "deep needs depth=<n> from 1 to 5000000 and an optional kind=array or kind=object");
        return;
    }
    const Nesting nesting = kind == "object" ? Nesting::Objects : Nesting::Arrays;
    // The whole text is built in memory: at depth 5000000 arrays make 10000024 bytes and objects
    // 30000025.
    response.set_content(deepSuccess(*depth, nesting), "application/json");
}

void nul(const httplib::Request&, httplib::Response& response)
{
    using namespace std::string_literals;
    response.set_content(R"({"raw":"a)"s + '\0' + R"(b","escaped":"a\u0000b"})", "application/json");
}

} // namespace

void addGenericEndpoints(SimServer& server)
{
    server.onAnyMethod("/sim/echo(/.*)?", echo);
    server.onAnyMethod(R"(/sim/status/(\d+))", status);
    server.onAnyMethod("/sim/redirect", redirect);
    server.onAnyMethod("/sim/huge", huge);
    server.onAnyMethod("/sim/drip", dripping);
    server.onAnyMethod("/sim/deep", deep);
    server.onAnyMethod("/sim/nul", nul);
    // This handler needs the server itself, because wait() returns false when the server shuts
    // down, and the connection is then dropped instead of answered.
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
