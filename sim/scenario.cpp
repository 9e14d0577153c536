#include "scenario.h"

#include "bad_answers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace routing::sim {

namespace {

using Json = nlohmann::ordered_json;

const std::set<std::string> entryKeys = {
    "cnpj", "uf", "registrations", "cStat", "xMotivo", "verAplic", "dhCons", "xml", "managerError", "delayMs", "drop"};

const std::set<std::string> registrationKeys = {"IE",
                                                "CNPJ",
                                                "UF",
                                                "cSit",
                                                "indCredNFe",
                                                "indCredCTe",
                                                "xNome",
                                                "xFant",
                                                "xRegApur",
                                                "CNAE",
                                                "dIniAtiv",
                                                "dUltSit",
                                                "xLgr",
                                                "nro",
                                                "xCpl",
                                                "xBairro",
                                                "cMun",
                                                "xMun",
                                                "CEP"};

std::string text(const Json& object, const char* key, const std::string& where)
{
    if (!object.contains(key))
        throw ScenarioError(where + "." + key + " is missing");
    const Json& value = object.at(key);
    if (!value.is_string())
        throw ScenarioError(where + "." + key + " must be a string");
    return value.get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key, const std::string& where)
{
    if (!object.contains(key))
        return std::nullopt;
    return text(object, key, where);
}

void requireObject(const Json& value, const std::string& where)
{
    if (!value.is_object())
        throw ScenarioError(where + " must be an object");
}

void rejectUnknownKeys(const Json& object, const std::set<std::string>& known, const std::string& where)
{
    for (const auto& item : object.items()) {
        if (!known.count(item.key()))
            throw ScenarioError(where + ": unknown key \"" + item.key() + "\"");
    }
}

int delayOf(const Json& object, const std::string& where)
{
    if (!object.contains("delayMs"))
        return 0;
    const Json& delay = object.at("delayMs");
    if (!delay.is_number_integer() || delay.get<long long>() < 0 || delay.get<long long>() > 3600000)
        throw ScenarioError(where + ".delayMs must be a whole number of milliseconds up to one hour");
    return delay.get<int>();
}

bool dropOf(const Json& object, const std::string& where)
{
    if (!object.contains("drop"))
        return false;
    if (!object.at("drop").is_boolean())
        throw ScenarioError(where + ".drop must be true or false");
    return object.at("drop").get<bool>();
}

ConscadEntry readEntry(const Json& object, const std::string& where, bool isDefault)
{
    requireObject(object, where);
    rejectUnknownKeys(object, entryKeys, where);
    ConscadEntry entry;
    if (isDefault) {
        if (object.contains("cnpj"))
            throw ScenarioError(where + ".cnpj has no meaning in the default answer");
    } else {
        if (!object.contains("cnpj"))
            throw ScenarioError(where + ".cnpj is missing");
        entry.cnpjDigits = digitsOf(text(object, "cnpj", where));
        if (entry.cnpjDigits.empty())
            throw ScenarioError(where + ".cnpj holds no digits");
    }
    entry.uf = upperAscii(optionalText(object, "uf", where).value_or(std::string()));
    entry.cStat = optionalText(object, "cStat", where);
    entry.xMotivo = optionalText(object, "xMotivo", where);
    entry.verAplic = optionalText(object, "verAplic", where);
    entry.dhCons = optionalText(object, "dhCons", where);
    entry.xml = optionalText(object, "xml", where);
    entry.managerError = optionalText(object, "managerError", where);
    if (entry.xml && entry.managerError)
        throw ScenarioError(where + ": \"xml\" and \"managerError\" exclude each other");

    if (object.contains("registrations")) {
        const Json& list = object.at("registrations");
        if (!list.is_array())
            throw ScenarioError(where + ".registrations must be an array");
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string at = where + ".registrations[" + std::to_string(i) + "]";
            requireObject(list[i], at);
            rejectUnknownKeys(list[i], registrationKeys, at);
            for (const auto& field : list[i].items()) {
                if (!field.value().is_string())
                    throw ScenarioError(at + "." + field.key() + " must be a string");
            }
        }
        entry.registrations = list;
    }
    entry.delayMs = delayOf(object, where);
    entry.drop = dropOf(object, where);
    return entry;
}

VisilogAnswer readVisilogAnswer(const Json& object, const std::string& where, bool withPeriod)
{
    requireObject(object, where);
    std::set<std::string> keys{"routes", "result", "fault", "status", "body", "delayMs", "drop"};
    if (withPeriod)
        keys.insert({"dateI", "dateF"});
    rejectUnknownKeys(object, keys, where);
    VisilogAnswer answer;
    if (withPeriod) {
        answer.dateI = text(object, "dateI", where);
        answer.dateF = text(object, "dateF", where);
    }
    answer.result = optionalText(object, "result", where);
    if (object.contains("routes"))
        answer.result = "T;" + object.at("routes").dump();
    answer.fault = optionalText(object, "fault", where);
    if (object.contains("status")) {
        const Json& status = object.at("status");
        if (!status.is_number_integer() || status.get<int>() < 100 || status.get<int>() > 599)
            throw ScenarioError(where + ".status must be an HTTP status");
        answer.status = status.get<int>();
        answer.body = optionalText(object, "body", where).value_or(std::string());
    }
    const int kinds =
        (object.contains("routes") || object.contains("result")) + bool(answer.fault) + (answer.status != 0);
    if (kinds > 1)
        throw ScenarioError(where + ": give one of \"routes\", \"result\", \"fault\" and \"status\"");
    if (kinds == 0 && !dropOf(object, where))
        answer.result = "[]";
    answer.delayMs = delayOf(object, where);
    answer.drop = dropOf(object, where);
    return answer;
}

VisilogService readVisilog(const Json& object)
{
    requireObject(object, "visilog");
    rejectUnknownKeys(object, {"namespace", "usuario", "senha", "periods", "default"}, "visilog");
    VisilogService service;
    service.targetNamespace = text(object, "namespace", "visilog");
    service.usuario = text(object, "usuario", "visilog");
    service.senha = text(object, "senha", "visilog");
    if (object.contains("periods")) {
        const Json& list = object.at("periods");
        if (!list.is_array())
            throw ScenarioError("visilog.periods must be an array");
        for (std::size_t i = 0; i < list.size(); ++i)
            service.periods.push_back(readVisilogAnswer(list[i], "visilog.periods[" + std::to_string(i) + "]", true));
    }
    service.fallback.result = "[]";
    if (object.contains("default"))
        service.fallback = readVisilogAnswer(object.at("default"), "visilog.default", false);
    return service;
}

const std::set<std::string> failureKeys = {
    "status", "body", "times", "deepArrays", "deepObjects", "hugeBytes", "dripMs", "redirect"};
const std::vector<std::string> bodyKeys = {"body", "deepArrays", "deepObjects", "hugeBytes", "redirect"};
const std::vector<std::string> misbehaviourKeys = {"deepArrays", "deepObjects", "hugeBytes", "dripMs", "redirect"};
constexpr std::uint64_t deepest = 5000000;

std::size_t countOf(const Json& object, const std::vector<std::string>& keys)
{
    return std::count_if(keys.begin(), keys.end(), [&object](const std::string& key) { return object.contains(key); });
}

std::uint64_t
bounded(const Json& object, const char* key, std::uint64_t lowest, std::uint64_t highest, const std::string& where)
{
    const Json& value = object.at(key);
    const bool whole = value.is_number_unsigned() || (value.is_number_integer() && value.get<long long>() >= 0);
    if (!whole || value.get<std::uint64_t>() < lowest || value.get<std::uint64_t>() > highest)
        throw ScenarioError(where + "." + key + " must be a whole number from " + std::to_string(lowest) + " to " +
                            std::to_string(highest));
    return value.get<std::uint64_t>();
}

// Only answers of one body, and a drip of a body that is there to drip.
void checkCombination(const Json& failure, const std::string& where)
{
    if (countOf(failure, bodyKeys) > 1)
        throw ScenarioError(
            where + ": give only one of \"body\", \"deepArrays\", \"deepObjects\", \"hugeBytes\" and \"redirect\"");
    if (failure.contains("dripMs") && (failure.contains("hugeBytes") || failure.contains("redirect")))
        throw ScenarioError(where + ".dripMs goes with neither \"hugeBytes\" nor \"redirect\"");
}

int failureStatus(const Json& failure, const std::string& where)
{
    const bool misbehaves = countOf(failure, misbehaviourKeys) > 0;
    const bool redirects = failure.contains("redirect");
    if (!failure.contains("status") && misbehaves)
        return redirects ? 307 : 200;
    if (!failure.contains("status") || !failure.at("status").is_number_integer() ||
        failure.at("status").get<int>() < 0 || failure.at("status").get<int>() > 599)
        throw ScenarioError(where + ".status must be an HTTP status");
    const int status = failure.at("status").get<int>();
    if (misbehaves && status == 0)
        throw ScenarioError(where + ".status 0 drops the connection, which leaves nothing to misbehave");
    if (redirects && (status < 300 || status > 399))
        throw ScenarioError(where + ".status must be from 300 to 399 with \"redirect\"");
    return status;
}

std::string failureBody(const Json& failure, const std::string& where)
{
    if (failure.contains("deepArrays"))
        return deepSuccess(bounded(failure, "deepArrays", 1, deepest, where), Nesting::Arrays);
    if (failure.contains("deepObjects"))
        return deepSuccess(bounded(failure, "deepObjects", 1, deepest, where), Nesting::Objects);
    if (failure.contains("dripMs") && !failure.contains("body"))
        return R"({"success":true,"data":"1"})";
    return optionalText(failure, "body", where).value_or("");
}

HttpAnswer readFailure(const Json& failure, const std::string& where)
{
    requireObject(failure, where);
    rejectUnknownKeys(failure, failureKeys, where);
    checkCombination(failure, where);
    HttpAnswer answer;
    answer.status = failureStatus(failure, where);
    answer.body = failureBody(failure, where);
    if (failure.contains("hugeBytes"))
        answer.hugeBytes = bounded(failure, "hugeBytes", smallestStreamedSuccess, std::uint64_t(1) << 40, where);
    if (failure.contains("dripMs"))
        answer.dripMs = static_cast<int>(bounded(failure, "dripMs", 1, 60000, where));
    answer.redirect = optionalText(failure, "redirect", where).value_or("");
    if (failure.contains("redirect") && answer.redirect.empty())
        throw ScenarioError(where + ".redirect must be a URL");
    return answer;
}

// A service's "failures": { "<resource>": { "status": N, "body": "...", "times": N, ... } }.
void readFailures(const Json& service,
                  const std::string& name,
                  std::map<std::string, HttpAnswer>& failures,
                  std::map<std::string, int>& failureTimes)
{
    if (!service.contains("failures"))
        return;
    requireObject(service.at("failures"), name + ".failures");
    for (const auto& item : service.at("failures").items()) {
        const std::string where = name + ".failures." + item.key();
        failures[item.key()] = readFailure(item.value(), where);
        if (item.value().contains("times")) {
            if (!item.value().at("times").is_number_integer() || item.value().at("times").get<int>() < 1)
                throw ScenarioError(where + ".times must be a positive integer");
            failureTimes[item.key()] = item.value().at("times").get<int>();
        }
    }
}

// A service's table of codes, such as "carriers": { "<document>": "<id>" }, its keys made as the service compares them.
std::map<std::string, std::string>
readCodes(const Json& service, const char* key, const std::string& where, std::string (*keyOf)(const std::string&))
{
    std::map<std::string, std::string> codes;
    if (!service.contains(key))
        return codes;
    const std::string at = where + "." + key;
    requireObject(service.at(key), at);
    for (const auto& item : service.at(key).items()) {
        if (!item.value().is_string())
            throw ScenarioError(at + "." + item.key() + " must be a string");
        codes[keyOf(item.key())] = item.value().get<std::string>();
    }
    return codes;
}

std::string verbatim(const std::string& text)
{
    return text;
}

RavexService readRavex(const Json& ravex)
{
    requireObject(ravex, "ravex");
    rejectUnknownKeys(
        ravex,
        {"username", "password", "token", "failures", "carriers", "tokenTtlSeconds", "routes", "invoicedTrips"},
        "ravex");
    RavexService service;
    service.username = text(ravex, "username", "ravex");
    service.password = text(ravex, "password", "ravex");
    service.token = text(ravex, "token", "ravex");
    if (ravex.contains("tokenTtlSeconds")) {
        const Json& ttl = ravex.at("tokenTtlSeconds");
        if (!ttl.is_number_integer() || ttl.get<int>() < 0)
            throw ScenarioError("ravex.tokenTtlSeconds must be a whole number of seconds");
        service.tokenTtlSeconds = ttl.get<int>();
    }
    service.carriers = readCodes(ravex, "carriers", "ravex", digitsOf);
    service.invoicedTrips = readCodes(ravex, "invoicedTrips", "ravex", verbatim);
    if (ravex.contains("routes")) {
        const Json& routes = ravex.at("routes");
        if (!routes.is_array())
            throw ScenarioError("ravex.routes must be an array");
        for (const Json& route : routes) {
            if (!route.is_object() || !route.contains("id"))
                throw ScenarioError("ravex.routes: each route must be an object with an \"id\"");
        }
        service.routes = routes;
    }
    readFailures(ravex, "ravex", service.failures, service.failureTimes);
    return service;
}

TrafegusService readTrafegus(const Json& trafegus)
{
    requireObject(trafegus, "trafegus");
    rejectUnknownKeys(trafegus,
                      {"usuario", "senha", "appCode", "vehicles", "drivers", "assistants", "carriers", "failures"},
                      "trafegus");
    TrafegusService service;
    service.usuario = text(trafegus, "usuario", "trafegus");
    service.senha = text(trafegus, "senha", "trafegus");
    service.appCode = text(trafegus, "appCode", "trafegus");
    service.vehicles = readCodes(trafegus, "vehicles", "trafegus", plateOf);
    service.drivers = readCodes(trafegus, "drivers", "trafegus", digitsOf);
    service.assistants = readCodes(trafegus, "assistants", "trafegus", digitsOf);
    service.carriers = readCodes(trafegus, "carriers", "trafegus", digitsOf);
    readFailures(trafegus, "trafegus", service.failures, service.failureTimes);
    return service;
}

} // namespace

std::string digitsOf(const std::string& text)
{
    std::string digits;
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](unsigned char c) { return std::isdigit(c); });
    return digits;
}

std::string upperAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

std::string plateOf(const std::string& text)
{
    std::string plate;
    std::copy_if(text.begin(), text.end(), std::back_inserter(plate), [](char c) { return c != ' ' && c != '-'; });
    return upperAscii(plate);
}

Scenario Scenario::fromJson(const Json& root)
{
    requireObject(root, "scenario");
    Scenario scenario;
    if (root.contains("manager")) {
        const Json& manager = root.at("manager");
        requireObject(manager, "manager");
        rejectUnknownKeys(manager, {"user", "password", "grupo", "cnpj"}, "manager");
        for (const char* key : {"user", "password", "grupo"}) {
            if (!manager.contains(key))
                throw ScenarioError(std::string("manager.") + key + " is missing");
        }
        scenario.manager = ManagerAccount{text(manager, "user", "manager"),
                                          text(manager, "password", "manager"),
                                          text(manager, "grupo", "manager"),
                                          manager.contains("cnpj") ? text(manager, "cnpj", "manager") : std::string()};
    }
    if (root.contains("conscad")) {
        const Json& list = root.at("conscad");
        if (!list.is_array())
            throw ScenarioError("conscad must be an array");
        for (std::size_t i = 0; i < list.size(); ++i)
            scenario.conscad.push_back(readEntry(list[i], "conscad[" + std::to_string(i) + "]", false));
    }
    if (root.contains("visilog"))
        scenario.visilog = readVisilog(root.at("visilog"));
    if (root.contains("ravex"))
        scenario.ravex = readRavex(root.at("ravex"));
    if (root.contains("trafegus"))
        scenario.trafegus = readTrafegus(root.at("trafegus"));
    if (root.contains("pathfind")) {
        const Json& pathFind = root.at("pathfind");
        requireObject(pathFind, "pathfind");
        rejectUnknownKeys(pathFind, {"operationCode", "userCode", "uuid", "token", "failures", "releases"}, "pathfind");
        scenario.pathFind = PathFindService{text(pathFind, "operationCode", "pathfind"),
                                            text(pathFind, "userCode", "pathfind"),
                                            text(pathFind, "uuid", "pathfind"),
                                            text(pathFind, "token", "pathfind"),
                                            {},
                                            {},
                                            {}};
        readFailures(pathFind, "pathfind", scenario.pathFind->failures, scenario.pathFind->failureTimes);
        if (pathFind.contains("releases")) {
            requireObject(pathFind.at("releases"), "pathfind.releases");
            for (const auto& item : pathFind.at("releases").items()) {
                if (!item.value().is_array() || item.value().empty())
                    throw ScenarioError("pathfind.releases." + item.key() + " must be a list of statuses");
                for (const Json& status : item.value()) {
                    if (!status.is_string())
                        throw ScenarioError("pathfind.releases." + item.key() + " must be a list of statuses");
                    scenario.pathFind->releases[item.key()].push_back(status.get<std::string>());
                }
            }
        }
    }
    if (root.contains("conscadDefault"))
        scenario.conscadDefault = readEntry(root.at("conscadDefault"), "conscadDefault", true);
    ConscadEntry& fallback = scenario.conscadDefault;
    if (!fallback.cStat && !fallback.xml && !fallback.managerError && fallback.registrations.empty()) {
        fallback.cStat = "259";
        if (!fallback.xMotivo)
            fallback.xMotivo = "Rejeicao: CNPJ da consulta nao cadastrado como contribuinte na UF";
    }
    return scenario;
}

Scenario Scenario::load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw ScenarioError("cannot read " + path);
    std::ostringstream content;
    content << file.rdbuf();
    Json root;
    try {
        root = Json::parse(content.str());
    } catch (const nlohmann::json::parse_error& e) {
        throw ScenarioError(path + ": " + e.what());
    }
    return fromJson(root);
}

const ConscadEntry& Scenario::conscadFor(const std::string& cnpjDigits, const std::string& uf) const
{
    const std::string state = upperAscii(uf);
    for (const ConscadEntry& entry : conscad) {
        if (entry.cnpjDigits == cnpjDigits && (entry.uf.empty() || entry.uf == state))
            return entry;
    }
    return conscadDefault;
}

const VisilogAnswer& Scenario::visilogFor(const std::string& dateI, const std::string& dateF) const
{
    for (const VisilogAnswer& answer : visilog->periods) {
        if (answer.dateI == dateI && answer.dateF == dateF)
            return answer;
    }
    return visilog->fallback;
}

} // namespace routing::sim
