#include "visilog.h"

#include "xml_tree.h"

namespace routing::sim {

namespace {

const char* const servicePath = "/Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx";
const std::string soapNs = "http://schemas.xmlsoap.org/soap/envelope/";
const char* const xmlContentType = "text/xml; charset=utf-8";

std::string envelope(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"" + soapNs +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

void fault(httplib::Response& response, const std::string& code, const std::string& text)
{
    response.status = 500;
    response.set_content(envelope("<soap:Fault><faultcode>soap:" + code + "</faultcode><faultstring>" +
                                  xmlEscaped(text) + "</faultstring><detail /></soap:Fault>"),
                         xmlContentType);
}

std::string unquoted(std::string text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
    return text;
}

// The account of SeacAut, as the service reads it; empty when it is accepted, else why not.
std::string checkAccount(const VisilogService& service, const std::string& seacAut)
{
    nlohmann::json account;
    try {
        account = nlohmann::json::parse(seacAut);
    } catch (const nlohmann::json::parse_error&) {
        return "SeacAut inválido: o texto não é JSON.";
    }
    if (!account.is_array() || account.size() != 1 || !account[0].is_object())
        return "SeacAut inválido: esperada uma lista com uma conta.";
    const nlohmann::json& item = account[0];
    const auto field = [&item](const char* key) {
        return item.contains(key) && item[key].is_string() ? item[key].get<std::string>() : std::string("\x01");
    };
    if (!item.contains("AUT_CONTA") || item["AUT_CONTA"] != 212 || field("AUT_LOCAL") != "001")
        return "Conta ou local de acesso inválidos.";
    if (field("AUT_USUARIO") != service.usuario || field("AUT_SENHA") != service.senha)
        return "Falha na autenticação: usuário ou senha inválidos.";
    return {};
}

void getRotasPer(const VisilogService& service,
                 const Scenario& scenario,
                 SimServer& server,
                 const XmlNode& call,
                 httplib::Response& response)
{
    const auto parameter = [&](const char* name) {
        const XmlNode* node = call.child(service.targetNamespace, name);
        return node ? node->text : std::string();
    };
    const std::string refusal = checkAccount(service, parameter("SeacAut"));
    if (!refusal.empty()) {
        fault(response, "Server", refusal);
        return;
    }
    const VisilogAnswer& answer = scenario.visilogFor(parameter("dateI"), parameter("dateF"));
    if (answer.delayMs > 0 && !server.wait(std::chrono::milliseconds(answer.delayMs))) {
        SimServer::dropConnection(response);
        return;
    }
    if (answer.drop) {
        SimServer::dropConnection(response);
    } else if (answer.fault) {
        fault(response, "Server", *answer.fault);
    } else if (answer.status != 0) {
        response.status = answer.status;
        response.set_content(answer.body, xmlContentType);
    } else {
        response.set_content(envelope("<getRotasPerResponse xmlns=\"" + xmlEscaped(service.targetNamespace) +
                                      "\"><getRotasPerResult>" + xmlEscaped(answer.result.value_or("[]")) +
                                      "</getRotasPerResult></getRotasPerResponse>"),
                             xmlContentType);
    }
}

void answer(SimServer& server, const Scenario& scenario, const httplib::Request& request, httplib::Response& response)
{
    const VisilogService& service = *scenario.visilog;
    if (request.get_header_value("Content-Type").rfind("text/xml", 0) != 0) {
        response.status = 415;
        response.set_content("Unsupported Media Type", "text/plain; charset=utf-8");
        return;
    }
    const std::string action = unquoted(request.get_header_value("SOAPAction"));
    const std::string operation =
        action.rfind(service.targetNamespace, 0) == 0 ? action.substr(service.targetNamespace.size()) : std::string();
    if (operation != "getRotasPer" && operation != "getRotas" && operation != "deletePedidosLote") {
        fault(response, "Client", "Server did not recognize the value of HTTP Header SOAPAction: " + action + ".");
        return;
    }
    XmlNode root;
    try {
        root = parseXml(request.body);
    } catch (const XmlError& e) {
        fault(response, "Client", std::string("Server was unable to read request. ---> ") + e.what());
        return;
    }
    const XmlNode* body = root.ns == soapNs && root.name == "Envelope" ? root.child(soapNs, "Body") : nullptr;
    const XmlNode* call = body && body->children.size() == 1 ? &body->children.front() : nullptr;
    if (!call || call->ns != service.targetNamespace || call->name != operation) {
        fault(response, "Client", "Server did not recognize the value of the request element for " + operation + ".");
        return;
    }
    if (operation != "getRotasPer") {
        fault(response, "Server", "Operação " + operation + " não disponível neste ambiente.");
        return;
    }
    getRotasPer(service, scenario, server, *call, response);
}

} // namespace

void addVisilogService(SimServer& server, const Scenario& scenario)
{
    if (!scenario.visilog)
        return;
    server.routes().Post(servicePath,
                         [&server, &scenario](const httplib::Request& request, httplib::Response& response) {
                             answer(server, scenario, request, response);
                         });
}

} // namespace routing::sim
