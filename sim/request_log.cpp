#include "request_log.h"

#include "request_info.h"

namespace routing::sim {

using Json = nlohmann::ordered_json;

bool RequestLog::open(const std::string& path)
{
    m_file.open(path, std::ios::out | std::ios::app | std::ios::binary);
    return m_file.is_open();
}

void RequestLog::write(const httplib::Request& request, int status, bool withBody)
{
    if (!m_file.is_open())
        return;
    Json query = Json::array();
    for (const auto& [name, value] : orderedQuery(request))
        query.push_back(Json::array({name, value}));
    std::string user;
    std::string password;
    Json line = {{"method", request.method},
                 {"path", request.path},
                 {"query", std::move(query)},
                 {"headers", headersJson(request, false)},
                 {"authUser", basicCredentials(request, user, password) ? user : std::string()},
                 {"status", status}};
    if (withBody)
        line["body"] = request.body;
    const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::lock_guard lock(m_mutex);
    m_file << text << '\n';
    m_file.flush();
}

} // namespace routing::sim
