#include "request_info.h"

#include <algorithm>
#include <cctype>

namespace routing::sim {

namespace {

using Json = nlohmann::ordered_json;

std::string lowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Query strings follow form encoding: '+' is a space.
std::string percentDecoded(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string base64Decoded(const std::string& text, bool& ok)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    std::size_t end = text.find_last_not_of('=');
    end = end == std::string::npos ? 0 : end + 1;
    ok = text.size() % 4 == 0 && text.size() - end <= 2;
    for (std::size_t i = 0; ok && i < end; ++i) {
        const std::size_t value = alphabet.find(text[i]);
        if (value == std::string::npos) {
            ok = false;
            break;
        }
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

bool isPseudoHeader(const std::string& name)
{
    // httplib files the connection's addresses among the headers.
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

} // namespace

std::vector<std::pair<std::string, std::string>> orderedQuery(const httplib::Request& request)
{
    std::vector<std::pair<std::string, std::string>> items;
    const std::size_t mark = request.target.find('?');
    if (mark == std::string::npos)
        return items;
    std::string query = request.target.substr(mark + 1);
    if (const std::size_t hash = query.find('#'); hash != std::string::npos)
        query.resize(hash);
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t stop = query.find('&', start);
        if (stop == std::string::npos)
            stop = query.size();
        const std::string item = query.substr(start, stop - start);
        if (!item.empty()) {
            const std::size_t equals = item.find('=');
            if (equals == std::string::npos)
                items.emplace_back(percentDecoded(item), std::string());
            else
                items.emplace_back(percentDecoded(item.substr(0, equals)), percentDecoded(item.substr(equals + 1)));
        }
        start = stop + 1;
    }
    return items;
}

bool basicCredentials(const httplib::Request& request, std::string& user, std::string& password)
{
    const std::string header = request.get_header_value("Authorization");
    if (header.size() < 6 || lowerAscii(header.substr(0, 6)) != "basic ")
        return false;
    const std::size_t start = header.find_first_not_of(' ', 6);
    if (start == std::string::npos)
        return false;
    bool ok = false;
    const std::string decoded = base64Decoded(header.substr(start), ok);
    const std::size_t colon = decoded.find(':');
    if (!ok || colon == std::string::npos)
        return false;
    user = decoded.substr(0, colon);
    password = decoded.substr(colon + 1);
    return true;
}

Json headersJson(const httplib::Request& request, bool withAuthorization)
{
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        if (isPseudoHeader(name))
            continue;
        const std::string key = lowerAscii(name);
        if (!withAuthorization && (key == "authorization" || key == "proxy-authorization"))
            continue;
        if (headers.contains(key))
            headers[key] = headers[key].get<std::string>() + ", " + value;
        else
            headers[key] = value;
    }
    return headers;
}

} // namespace routing::sim
