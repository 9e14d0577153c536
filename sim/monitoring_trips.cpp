#include "monitoring_trips.h"

#include "monitoring_tokens.h"
#include "request_info.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace routing::sim {

namespace {

using Json = nlohmann::ordered_json;
using Fields = std::vector<std::string>;

Json bodyOf(const httplib::Request& request)
{
    return Json::parse(request.body, nullptr, false);
}

// Ids and numbers arrive as strings or as numbers, as the client likes.
std::string textOf(const Json& value)
{
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// The object's field as text; empty when there is no such field.
std::string fieldText(const Json& object, const std::string& field)
{
    return object.is_object() && object.contains(field) ? textOf(object.at(field)) : std::string();
}

// What keeps the value from being an object with these fields; empty when nothing does.
std::string missingField(const Json& value, const Fields& fields)
{
    if (!value.is_object())
        return "Esperado um objeto JSON";
    for (const std::string& field : fields) {
        if (!value.contains(field))
            return "Campo obrigatório ausente: " + field;
    }
    return {};
}

// An httplib handler that hands the request on with the service's running state.
template <typename State>
httplib::Server::Handler withState(const std::shared_ptr<State>& state,
                                   void (*handler)(State&, const httplib::Request&, httplib::Response&))
{
    return [state, handler](const httplib::Request& request, httplib::Response& response) {
        handler(*state, request, response);
    };
}

bool isListOf(const Json& value, const std::string& field)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), [&field](const Json& item) {
               return item.is_object() && item.contains(field);
           });
}

// Trafegus.

// One kind of record Trafegus searches (GET <path>/<key>) and registers (POST <path>).
struct RecordKind {
    std::string path;   // also the list a registration wraps its record in
    std::string noun;   // for "<noun> não encontrado"
    Fields fields;      // what a registration carries; the first is the key searches find it by
    std::string answer; // the registration's answer: {"<answer>": "<prefix>-<n>"}
    std::string prefix;
    std::string (*keyOf)(const std::string&);
    std::map<std::string, std::string> TrafegusService::*known;
};

const std::vector<RecordKind>& recordKinds()
{
    static const std::vector<RecordKind> kinds{
        {"veiculo", "Veículo", {"placa", "tipo_veiculo"}, "codigo_veiculo", "TV", plateOf, &TrafegusService::vehicles},
        {"motorista",
         "Motorista",
         {"cpf_motorista", "nome"},
         "codigo_motorista",
         "TM",
         digitsOf,
         &TrafegusService::drivers},
        {"ajudante",
         "Ajudante",
         {"cpf_ajudante", "nome"},
         "codigo_embarcador",
         "TA",
         digitsOf,
         &TrafegusService::assistants},
        {"transportador",
         "Transportador",
         {"documento_transportador", "tipo_pessoa", "nome", "razao_social"},
         "codigo_transportador",
         "TT",
         digitsOf,
         &TrafegusService::carriers}};
    return kinds;
}

// Trafegus as it runs: the scenario's records with those registered since, and the trips inserted.
class Trafegus {
public:
    enum class Change { Done, Unknown, Cancelled };

    explicit Trafegus(const TrafegusService& service)
        : m_service(service)
    {
        for (const RecordKind& kind : recordKinds())
            m_codes[kind.path] = service.*kind.known;
    }

    const TrafegusService& service() const { return m_service; }

    std::optional<std::string> find(const RecordKind& kind, const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        const auto& codes = m_codes[kind.path];
        const auto found = codes.find(key);
        return found == codes.end() ? std::nullopt : std::optional(found->second);
    }

    // The new record's code.
    std::string add(const RecordKind& kind, const std::string& key)
    {
        std::lock_guard lock(m_mutex);
        const std::string code = kind.prefix + "-" + std::to_string(++m_registered[kind.prefix]);
        m_codes[kind.path][key] = code;
        return code;
    }

    // The new trip's code; nothing while a trip of that external code is inserted and not cancelled.
    std::optional<std::string> insertTrip(const std::string& externalCode)
    {
        std::lock_guard lock(m_mutex);
        if (std::any_of(m_trips.begin(), m_trips.end(), [&externalCode](const auto& trip) {
                return trip.second.externalCode == externalCode && !trip.second.cancelled;
            }))
            return std::nullopt;
        const std::string code = std::to_string(m_nextTrip++);
        m_trips[code] = Trip{externalCode, false};
        return code;
    }

    // Effects or cancels the trip; a cancelled trip stays so.
    Change changeTrip(const std::string& code, bool cancel)
    {
        std::lock_guard lock(m_mutex);
        const auto trip = m_trips.find(code);
        if (trip == m_trips.end())
            return Change::Unknown;
        if (trip->second.cancelled)
            return Change::Cancelled;
        trip->second.cancelled = cancel;
        return Change::Done;
    }

private:
    struct Trip {
        std::string externalCode;
        bool cancelled;
    };

    const TrafegusService& m_service;
    std::mutex m_mutex;
    std::map<std::string, std::map<std::string, std::string>> m_codes; // kind's path -> key -> code
    std::map<std::string, int> m_registered;                           // prefix -> records registered
    std::map<std::string, Trip> m_trips;                               // cod_viagem -> trip
    int m_nextTrip = 5001;
};

void trafegusError(httplib::Response& response, int status, const std::string& message)
{
    json(response, status, {{"error", message}});
}

// HTTP Basic with the scenario's login (401 otherwise), then the application's code (403 otherwise).
bool trafegusAccepted(const TrafegusService& trafegus, const httplib::Request& request, httplib::Response& response)
{
    std::string user;
    std::string password;
    if (!basicCredentials(request, user, password) || user != trafegus.usuario || password != trafegus.senha) {
        trafegusError(response, 401, "Usuário ou senha inválidos");
        return false;
    }
    if (request.get_header_value("X-App-Trafegus") != trafegus.appCode) {
        trafegusError(response, 403, "Aplicação não autorizada");
        return false;
    }
    return true;
}

// Past the login checks and the scenario's failure for the resource; otherwise already answered.
bool trafegusServes(const TrafegusService& trafegus,
                    const std::string& resource,
                    const httplib::Request& request,
                    httplib::Response& response)
{
    return trafegusAccepted(trafegus, request, response) && !answeredWithFailure(trafegus, resource, response);
}

void searchRecord(Trafegus& trafegus,
                  const RecordKind& kind,
                  const httplib::Request& request,
                  httplib::Response& response)
{
    if (!trafegusServes(trafegus.service(), "busca-" + kind.path, request, response))
        return;
    if (const auto code = trafegus.find(kind, kind.keyOf(request.matches[1])))
        json(response, 200, {{"codigo", *code}});
    else
        trafegusError(response, 404, kind.noun + " não encontrado");
}

// What is wrong with a registration, which wraps its record in a list of one: {"<path>": [ { ... } ]}.
std::string registrationError(const RecordKind& kind, const Json& body)
{
    if (std::string error = missingField(body, {kind.path}); !error.empty())
        return error;
    const Json& list = body.at(kind.path);
    if (!list.is_array() || list.size() != 1)
        return kind.path + " deve ser uma lista com um único registro";
    if (std::string error = missingField(list.front(), kind.fields); !error.empty())
        return kind.path + ": " + error;
    const Json& key = list.front().at(kind.fields.front());
    if (!key.is_string() || kind.keyOf(key.get<std::string>()).empty())
        return kind.path + ": " + kind.fields.front() + " inválido";
    return {};
}

void registerRecord(Trafegus& trafegus,
                    const RecordKind& kind,
                    const httplib::Request& request,
                    httplib::Response& response)
{
    if (!trafegusServes(trafegus.service(), kind.path, request, response))
        return;
    const Json body = bodyOf(request);
    if (const std::string error = registrationError(kind, body); !error.empty()) {
        trafegusError(response, 400, error);
        return;
    }
    const std::string key = kind.keyOf(body.at(kind.path).front().at(kind.fields.front()).get<std::string>());
    json(response, 200, {{kind.answer, trafegus.add(kind, key)}});
}

// What is wrong with one trip of the "viagem" list.
std::string tripEntryError(const Json& trip)
{
    static const Fields fields{"viag_codigo_externo",
                               "viag_ttra_codigo",
                               "viag_pgpg_codigo",
                               "documento_transportador",
                               "veiculos",
                               "motoristas",
                               "viag_previsao_inicio",
                               "viag_previsao_fim",
                               "rota_codigo",
                               "coordenadas",
                               "rota_descricao"};
    if (std::string error = missingField(trip, fields); !error.empty())
        return "viagem: " + error;
    if (!isListOf(trip.at("veiculos"), "placa"))
        return "viagem: veiculos deve ser uma lista de objetos com placa";
    if (!isListOf(trip.at("motoristas"), "cpf_moto"))
        return "viagem: motoristas deve ser uma lista de objetos com cpf_moto";
    return {};
}

std::string tripError(const Json& body)
{
    if (std::string error = missingField(body, {"viagem", "origem", "locais", "destino"}); !error.empty())
        return error;
    const Json& trips = body.at("viagem");
    if (!trips.is_array() || trips.empty())
        return "viagem deve ser uma lista não vazia";
    for (const Json& trip : trips) {
        if (std::string error = tripEntryError(trip); !error.empty())
            return error;
    }
    if (!body.at("origem").is_object() || !body.at("destino").is_object())
        return "origem e destino devem ser objetos";
    const Json& stops = body.at("locais");
    if (!isListOf(stops, "conhecimentos") ||
        !std::all_of(stops.begin(), stops.end(), [](const Json& stop) { return stop.at("conhecimentos").is_array(); }))
        return "locais deve ser uma lista de objetos, cada um com a lista conhecimentos";
    return {};
}

void postTrip(Trafegus& trafegus, const httplib::Request& request, httplib::Response& response)
{
    if (!trafegusServes(trafegus.service(), "viagem", request, response))
        return;
    const Json body = bodyOf(request);
    if (const std::string error = tripError(body); !error.empty()) {
        trafegusError(response, 400, error);
        return;
    }
    if (const auto code = trafegus.insertTrip(textOf(body.at("viagem").front().at("viag_codigo_externo"))))
        json(response, 200, {{"cod_viagem", *code}});
    else
        trafegusError(response, 400, "Viagem já cadastrada");
}

// id_novo_status of a status change: 1 effects the trip, 2 cancels it; 0 when the body says neither.
int newStatusOf(const Json& body)
{
    static const Json::json_pointer where("/status_viagem/id_novo_status");
    if (!body.is_object() || !body.contains(where) || !body.at(where).is_number_integer())
        return 0;
    const auto status = body.at(where).get<long long>();
    return status == 1 || status == 2 ? int(status) : 0;
}

void putTripStatus(Trafegus& trafegus, const httplib::Request& request, httplib::Response& response)
{
    if (!trafegusAccepted(trafegus.service(), request, response))
        return;
    const int status = newStatusOf(bodyOf(request));
    if (status == 0) {
        trafegusError(response, 400, "status_viagem.id_novo_status deve ser 1 ou 2");
        return;
    }
    const bool cancel = status == 2;
    if (answeredWithFailure(trafegus.service(), cancel ? "cancelar" : "efetivar", response))
        return;
    const std::string code = request.matches[1];
    switch (trafegus.changeTrip(code, cancel)) {
    case Trafegus::Change::Unknown:
        trafegusError(response, 404, "Viagem não encontrada");
        break;
    case Trafegus::Change::Cancelled:
        trafegusError(response, 400, "Viagem cancelada");
        break;
    case Trafegus::Change::Done:
        json(response, 201, {{"cod_viagem", code}, {"status", cancel ? "cancelada" : "efetivada"}});
        break;
    }
}

void addTrafegus(SimServer& server, const TrafegusService& service)
{
    const auto trafegus = std::make_shared<Trafegus>(service);
    const std::string api = "/trafegus/api/";
    for (const RecordKind& kind : recordKinds()) {
        // The searched value may hold a slash (a document as typed), hence (.+).
        server.routes().Get(api + kind.path + "/(.+)",
                            [trafegus, &kind](const httplib::Request& request, httplib::Response& response) {
                                searchRecord(*trafegus, kind, request, response);
                            });
        server.routes().Post(api + kind.path,
                             [trafegus, &kind](const httplib::Request& request, httplib::Response& response) {
                                 registerRecord(*trafegus, kind, request, response);
                             });
    }
    server.routes().Post(api + "viagem", withState(trafegus, postTrip));
    server.routes().Put(api + "viagem/([^/]+)", withState(trafegus, putTripStatus));
    server.logBodiesUnder(api);
}

// Ravex's invoiced trips.

// The invoiced trips and all they hold: each record (trip, delivery, invoice, invoice item) with its parent's id.
class InvoicedTrips {
public:
    explicit InvoicedTrips(const RavexService& ravex)
        : m_ravex(ravex)
    {
        for (const auto& [identificador, id] : ravex.invoicedTrips)
            m_records[id] = Record{std::string(), Json{{"identificador", identificador}}};
    }

    const RavexService& ravex() const { return m_ravex; }

    // The trip of that identificador as a lookup answers it: a live one, else the last one cancelled
    // (Ravex keeps those, marked "Cancelada").
    std::optional<Json> tripOf(const std::string& identificador)
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [id, record] : m_records) {
            if (record.parent.empty() && fieldText(record.fields, "identificador") == identificador)
                return Json{{"id", id}};
        }
        const auto cancelled = m_cancelled.find(identificador);
        if (cancelled != m_cancelled.end())
            return Json{{"id", cancelled->second}, {"situacao", "Cancelada"}};
        return std::nullopt;
    }

    // The trip's delivery to that reference point: its id and what was registered.
    std::optional<Json> delivery(const std::string& tripId, const std::string& pontoReferenciaId)
    {
        std::lock_guard lock(m_mutex);
        if (!chained({tripId}))
            return std::nullopt;
        for (const auto& [id, record] : m_records) {
            if (record.parent == tripId && fieldText(record.fields, "pontoReferenciaId") == pontoReferenciaId) {
                Json answer = {{"id", id}};
                answer.update(record.fields);
                return answer;
            }
        }
        return std::nullopt;
    }

    // Adds a record below the last of the ids, each of which must hold the next (none: a new trip); the
    // record's new id, or nothing when the ids do not belong together.
    std::optional<std::string>
    add(const std::vector<std::string>& parents, const std::string& prefix, const Json& fields)
    {
        std::lock_guard lock(m_mutex);
        if (!chained(parents))
            return std::nullopt;
        std::string id;
        do {
            id = prefix + "-" + std::to_string(++m_counters[prefix]);
        } while (m_records.count(id)); // the scenario's trips may have taken it
        m_records[id] = Record{parents.empty() ? std::string() : parents.back(), fields};
        return id;
    }

    // Forgets the trip and all it holds but the trip's being cancelled; false when there is no such trip.
    bool cancel(const std::string& tripId)
    {
        std::lock_guard lock(m_mutex);
        if (!chained({tripId}))
            return false;
        m_cancelled[fieldText(m_records[tripId].fields, "identificador")] = tripId;
        std::set<std::string> gone{tripId};
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& [id, record] : m_records)
                grew = (gone.count(record.parent) && gone.insert(id).second) || grew;
        }
        for (const std::string& id : gone)
            m_records.erase(id);
        return true;
    }

private:
    struct Record {
        std::string parent; // empty for a trip
        Json fields;
    };

    // Whether the ids name a trip and then, each, a record of the one before.
    bool chained(const std::vector<std::string>& ids) const
    {
        std::string parent;
        for (const std::string& id : ids) {
            const auto record = m_records.find(id);
            if (record == m_records.end() || record->second.parent != parent)
                return false;
            parent = id;
        }
        return true;
    }

    const RavexService& m_ravex;
    std::mutex m_mutex;
    std::map<std::string, Record> m_records;
    std::map<std::string, int> m_counters;          // prefix -> ids given
    std::map<std::string, std::string> m_cancelled; // identificador -> the trip last cancelled
};

void ravexFailure(httplib::Response& response, int status, const std::string& message)
{
    json(response, status, {{"success", false}, {"message", message}});
}

void ravexData(httplib::Response& response, const Json& data)
{
    json(response, 200, {{"success", true}, {"data", data}});
}

// Past the bearer check and the scenario's failures for the resource (and record); otherwise already answered.
bool ravexServes(const RavexService& ravex,
                 const std::string& resource,
                 const httplib::Request& request,
                 httplib::Response& response,
                 const std::string& record = std::string())
{
    return bearerAccepted(ravex, request, response) && !answeredWithFailure(ravex, resource, record, response);
}

// A registration at the invoiced trips: a trip or, below one, a delivery, an invoice or an invoice item.
struct Addition {
    std::string path;        // its groups are the ids of the trip, the delivery and the invoice in turn
    std::string resource;    // the failure key
    std::string recordField; // names the record in "<resource>:<value>" failure keys; empty: none
    Fields fields;           // what the body must carry
    std::string prefix;
    std::string notFound; // when the ids do not belong together
};

const std::vector<Addition>& additions()
{
    static const std::string trip = "/ravex/api/viagemfaturada";
    static const std::vector<Addition> list{
        {trip,
         "viagem-faturada",
         "",
         {"identificador", "estimativaInicio", "estimativaFim", "embarcadorId", "veiculoId"},
         "VF",
         ""},
        {trip + "/([^/]+)/entrega",
         "entrega",
         "pontoReferenciaId",
         {"sequencia", "pontoReferenciaId"},
         "EN",
         "Viagem faturada não encontrada"},
        {trip + "/([^/]+)/entrega/([^/]+)/notafiscal",
         "nota-fiscal",
         "numero",
         {"numero", "serie"},
         "NF",
         "Entrega não encontrada"},
        {trip + "/([^/]+)/entrega/([^/]+)/notafiscal/([^/]+)/item",
         "nota-fiscal-item",
         "",
         {"referenciaItem", "produtoId"},
         "IN",
         "Nota fiscal não encontrada"}};
    return list;
}

void addToTrip(InvoicedTrips& trips,
               const Addition& addition,
               const httplib::Request& request,
               httplib::Response& response)
{
    const Json body = bodyOf(request);
    if (!ravexServes(trips.ravex(), addition.resource, request, response, fieldText(body, addition.recordField)))
        return;
    if (const std::string error = missingField(body, addition.fields); !error.empty()) {
        ravexFailure(response, 400, error);
        return;
    }
    std::vector<std::string> parents;
    for (std::size_t i = 1; i < request.matches.size(); ++i)
        parents.push_back(request.matches[i]);
    if (const auto id = trips.add(parents, addition.prefix, body))
        ravexData(response, *id);
    else
        ravexFailure(response, 404, addition.notFound);
}

void findTrip(InvoicedTrips& trips, const httplib::Request& request, httplib::Response& response)
{
    if (!ravexServes(trips.ravex(), "localizar-viagem", request, response))
        return;
    if (const auto trip = trips.tripOf(request.matches[1]))
        ravexData(response, *trip);
    else
        ravexFailure(response, 404, "Viagem faturada não encontrada");
}

void findDelivery(InvoicedTrips& trips, const httplib::Request& request, httplib::Response& response)
{
    if (!ravexServes(trips.ravex(), "localizar-entrega", request, response))
        return;
    if (const auto delivery = trips.delivery(request.matches[1], request.matches[2]))
        ravexData(response, *delivery);
    else
        ravexFailure(response, 404, "Entrega não encontrada");
}

// Ravex takes the reason of a cancellation and nothing else.
bool isCancellation(const Json& body)
{
    return body.is_object() && body.size() == 1 && body.contains("motivoId") && body.at("motivoId").is_number();
}

void cancelTrip(InvoicedTrips& trips, const httplib::Request& request, httplib::Response& response)
{
    if (!ravexServes(trips.ravex(), "cancelar-viagem", request, response))
        return;
    if (!isCancellation(bodyOf(request))) {
        ravexFailure(response, 400, "O corpo deve ser {\"motivoId\": <número>}");
        return;
    }
    const std::string id = request.matches[1];
    if (trips.cancel(id))
        ravexData(response, "Viagem " + id + " cancelada");
    else
        ravexFailure(response, 404, "Viagem faturada não encontrada");
}

void addInvoicedTrips(SimServer& server, const RavexService& ravex)
{
    const auto trips = std::make_shared<InvoicedTrips>(ravex);
    for (const Addition& addition : additions()) {
        server.routes().Post(addition.path,
                             [trips, &addition](const httplib::Request& request, httplib::Response& response) {
                                 addToTrip(*trips, addition, request, response);
                             });
    }
    const std::string api = "/ravex/api/viagemfaturada";
    server.routes().Get(api + "/identificador/([^/]+)", withState(trips, findTrip));
    server.routes().Get(api + "/([^/]+)/entrega/([^/]+)", withState(trips, findDelivery));
    server.routes().Put(api + "/([^/]+)/cancelar", withState(trips, cancelTrip));
    server.logBodiesUnder(api);
}

} // namespace

void addMonitoringTripServices(SimServer& server, const Scenario& scenario)
{
    if (scenario.trafegus)
        addTrafegus(server, *scenario.trafegus);
    if (scenario.ravex)
        addInvoicedTrips(server, *scenario.ravex);
}

} // namespace routing::sim
