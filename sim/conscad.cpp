/*
 * Answers the manager's registration query by running a request through a fixed row of checks,
 * then writing what the scenario holds for the consulted CNPJ and state. Wrong credentials,
 * parameters or headers get a 4xx status, whereas an unknown group or company gets the manager's
 * own kind of error text with status 200. After the checks the matching entry may delay or drop
 * the answer; otherwise its XML, its error text or a document built from its registrations goes
 * out. The scenario is only read, so requests share no changing state here.
 */
#include "conscad.h"

#include "request_info.h"
#include "xml_tree.h"

#include <ctime>
#include <map>

namespace routing::sim {

namespace {

const char* const xmlContentType = "application/xml; charset=utf-8";

// Query values end up in the answer escaped; scenario values go in as written (they may hold entities already).
std::string element(const std::string& name, const std::string& value)
{
    // An empty value leaves the whole tag out, which is how optional elements disappear from the
    // answer.
    return value.empty() ? std::string() : "<" + name + ">" + value + "</" + name + ">";
}

std::string field(const nlohmann::ordered_json& registration, const char* name)
{
    // A missing key gives an empty string, which element() then drops; a value that is not a
    // string makes nlohmann throw.
    return registration.value(name, std::string());
}

// A uf outside the table gives an empty string, so retConsCad() leaves cUF out instead of failing.
std::string stateCode(const std::string& uf)
{
    static const std::map<std::string, std::string> codes = {
        {"RO", "11"}, {"AC", "12"}, {"AM", "13"}, {"RR", "14"}, {"PA", "15"}, {"AP", "16"}, {"TO", "17"},
        {"MA", "21"}, {"PI", "22"}, {"CE", "23"}, {"RN", "24"}, {"PB", "25"}, {"PE", "26"}, {"AL", "27"},
        {"SE", "28"}, {"BA", "29"}, {"MG", "31"}, {"ES", "32"}, {"RJ", "33"}, {"SP", "35"}, {"PR", "41"},
        {"SC", "42"}, {"RS", "43"}, {"MS", "50"}, {"MT", "51"}, {"GO", "52"}, {"DF", "53"}};
    const auto found = codes.find(upperAscii(uf));
    return found == codes.end() ? std::string() : found->second;
}

// Local time with its offset, as SEFAZ writes dhCons: 2026-03-05T10:20:30-03:00.
std::string timestampNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp = text;
    // %z gives the offset without a colon, so -0300 becomes -03:00 by inserting before the last
    // two characters; the size test keeps the position from going below zero on a short text.
    if (stamp.size() >= 5)
        stamp.insert(stamp.size() - 2, ":");
    return stamp;
}

// The registration's own CNPJ and UF win over the consulted ones. The address fields are gathered
// first, so that ender vanishes like the other elements when none of them is set.
std::string infCad(const nlohmann::ordered_json& registration, const std::string& uf, const std::string& cnpjDigits)
{
    const std::string cnpj = field(registration, "CNPJ");
    const std::string state = field(registration, "UF");
    std::string ender;
    for (const char* name : {"xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "CEP"})
        ender += element(name, field(registration, name));
    return "<infCad>" + element("IE", field(registration, "IE")) + element("CNPJ", cnpj.empty() ? cnpjDigits : cnpj) +
           element("UF", state.empty() ? xmlEscaped(uf) : state) + element("cSit", field(registration, "cSit")) +
           element("indCredNFe", field(registration, "indCredNFe")) +
           element("indCredCTe", field(registration, "indCredCTe")) + element("xNome", field(registration, "xNome")) +
           element("xFant", field(registration, "xFant")) + element("xRegApur", field(registration, "xRegApur")) +
           element("CNAE", field(registration, "CNAE")) + element("dIniAtiv", field(registration, "dIniAtiv")) +
           element("dUltSit", field(registration, "dUltSit")) + element("ender", ender) + "</infCad>";
}

std::string retConsCad(const ConscadEntry& entry, const std::string& uf, const std::string& cnpjDigits)
{
    const std::size_t count = entry.registrations.size();
    // The count picks the default status: two registrations give 112, one or none 111. The reason
    // text follows the final cStat, so a scenario that sets another code without xMotivo gets no
    // xMotivo element.
    std::string cStat = entry.cStat.value_or(count > 1 ? "112" : "111");
    std::string xMotivo = entry.xMotivo.value_or(cStat == "111"   ? "Consulta cadastro com uma ocorrencia"
                                                 : cStat == "112" ? "Consulta cadastro com mais de uma ocorrencia"
                                                                  : "");
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                       "<retConsCad xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"2.00\"><infCons>" +
                       element("verAplic", entry.verAplic.value_or("ROUTING-SIM-1.0")) + element("cStat", cStat) +
                       element("xMotivo", xMotivo) + element("UF", xmlEscaped(uf)) + element("CNPJ", cnpjDigits) +
                       element("dhCons", entry.dhCons.value_or(timestampNow())) + element("cUF", stateCode(uf));
    for (const auto& registration : entry.registrations)
        body += infCad(registration, uf, cnpjDigits);
    return body + "</infCons></retConsCad>";
}

// An entry that only sets a delay, a drop or details such as verAplic or dhCons counts as having
// no answer, and answer() then takes the content from conscadDefault.
bool hasAnswer(const ConscadEntry& entry)
{
    return entry.xml || entry.managerError || entry.cStat || !entry.registrations.empty();
}

void reject(httplib::Response& response, int status, const std::string& reason)
{
    response.status = status;
    response.set_content(reason, "text/plain; charset=utf-8");
}

// The manager reports its own failures with HTTP 200 and the exception's text as the body.
void managerReport(httplib::Response& response, const std::string& message)
{
    response.set_content("EspdManNFeException: " + message, xmlContentType);
}

void answer(SimServer& server, const Scenario& scenario, const httplib::Request& request, httplib::Response& response)
{
    // addConscadService() registers this handler only when the scenario has a manager, so there is
    // one to dereference.
    const ManagerAccount& manager = *scenario.manager;
    std::string user;
    std::string password;
    if (!basicCredentials(request, user, password) || user != manager.user || password != manager.password) {
        response.set_header("WWW-Authenticate", "Basic realm=\"ManagerAPIWeb\"");
        reject(response, 401, "Acesso negado");
        return;
    }

    const auto query = orderedQuery(request);
    // A repeated name gives its first value; a missing one gives the same empty string as an empty
    // one, so the check below refuses both.
    auto parameter = [&query](const std::string& name) {
        for (const auto& [key, value] : query) {
            if (key == name)
                return value;
        }
        return std::string();
    };
    for (const char* name : {"grupo", "cnpj", "CNPJConsCad", "UF"}) {
        if (parameter(name).empty()) {
            reject(response, 400, std::string("Parametro obrigatorio ausente: ") + name);
            return;
        }
    }
    const std::string grupo = parameter("grupo");
    const std::string cnpj = parameter("cnpj");
    if (request.get_header_value("encode") != "true") {
        reject(response, 400, "Cabecalho encode ausente ou diferente de true");
        return;
    }
    if (request.get_header_value("cnpj") != cnpj || request.get_header_value("grupo") != grupo) {
        reject(response, 400, "Cabecalhos cnpj e grupo devem repetir os parametros da consulta");
        return;
    }
    if (grupo != manager.grupo) {
        managerReport(response, "grupo " + grupo + " nao cadastrado");
        return;
    }
    // An empty manager.cnpj lets every company through; otherwise both sides are compared after
    // digitsOf().
    if (!manager.cnpj.empty() && digitsOf(cnpj) != digitsOf(manager.cnpj)) {
        managerReport(response, "empresa " + cnpj + " nao pertence ao grupo " + grupo);
        return;
    }

    const std::string uf = parameter("UF");
    const std::string consulted = digitsOf(parameter("CNPJConsCad"));
    const ConscadEntry& entry = scenario.conscadFor(consulted, uf);
    if (entry.delayMs > 0 && !server.wait(std::chrono::milliseconds(entry.delayMs))) {
        SimServer::dropConnection(response); // shutting down
        return;
    }
    if (entry.drop) {
        SimServer::dropConnection(response);
        return;
    }
    // The delay and the drop above come from the matched entry even when the content comes from
    // the default. Fixed XML wins over an error text, and both win over registrations.
    const ConscadEntry& content = hasAnswer(entry) ? entry : scenario.conscadDefault;
    if (content.xml)
        response.set_content(*content.xml, xmlContentType);
    else if (content.managerError)
        response.set_content(*content.managerError, xmlContentType);
    else
        response.set_content(retConsCad(content, uf, consulted), xmlContentType);
}

} // namespace

// The handler keeps references, so server and scenario must live as long as requests are served.
void addConscadService(SimServer& server, const Scenario& scenario)
{
    if (!scenario.manager)
        return;
    server.routes().Get("/ManagerAPIWeb/nfe/conscad",
                        [&server, &scenario](const httplib::Request& request, httplib::Response& response) {
                            answer(server, scenario, request, response);
                        });
}

} // namespace routing::sim
