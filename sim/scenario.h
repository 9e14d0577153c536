#pragma once

// A scenario file tells routing-sim how each outside service answers. It is one JSON object; keys the
// simulator does not know at the top level are ignored (they belong to services added later), keys
// inside the objects below are checked so that a typing error fails at start-up, not in a test.
//
// {
//   "manager": { "user": "edoc", "password": "segredo", "grupo": "G1", "cnpj": "11222333000181" },
//   "conscad": [ <entry>, ... ],
//   "conscadDefault": <entry>
// }
//
// "manager": the electronic-document manager's login (HTTP Basic) and the group and company CNPJ it
// serves ("cnpj" may be left out: then it serves every company of the group). Without it the manager's
// paths are not served at all (404), as on a server without the manager.
//
// An entry says how the manager answers a registration query (GET /ManagerAPIWeb/nfe/conscad):
//   "cnpj"           the consulted CNPJ; compared with CNPJConsCad by digits only. Not used in conscadDefault.
//   "uf"             the state; when given, the query's UF must be the same (letter case ignored).
//   "registrations"  [ { "IE", "CNPJ", "UF", "cSit", "indCredNFe", "indCredCTe", "xNome", "xFant",
//                       "xRegApur", "CNAE", "dIniAtiv", "dUltSit",
//                       "xLgr", "nro", "xCpl", "xBairro", "cMun", "xMun", "CEP" }, ... ]
//                    the answer is SEFAZ's retConsCad built from these, one infCad each, empty fields left
//                    out. Values go into the XML as given (they may hold entities such as "&amp;"), so they
//                    must already be valid XML text. CNPJ and UF default to the query's.
//   "cStat", "xMotivo"  status of the built answer; by default 111 for one registration, 112 for more.
//   "verAplic", "dhCons" fixed values for the built answer (defaults: the simulator's version, the time now).
//   "xml"            the whole answer body, verbatim (instead of building one).
//   "managerError"   the manager's error report: HTTP 200 with this text as the body, verbatim.
//   "delayMs"        wait this long before answering (as the rest of the entry says).
//   "drop"           true: close the connection without any answer (after the delay, if any).
// conscadDefault answers every query no entry matches; without it the answer is cStat 259.
//
// "visilog": Visilog's route web service (SOAP 1.1, POST /Visilog_Rotas_PR_G/Service/VisiLog_Rotas_PRO_WS.asmx):
//   { "namespace": "http://...",            the target namespace; SOAPAction must be it plus the operation
//     "usuario": "...", "senha": "...",     the account SeacAut must carry (with AUT_CONTA 212, AUT_LOCAL "001")
//     "periods": [ { "dateI": "01/12/2023", "dateF": "13/12/2023", <answer> }, ... ],
//     "default": <answer> }                 for any other period; without it the result is "[]"
// An answer is one of
//   "routes"  any JSON: the result is "T;" followed by its compact text
//   "result"  the result string, verbatim
//   "fault"   a SOAP fault (HTTP 500) with this faultstring
//   "status"  an HTTP answer of this status with "body" verbatim (text/xml), e.g. a malformed envelope
// with "delayMs" and "drop" as above. Without "visilog" the service is not served (404).
//
// "ravex": { "username": "...", "password": "...", "token": "...", "failures": { "<resource>": <answer> } }:
//   the login Ravex's password grant (POST /ravex/api/token) accepts and the access token it issues, which
//   every other Ravex path requires as a bearer (401 otherwise). Registrations (POST /ravex/api/ followed by
//   grupo-referencia, ponto-referencia, produto, pedido, pedido/<id>/item, tipo-veiculo, veiculo) answer
//   {"success": true, "data": "<new id>"}; "failures" makes one ("grupo-referencia", ..., "item",
//   "transportadora", and "token" for the token request itself) answer { "status": N, "body": "..." } instead (status
//   0: the connection dropped; the body is sent byte for byte, a NUL written "\u0000" included); with "times": N only
//   the first N requests of that resource fail, as a service that comes back. A failure may also misbehave, to try a
//   client's defences; each of these keys makes "status" optional (default 200) and goes with "times":
//     "deepArrays": N    the body {"success":true,"data":[[...]]}, N arrays deep (1 to 5000000), with no id
//     "deepObjects": N   the body {"success":true,"data":{"a":{"a":1}}}, N objects deep (1 to 5000000)
//     "hugeBytes": N     the body {"success":true,"data":"xxx..."} of exactly N bytes (26 to 1099511627776), made
//                        piece by piece as it is sent, never held whole
//     "dripMs": N        the body ("body", a deep one, or {"success":true,"data":"1"}) leaves one byte every N
//                        milliseconds (1 to 60000), until the client goes away
//     "redirect": "URL"  the status (default 307; 300 to 399) with Location: URL and an empty body
//   Give at most one of "body", "deepArrays", "deepObjects", "hugeBytes" and "redirect"; "dripMs" goes with neither
//   "hugeBytes" nor "redirect", and none of these keys with status 0. "carriers": {
//   "<CNPJ/CPF>": "<id>" } are the carriers GET /ravex/api/transportadora/cnpj/<document> finds (404 otherwise).
//   "tokenTtlSeconds": N makes the token expire N seconds after this server issued it (a token it did not issue is
//   expired at once).
//   "routes": [ { "id": "...", "distanciaAjustadaemMetros": N, "veiculo": { "Placa": "..." }, ...,
//   "itens": [ { "pedido": { "numero": N, "ordemCarregamento": N } }, ... ] } ]: the planned routes GET
//   /ravex/api/rota?pDataInicial=...&pDataFinal=... lists (each as given, without "itens", whatever the
//   period; the period is in the request log) and GET /ravex/api/rota/<id>/itens answers with its "itens".
//   PUT /ravex/api/roteirizacao/<n>/cancelar and /ravex/api/roteirizacao/<n>/pedidos/cancelar cancel a return's
//   routes and orders. Failure keys: "rota", "rota-item" (or "rota-item:<id>" for one route),
//   "cancelar-rota", "cancelar-pedido".
//   Invoiced trips: POST /ravex/api/viagemfaturada registers one ({"success": true, "data": "VF-<n>"}; the body needs
//   identificador, estimativaInicio, estimativaFim, embarcadorId and veiculoId) and GET
//   /ravex/api/viagemfaturada/identificador/<identificador> finds it ({"id": ...} as data), as it finds those of
//   "invoicedTrips": { "<identificador>": "<id>" }, until PUT /ravex/api/viagemfaturada/<id>/cancelar ({"motivoId": N},
//   nothing else) forgets it with all it holds (the lookup then finds it with "situacao": "Cancelada", until the
//   identificador is registered again). Below /ravex/api/viagemfaturada/<id>: POST entrega (sequencia,
//   pontoReferenciaId; "EN-<n>"), POST entrega/<idEntrega>/notafiscal (numero, serie; "NF-<n>") and POST
//   entrega/<idEntrega>/notafiscal/<idNota>/item (referenciaItem, produtoId; "IN-<n>") add to it (404 unless the ids
//   belong together), GET entrega/<pontoReferenciaId> answers a delivery as it was registered, with its "id". Failure
//   keys: "localizar-viagem", "viagem-faturada", "localizar-entrega", "entrega" (or "entrega:<pontoReferenciaId>" for
//   one delivery), "nota-fiscal" (or "nota-fiscal:<numero>"), "nota-fiscal-item", "cancelar-viagem". The request log
//   holds the bodies of these requests.
// "pathfind": { "operationCode": "...", "userCode": "...", "uuid": "...", "token": "..." }: the login
//   PathFind's token request (POST /pathfind/api/auth) accepts, and the token it issues, which the trip
//   release requires as a bearer (401 otherwise): POST /pathfind/api/rotas/carregamento (loading confirmed,
//   200), POST /pathfind/api/rotas/<idRoute>/liberacao (release requested, 202), GET .../liberacao/status
//   ({"status": ...}: the route's "releases" in turn, the last one repeated; "DONE" without them) and POST
//   .../liberacao/reverter ({"status": "REVERTED"}). "releases": { "<idRoute>": ["PENDING", "DONE"] };
//   "failures" as Ravex's, with the keys "auth" (the token request), "carregamento", "liberacao", "status" and
//   "reverter".
// "trafegus": { "usuario": "...", "senha": "...", "appCode": "...", "vehicles": { "<plate>": "<codigo>" },
//   "drivers": { "<CPF>": "<codigo>" }, "assistants": { "<CPF>": "<codigo>" }, "carriers": { "<CNPJ/CPF>": "<codigo>"
//   }, "failures": ... }: Trafegus's API under /trafegus/api/. Every request needs HTTP Basic with usuario and senha
//   (401 otherwise) and the header X-App-Trafegus with appCode (403 otherwise). GET veiculo/<plate>, motorista/<CPF>,
//   ajudante/<CPF> and transportador/<CNPJ/CPF> find these records and those registered since ({"codigo": ...}, 404
//   otherwise; plates compared in upper case without blanks and hyphens, documents by digits). POST veiculo,
//   motorista, ajudante and transportador register one ({"veiculo": [ { "placa", "tipo_veiculo" } ]}, {"motorista":
//   [ { "cpf_motorista", "nome" } ]}, {"ajudante": [ { "cpf_ajudante", "nome" } ]}, {"transportador": [ {
//   "documento_transportador", "tipo_pessoa", "nome", "razao_social" } ]}), answering its code ("codigo_veiculo":
//   "TV-<n>", "codigo_motorista": "TM-<n>", "codigo_embarcador": "TA-<n>", "codigo_transportador": "TT-<n>"). POST
//   viagem inserts a trip ({"cod_viagem": "5001"}, then "5002", ...; 400 while one of its viag_codigo_externo is
//   inserted and not cancelled); PUT viagem/<cod_viagem> with {"status_viagem": {"id_novo_status": 1}} effects it, with
//   2 cancels it (201). "failures" as Ravex's, with the keys "busca-veiculo", "busca-motorista", "busca-ajudante",
//   "busca-transportador", "veiculo", "motorista", "ajudante", "transportador", "viagem", "efetivar" and "cancelar".
//   The request log holds the bodies of these requests.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace routing::sim {

class ScenarioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ManagerAccount {
    std::string user;
    std::string password;
    std::string grupo;
    std::string cnpj;
};

struct ConscadEntry {
    std::string cnpjDigits; // empty in the default entry
    std::string uf;         // upper case; empty: any state
    std::optional<std::string> cStat;
    std::optional<std::string> xMotivo;
    std::optional<std::string> verAplic;
    std::optional<std::string> dhCons;
    nlohmann::ordered_json registrations = nlohmann::ordered_json::array(); // objects of strings
    std::optional<std::string> xml;
    std::optional<std::string> managerError;
    int delayMs = 0;
    bool drop = false;
};

struct VisilogAnswer {
    std::string dateI;
    std::string dateF;
    std::optional<std::string> result; // "routes" becomes "T;" + their text
    std::optional<std::string> fault;
    int status = 0;
    std::string body;
    int delayMs = 0;
    bool drop = false;
};

struct VisilogService {
    std::string targetNamespace;
    std::string usuario;
    std::string senha;
    std::vector<VisilogAnswer> periods;
    VisilogAnswer fallback; // result "[]" unless the scenario says otherwise
};

struct HttpAnswer {
    int status = 200;
    std::string body;            // "deepArrays" and "deepObjects" are made into it as the scenario is read
    std::uint64_t hugeBytes = 0; // instead of the body: a success answer of this size, streamed
    int dripMs = 0;              // the body leaves one byte every dripMs milliseconds
    std::string redirect;        // the Location, with an empty body
};

struct RavexService {
    std::string username;
    std::string password;
    std::string token;
    std::map<std::string, HttpAnswer> failures;
    std::map<std::string, int> failureTimes;     // resource -> how many requests fail; every one when absent
    std::map<std::string, std::string> carriers; // CNPJ/CPF digits -> the carrier's id
    std::optional<int> tokenTtlSeconds;          // tokens expire this long after being issued
    nlohmann::ordered_json routes = nlohmann::ordered_json::array(); // the planned routes, each with its "itens"
    std::map<std::string, std::string> invoicedTrips;                // identificador -> the invoiced trip's id
};

struct PathFindService {
    std::string operationCode;
    std::string userCode;
    std::string uuid;
    std::string token;
    std::map<std::string, HttpAnswer> failures;
    std::map<std::string, int> failureTimes;
    std::map<std::string, std::vector<std::string>> releases; // route id -> the release statuses in turn
};

struct TrafegusService {
    std::string usuario;
    std::string senha;
    std::string appCode;
    // The records searches find: plates as plateOf() gives them, documents as digits -> the record's codigo.
    std::map<std::string, std::string> vehicles;
    std::map<std::string, std::string> drivers;
    std::map<std::string, std::string> assistants;
    std::map<std::string, std::string> carriers;
    std::map<std::string, HttpAnswer> failures;
    std::map<std::string, int> failureTimes;
};

struct Scenario {
    std::optional<ManagerAccount> manager;
    std::optional<VisilogService> visilog;
    std::optional<RavexService> ravex;
    std::optional<PathFindService> pathFind;
    std::optional<TrafegusService> trafegus;
    std::vector<ConscadEntry> conscad;
    ConscadEntry conscadDefault;

    // Both throw ScenarioError naming the offending key.
    static Scenario fromJson(const nlohmann::ordered_json& root);
    static Scenario load(const std::string& path);

    // The first entry for this CNPJ (digits) and state, or the default one.
    const ConscadEntry& conscadFor(const std::string& cnpjDigits, const std::string& uf) const;
    // The answer for a period, or the default one.
    const VisilogAnswer& visilogFor(const std::string& dateI, const std::string& dateF) const;
};

std::string digitsOf(const std::string& text);
std::string upperAscii(std::string text);
// A vehicle plate as services compare it: upper case, without blanks and hyphens.
std::string plateOf(const std::string& text);

} // namespace routing::sim
