/*
 * Brings routes planned at Ravex into the local database as manifests, and cancels a route there
 * on request. A return run asks for the routes of a period, reads in bulk which are already stored
 * and which vehicles their plates match, then fetches the orders of each new route and stores
 * route, manifest, order links and log rows in one transaction. Members hold the state of the
 * route in hand and are reset for each one. The first route with a refused order stops the run and
 * keeps the search pointer in place, so the next run asks for the same period and skips what is
 * stored. Cancellation makes two dependent calls, the route first and then its orders.
 */
#include "monitoring/core/ravex_routes.h"

#include "monitoring/core/monitoring_session.h"
#include "routing_screen/core/routing_lists.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/run_journal.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>

namespace routing::monitoring {

namespace {

using Json = nlohmann::ordered_json;

const QString routesResource = QStringLiteral("obterRotas");
const QString itemsResource = QStringLiteral("obterItensRota");

// The whole list travels as a single JSON parameter, which the SQL unfolds with
// JSON_ARRAY_ELEMENTS, so the statement stays the same for any number of rows.
QString jsonArrayText(const QJsonArray& rows)
{
    return QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact));
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A number of the service's answer: a JSON number (or numeric text), never read through regional settings.
QString numberText(const Json& value, const char* what)
{
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float())
        return text(value.dump());
    bool ok = false;
    if (value.is_string())
        text(value.get<std::string>()).trimmed().toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("A resposta da Ravex traz \"%1\" em \"%2\", que não é um número.")
                        .arg(text(value.dump()), QLatin1String(what)));
    return text(value.get<std::string>()).trimmed();
}

// An order number of the answer: a whole JSON number, or its text.
qint64 orderNumber(const Json& value)
{
    bool ok = false;
    // The number passes through a double, so the upper limit of 9.0e15 stays below 2^53 (about
    // 9.007e15), up to which every whole number is exact. 12 and 12.0 are accepted; 12.5, 0 and
    // negative values are refused.
    const double number = numberText(value, "numero").toDouble(&ok);
    if (!ok || number != std::floor(number) || number <= 0 || number > 9.0e15)
        throw Error(QStringLiteral("A resposta da Ravex traz \"%1\" em \"numero\", que não é um número de pedido.")
                        .arg(text(value.dump())));
    return qint64(number);
}

// The route's plate: "Placa" (letter case ignored) within its "veiculo".
QString routePlate(const Json& route)
{
    // A route without a vehicle object stops the run here. readStoredRoutesAndVehicles merely
    // leaves such a route's plate out of its list and relies on this check.
    const auto vehicle = route.find("veiculo");
    if (vehicle == route.end() || !vehicle->is_object())
        throw Error(
            QStringLiteral("A rota %1 da Ravex não traz o veículo.").arg(text(route.value("id", Json()).dump())));
    return jsonField(*vehicle, QStringLiteral("Placa"));
}

} // namespace

RavexRouteReturn::RavexRouteReturn(MonitoringSession& session)
    : m_session(session)
{}

// Gives the period to ask for and the pointer to leave behind. "05/03/2024 08:00:00" asks from
// that moment until now, and the next run starts at now. An empty text or another format, such as
// a date without its time, asks only for the day from 30/12/1899 to 31/12/1899 but still moves the
// pointer to now, so real searching begins with the following run.
RavexRouteReturn::Period RavexRouteReturn::periodFrom(const QString& dataInicial, const QDateTime& now)
{
    const QDateTime start = QDateTime::fromString(dataInicial, QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    if (!start.isValid()) {
        const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
        return {zero, zero.addDays(1), now};
    }
    return {start, now, now};
}

// The Z is literal text in the format: the clock time is sent as it stands, without conversion to
// UTC.
QString RavexRouteReturn::isoText(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

// obterRotas returns true whenever it does not throw, so the outcome of the run is really carried
// by m_complete.
bool RavexRouteReturn::OperacaoRoteirizadorRetorno(int idApi, const QString& integracao)
{
    if (!m_session.ValidaParametrizacao(idApi, integracao) ||
        !m_session.Autenticacao(idApi, QStringLiteral("Authenticate")))
        return false;
    // A route whose orders were not all accepted stops the run: not a complete one.
    return obterRotas(idApi) && m_complete;
}

bool RavexRouteReturn::obterRotas(int idApi)
{
    // Only a complete run moves the search's pointer, and to the end of the period it asked for.
    m_session.holdPointer(routesResource);
    // The console's row supplies the stored start of the period. Without a row the period falls
    // back to the one for an empty date, and there is no pointer to move at the end.
    const std::optional<ConsoleResource> row = m_session.consoleRow(idApi, routesResource);
    const Period period = periodFrom(row ? row->dataInicial : QString(), m_session.now());
    // Starts true and is lowered only by importRoutes. A failure of the call itself therefore has
    // to leave by exception, which abortOnFailure is for; otherwise the pointer would move past
    // routes nobody imported.
    m_complete = true;
    ResourceCall call;
    call.recurso = routesResource;
    call.progress = QStringLiteral("Localizando Rotas");
    call.method = "GET";
    // The parameters are appended without a separator, so the configured address must already end
    // in its "?" or "&". The period is captured by reference and lives in this method, so the rule
    // may not be used after it returns.
    call.address = [&period](const QString& address) -> QString {
        return address + QStringLiteral("pDataInicial=") + isoText(period.start) + QStringLiteral("&pDataFinal=") +
               isoText(period.end);
    };
    call.onSuccess = [this, idApi](const JsonAnswer& answer) { m_complete = importRoutes(idApi, answer); };
    call.failsOnAnyError = true;
    call.logSuccess = [this] { return m_complete; };
    call.logText = [](const JsonAnswer&) { return QStringLiteral("Rotas finalizada e Concluído"); };
    call.logKey = [](const JsonAnswer& answer) { return answer.field(QStringLiteral("id")); };
    call.pendingIdentificador = QStringLiteral("Atualização de Rotas Pendente");
    call.failureText = QStringLiteral("Atenção! Falha na Atualização de Rotas - ");
    call.abortOnFailure = true;
    m_session.callResource(idApi, call);
    // Moves to the "now" taken before the request, not to the time the import ended. Routes that
    // appear while the import runs fall into the next period.
    if (m_complete && row)
        setPonteiroIntegracao(m_session.database(), row->idRecurso, period.next);
    return true;
}

// A missing, null or empty "data" means there were no routes and counts as a complete run, so the
// pointer moves on. Anything else that is not an array is an error. Routes are imported in the
// answer's order until one is not fully accepted; the later ones are left for the next run.
bool RavexRouteReturn::importRoutes(int idApi, const JsonAnswer& answer)
{
    static const Json none;
    const Json& routes = answer.isObject() && answer.json().contains("data") ? answer.json()["data"] : none;
    if (!routes.is_null() && !routes.is_array())
        throw Error(QStringLiteral("A resposta da Ravex não traz a lista de rotas em \"data\"."));
    if (routes.is_null() || routes.empty()) {
        m_session.exibirLog(QStringLiteral("Nenhuma Roteirização Disponível..."), LineColour::Highlight);
        return true;
    }
    m_session.exibirLog(QStringLiteral("Rotas Localizadas"), LineColour::Black);
    Database& db = m_session.database();
    m_frete = routing_lists::companyParameters(db, m_session.vCodigoEmpresa)
                  .value(QStringLiteral("FRETE_PADRAO"))
                  .toString()
                  .trimmed();
    // storeRoute casts this text to numeric, and an empty text would make the cast fail.
    if (m_frete.isEmpty())
        m_frete = QStringLiteral("0");
    m_usuario = db.UsuarioBanco();
    readStoredRoutesAndVehicles(routes);
    for (const Json& route : routes) {
        if (!importRoute(idApi, route))
            return false;
    }
    return true;
}

// The routes of the answer already stored for the company, and the active vehicles of their plates (a
// blank and a hyphen alike, extra blanks around ignored), each read with one statement.
void RavexRouteReturn::readStoredRoutesAndVehicles(const Json& routes)
{
    // Ids and plates are collected over the whole answer first, so two queries serve all routes
    // however many there are.
    QJsonArray ids;
    QJsonArray plates;
    for (const Json& route : routes) {
        ids.append(jsonField(route, QStringLiteral("id")));
        const auto vehicle = route.find("veiculo");
        if (vehicle != route.end() && vehicle->is_object())
            plates.append(jsonField(*vehicle, QStringLiteral("Placa")));
    }
    Database& db = m_session.database();
    // If several manifests carry the same Ravex id, the lowest number is kept; it is used only in
    // the "already imported" message.
    m_storedRoutes.clear();
    Rows stored =
        db.run(QStringLiteral("SELECT ID_INTEGRACAO_RAVEX, MIN(SEQUENCIAL_ROMANEIO) FROM VALTO_VEN.ROMANEIO\n"
                              " WHERE ID_INTEGRACAO_RAVEX IN (SELECT JSON_ARRAY_ELEMENTS_TEXT(CAST(:IDS AS json)))\n"
                              "   AND CODIGO_EMPRESA = :EMPRESA\n"
                              " GROUP BY ID_INTEGRACAO_RAVEX"),
               {{QStringLiteral("IDS"), jsonArrayText(ids)}, {QStringLiteral("EMPRESA"), m_session.vCodigoEmpresa}});
    while (stored.next())
        m_storedRoutes.insert(stored.value(0).toString(), stored.value(1).toLongLong());
    // Keyed by the plate exactly as the answer spells it, so localizarVeiculoPlaca can look it up
    // unchanged; the tolerance lies in the SQL. "ABC-1234" matches "ABC 1234", but "ABC1234"
    // matches neither. If several active vehicles share a plate, the lowest code wins.
    m_vehicles.clear();
    Rows vehicles =
        db.run(QStringLiteral("SELECT P.PLACA, MIN(E.CODIGO_EQUIPAMENTO)\n"
                              "  FROM (SELECT DISTINCT JSON_ARRAY_ELEMENTS_TEXT(CAST(:PLACAS AS json)) AS PLACA) P\n"
                              "  JOIN VALTO_FRO.EQUIPAMENTO E\n"
                              "    ON E.ATIVO_INATIVO = 'A'\n"
                              "   AND REPLACE(TRIM(E.NUMERO_PLACA), '-', ' ') = REPLACE(TRIM(P.PLACA), '-', ' ')\n"
                              " GROUP BY P.PLACA"),
               {{QStringLiteral("PLACAS"), jsonArrayText(plates)}});
    while (vehicles.next())
        m_vehicles.insert(vehicles.value(0).toString(), vehicles.value(1).toLongLong());
}

// Returns false only when an order of the route was refused; the route is stored all the same,
// with the accepted orders. A route skipped as already stored counts as success.
bool RavexRouteReturn::importRoute(int idApi, const Json& route)
{
    m_session.exibirLog(QStringLiteral("Iniciando Roteirização"), LineColour::Black);
    const QString routeId = jsonField(route, QStringLiteral("id"));
    if (!isAnswerId(routeId))
        throw MalformedAnswer(QStringLiteral("Uma rota da Ravex não traz um \"id\" válido."));
    // A route stored by an earlier run (one that ended before its closing row) is not imported twice.
    const auto stored = m_storedRoutes.constFind(routeId);
    if (stored != m_storedRoutes.cend()) {
        m_session.exibirLog(QStringLiteral("Roteirização id: %1 já importada no romaneio %2.")
                                .arg(routeId, QString::number(stored.value())),
                            LineColour::Highlight);
        return true;
    }
    const QString placa = routePlate(route);
    const Json* metres = findField(route, QStringLiteral("distanciaAjustadaemMetros"), false);
    if (!metres)
        throw Error(QStringLiteral("A rota %1 da Ravex não traz \"distanciaAjustadaemMetros\".").arg(routeId));
    const QString distance = numberText(*metres, "distanciaAjustadaemMetros");
    // The manifest number is drawn before the vehicle is looked up, because the inconsistency row
    // of an unknown plate records it. Id, plate and distance are read earlier, so a malformed
    // route uses up no number.
    m_session.vSequencialRomaneio = m_session.database().ProximoSequencial(QStringLiteral("VALTO_VEN.SQ_ROMANEIO"));
    m_route = PlannedRoute{routeId, placa, distance, localizarVeiculoPlaca(placa)};
    // obterItensRota puts this id into the address of its request. The logs and the refusal flag
    // below are cleared for the same reason: they belong to one route at a time.
    m_session.vIdRota = routeId;
    m_routeLogs.clear();
    m_itemsRefused = false;
    try {
        obterItensRota(idApi);
    } catch (...) {
        try {
            // Only the refusals are written here: the accepted entries speak of links that the
            // failed transaction did not keep. The original exception is then passed on.
            writeRouteLogs(true);
        } catch (const std::exception&) {
            // The session is gone: the failure that brought us here is the one to report.
        }
        throw;
    }
    // Noted even when orders were refused, since the route is stored by now. It also keeps an id
    // that occurs twice in one answer from being imported twice.
    m_storedRoutes.insert(routeId, qint64(m_session.vSequencialRomaneio));
    if (m_itemsRefused)
        return false;
    m_session.exibirLog(QStringLiteral("Roteirização id: %1 concluída...").arg(routeId), LineColour::Green);
    if (RunJournal* journal = m_session.journal())
        journal->countRoutes(1);
    return true;
}

// The route's return, its manifest (the number in vSequencialRomaneio), its accepted orders' rows
// (numbered in the answer's order) and the orders linked to the manifest, in one statement.
void RavexRouteReturn::storeRoute(const QJsonArray& accepted)
{
    // Each part hands its new keys on through RETURNING, since parts of one statement do not see
    // each other's rows in the tables. PostgreSQL runs the inserting and updating parts even
    // though the closing SELECT 1 reads none of them. Metres become the manifest's final
    // kilometres: 152300 gives 152.3, with the initial reading at 0. If no order was accepted, L
    // is empty, and the return and the manifest are still created without orders.
    m_session.database().run(
        QStringLiteral(
            "WITH RETORNO AS (\n"
            "  INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR\n"
            "    (ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, DATA_IMPORTACAO, NOME_ARQUIVO, SITUACAO)\n"
            "  VALUES (nextval('valto_ven.sq_retorno_roteirizador'), :EMPRESA, valto.sysdate(),\n"
            "          'Retorno Integração RAVEX', 'F')\n"
            "  RETURNING ID_RETORNO_ROTEIRIZADOR),\n"
            "MANIFESTO AS (\n"
            "  INSERT INTO VALTO_VEN.ROMANEIO\n"
            "    (ID_INTEGRACAO_RAVEX, ID_RETORNO_ROTEIRIZADOR, SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, EXPORTACAO,\n"
            "     TIPO_TRANSPORTE, EXPEDIDO, LIBERADO, VALOR_FRETE, LOCAL_EXPEDICAO, POSSUI_ROMANEIO_TRANSBORDO,\n"
            "     CODIGO_MODALIDADE_FRETE, FRETE, DATA, DATA_SAIDA, KM_FINAL, KM_INICIAL, VALE, SOBRA,\n"
            "     EM_EXPEDICAO, IMPRESSO_FATURAMENTO, IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE,\n"
            "     PAGAR_DESCARGA, PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE, EXPEDICAO_PALM, USUARIO_VISTO,\n"
            "     CODIGO_VEICULO, VALOR_PEDAGIO)\n"
            "  SELECT :RAVEX, ID_RETORNO_ROTEIRIZADOR, :ROMANEIO, :EMPRESA, 0,\n"
            "         'PR', 0, 1, 0, 'L', 0,\n"
            "         CAST(:FRETE AS numeric), 'E', valto.sysdate(), valto.sysdate(),\n"
            "         CAST(:METROS AS numeric) / 1000, 0, 0, 0,\n"
            "         0, 0, 0, 0, 0,\n"
            "         0, 0, 0, 0, :USUARIO,\n"
            "         :VEICULO, 0\n"
            "    FROM RETORNO\n"
            "  RETURNING ID_RETORNO_ROTEIRIZADOR, SEQUENCIAL_ROMANEIO),\n"
            "L AS (SELECT E FROM JSON_ARRAY_ELEMENTS(CAST(:LINHAS AS json)) WITH ORDINALITY AS X(E, N) ORDER BY N),\n"
            "LINHAS AS (\n"
            "  INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR_PEDIDO\n"
            "    (ID_RETORNO_ROTEIRIZADOR_PEDIDO, ID_RETORNO_ROTEIRIZADOR, CODIGO_EMPRESA, PLACA,\n"
            "     ORDEM_CARREGAMENTO, SEQUENCIAL_PEDIDO)\n"
            "  SELECT nextval('valto_ven.sq_retorno_roteirizador_pedido'), M.ID_RETORNO_ROTEIRIZADOR, :EMPRESA,\n"
            "         :PLACA, CAST(L.E ->> 'ordem' AS numeric), CAST(L.E ->> 'pedido' AS bigint)\n"
            "    FROM L, MANIFESTO M),\n"
            "PEDIDOS AS (\n"
            "  UPDATE VALTO_VEN.PEDIDO P SET SEQUENCIAL_ROMANEIO = M.SEQUENCIAL_ROMANEIO,\n"
            "         USUARIO_INCLUSAO_ROMANEIO = :USUARIO, DATA_INCLUSAO_ROMANEIO = (SELECT valto.sysdate())\n"
            "    FROM L, MANIFESTO M\n"
            "   WHERE P.SEQUENCIAL_PEDIDO = CAST(L.E ->> 'pedido' AS bigint) AND P.CODIGO_EMPRESA = :EMPRESA)\n"
            "SELECT 1"),
        {{QStringLiteral("RAVEX"), m_route.id},
         {QStringLiteral("EMPRESA"), m_session.vCodigoEmpresa},
         {QStringLiteral("FRETE"), m_frete},
         {QStringLiteral("METROS"), m_route.distance},
         {QStringLiteral("USUARIO"), m_usuario},
         {QStringLiteral("VEICULO"), m_route.veiculo},
         {QStringLiteral("PLACA"), m_route.placa},
         {QStringLiteral("LINHAS"), jsonArrayText(accepted)},
         {QStringLiteral("ROMANEIO"), m_session.vSequencialRomaneio}});
}

// Fetches the orders of the route in vIdRota; linkOrders does all the storing from within the
// call. Any failure aborts, so importRoute can ignore the result and look at m_itemsRefused alone.
bool RavexRouteReturn::obterItensRota(int idApi)
{
    ResourceCall call;
    call.recurso = itemsResource;
    call.progress = QStringLiteral("Localizando Ítens Rotas...");
    call.method = "GET";
    call.address = withPlaceholders({{QStringLiteral(":id_rota"), m_session.vIdRota}});
    call.onSuccess = [this](const JsonAnswer& answer) { linkOrders(answer); };
    call.failsOnAnyError = true;
    // Each order has its own log row.
    call.logSuccess = [] { return false; };
    call.pendingIdentificador = QStringLiteral("Atualização de Ítens Rotas Pendente");
    call.failureText = QStringLiteral("Atenção! Falha na Atualização de Ítens Rotas - ");
    call.abortOnFailure = true;
    return m_session.callResource(idApi, call) && !m_itemsRefused;
}

namespace {

// An order of a route's answer, as read before anything is checked.
struct RouteOrder {
    qint64 numero = 0;
    QString ordemCarregamento;
};

QList<RouteOrder> routeOrders(const Json& orders)
{
    QList<RouteOrder> read;
    // Carried from one order to the next: positions 3, null, 5 are read as "3", "3", "5", and a
    // null on the first order gives "0".
    QString ordemCarregamento = QStringLiteral("0");
    for (const Json& element : orders) {
        // "pedido", its "numero" and its "ordemCarregamento" (null: the previous one's) must be there.
        const Json& pedido = element.at("pedido");
        const qint64 numero = orderNumber(pedido.at("numero"));
        const Json& ordem = pedido.at("ordemCarregamento");
        if (!ordem.is_null())
            ordemCarregamento = numberText(ordem, "ordemCarregamento");
        read << RouteOrder{numero, ordemCarregamento};
    }
    return read;
}

// What the host holds of a route's orders of the company, locked in key order until the route is stored.
struct HostOrder {
    // True only if the manifest row really exists: the LEFT JOIN makes an order pointing to a
    // vanished manifest count as free.
    bool inManifest = false;
    bool cancelled = false;
};

// An order absent from the result does not belong to the company. Locking in key order keeps two
// runs that share orders from each waiting for the other. "OF P" is required because PostgreSQL
// does not lock the optional side of an outer join. Orders 15 and 12 are sent as "{15,12}"; an
// empty list sends "{}" and finds nothing.
QHash<qint64, HostOrder> lockOrders(Database& db, int company, const QList<RouteOrder>& orders)
{
    QStringList numbers;
    for (const RouteOrder& order : orders)
        numbers << QString::number(order.numero);
    Rows query = db.run(
        QStringLiteral("SELECT P.SEQUENCIAL_PEDIDO, R.SEQUENCIAL_ROMANEIO IS NOT NULL, P.SITUACAO IN ('C', 'R')\n"
                       "  FROM VALTO_VEN.PEDIDO P\n"
                       "  LEFT JOIN VALTO_VEN.ROMANEIO R ON R.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO\n"
                       " WHERE P.SEQUENCIAL_PEDIDO = ANY (CAST(:PEDIDOS AS bigint[])) AND P.CODIGO_EMPRESA = :EMPRESA\n"
                       " ORDER BY P.SEQUENCIAL_PEDIDO\n"
                       "   FOR UPDATE OF P"),
        {{QStringLiteral("PEDIDOS"), QString(QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}'))},
         {QStringLiteral("EMPRESA"), company}});
    QHash<qint64, HostOrder> found;
    while (query.next())
        found.insert(query.value(0).toLongLong(), {query.value(1).toBool(), query.value(2).toBool()});
    return found;
}

} // namespace

// The route is stored in one transaction, taken once its orders have come: the orders locked, the three
// checks (another company's order, one already in a manifest, a cancelled one) deciding each in the
// answer's order (an order accepted earlier in the route counts as linked), then the route's rows and its
// order rows' log rows.
void RavexRouteReturn::linkOrders(const JsonAnswer& answer)
{
    // An answer without "data" is treated as a route with no orders, and the route is stored
    // empty; a "data" that is null or anything but an array is an error.
    static const Json none = Json::array();
    const Json& orders = answer.isObject() && answer.json().contains("data") ? answer.json()["data"] : none;
    if (!orders.is_array())
        throw Error(QStringLiteral("A resposta da Ravex não traz a lista de pedidos da rota em \"data\"."));
    const QList<RouteOrder> read = routeOrders(orders);
    Database& db = m_session.database();
    Database::Transaction transaction(db);
    QHash<qint64, HostOrder> host = lockOrders(db, m_session.vCodigoEmpresa, read);
    const QString key = answer.field(QStringLiteral("id"));
    // Entries are only built here and kept in m_routeLogs. Should the transaction fail,
    // importRoute can still write the refusals from there.
    const auto entry = [&](const QString& texto) {
        return LogEntry{.tipo = 0,
                        .identificador = texto,
                        .retorno = answer.text(),
                        .envio = QStringLiteral("{}"),
                        .chave = key,
                        .status = m_session.vStatusCode};
    };
    QJsonArray accepted;
    for (const RouteOrder& order : read) {
        const auto found = host.find(order.numero);
        // The first reason that applies is the one shown, and the missing order has to be tested
        // first: found may not be dereferenced at the end of the hash.
        const char* refusal = found == host.end() ? "Pedido não é da empresa corrente"
                              : found->inManifest ? "Pedido já está vinculado a um romaneio"
                              : found->cancelled  ? "Pedido cancelado"
                                                  : nullptr;
        if (refusal) {
            m_session.exibirLog(QString::fromUtf8(refusal), LineColour::Red);
            m_itemsRefused = true;
            m_routeLogs << DeferredLog{true, entry(QStringLiteral("Atualização de Ítens Rotas Pendente"))};
            continue;
        }
        // Marks the order as taken in the local copy, so if the route lists it twice, the second
        // occurrence is refused as already linked.
        found->inManifest = true;
        accepted.append(QJsonObject{{QStringLiteral("pedido"), QString::number(order.numero)},
                                    {QStringLiteral("ordem"), order.ordemCarregamento}});
        m_routeLogs << DeferredLog{false, entry(QStringLiteral("Atualização de Ítens Rotas Concluído"))};
    }
    storeRoute(accepted);
    // Written inside the transaction, so the log rows and the links they describe are kept or lost
    // together. The journal counts orders only after the commit.
    writeRouteLogs(false);
    transaction.commit();
    if (RunJournal* journal = m_session.journal())
        journal->countOrders(int(accepted.size()));
}

// With refusalsOnly false all entries of the route go out in the order they were judged; with true
// the accepted ones are left out.
void RavexRouteReturn::writeRouteLogs(bool refusalsOnly)
{
    QList<LogEntry> entries;
    for (const DeferredLog& log : std::as_const(m_routeLogs)) {
        if (log.refusal || !refusalsOnly)
            entries << log.entry;
    }
    m_session.gravarLogsIntegracao(itemsResource, entries, m_session.vIdApi);
}

// Answers from the vehicles read at the start of the run, with no query per route. An unknown
// plate is recorded as an inconsistency and ends the run by exception. This happens before
// linkOrders opens its transaction, so the abort does not take the recorded row back with it.
qint64 RavexRouteReturn::localizarVeiculoPlaca(const QString& placa)
{
    const auto vehicle = m_vehicles.constFind(placa);
    if (vehicle != m_vehicles.cend())
        return vehicle.value();
    Database& db = m_session.database();
    db.run(QStringLiteral("INSERT INTO VALTO_VEN.RETORNO_ROTEIRIZADOR_INCONSIS\n"
                          "  (ID_INCONSISTENCIA, SEQUENCIAL_ROMANEIO, DESCRICAO_INCONSISTENCIA, CODIGO_EMPRESA,\n"
                          "   DATA_IMPORTACAO, SEQUENCIAL_PEDIDO, PLACA)\n"
                          "VALUES (nextval('valto_ven.sq_retorno_roteirizador_incon'), :ROMANEIO,\n"
                          "        'Veículo não cadastrado.', :EMPRESA, valto.sysdate(), 0, :PLACA)"),
           {{QStringLiteral("ROMANEIO"), m_session.vSequencialRomaneio},
            {QStringLiteral("EMPRESA"), m_session.vCodigoEmpresa},
            {QStringLiteral("PLACA"), placa}});
    m_session.exibirLog(QStringLiteral("Atenção! Veículo não cadastrado, verifique no console de integração"),
                        LineColour::Red);
    throw DispatchAbort(QStringLiteral("Operação abortada."));
}

RavexRouteCancellation::RavexRouteCancellation(MonitoringSession& session)
    : m_session(session)
{}

// The return to cancel is taken from vidRetornoRoteirizador in the session, which must be set
// before the call.
bool RavexRouteCancellation::OperacaoRoteirizadorCancelaRotas(int idApi, const QString& integracao)
{
    if (!m_session.ValidaParametrizacao(idApi, integracao) ||
        !m_session.Autenticacao(idApi, QStringLiteral("Authenticate")))
        return false;
    return cancelarRota(idApi);
}

namespace {

// cancelarRota and cancelarPedido: a PUT of "{}" to the return's address.
ResourceCall cancellation(MonitoringSession& session, const QString& recurso, const QString& progress)
{
    ResourceCall call;
    call.recurso = recurso;
    call.progress = progress;
    call.method = "PUT";
    const QString returnNumber = QString::number(session.vidRetornoRoteirizador, 'f', 0);
    // replace() changes the text in place, hence the copy of the constant address. The number is
    // captured as text when the call is built, so later changes in the session do not affect it.
    call.address = [returnNumber](const QString& address) {
        QString replaced = address;
        return replaced.replace(QStringLiteral(":roteiro_integracao_ravex"), returnNumber);
    };
    call.logText = [](const JsonAnswer& answer) { return answer.field(QStringLiteral("data")); };
    call.logKey = [returnNumber](const JsonAnswer&) { return returnNumber; };
    call.pendingIdentificador = QStringLiteral("Cancelamento da Roteirização Pendente");
    call.abortOnFailure = true;
    return call;
}

} // namespace

// The orders are cancelled from this call's success handler, so they are left alone when Ravex
// refuses the route. The handler ignores the result of cancelarPedido; a failure there comes out
// as an exception, because cancellation() sets abortOnFailure.
bool RavexRouteCancellation::cancelarRota(int idApi)
{
    ResourceCall call = cancellation(m_session, QStringLiteral("cancelarRota"), QStringLiteral("Cancelando Rota..."));
    call.onSuccess = [this, idApi](const JsonAnswer&) { cancelarPedido(idApi); };
    call.failureText = QStringLiteral("Atenção! Falha no Cancelamento da Roteirização - ");
    return m_session.callResource(idApi, call);
}

// Second and last step. The success line is shown here and not in cancelarRota, so it appears only
// when both the route and its orders have been cancelled.
bool RavexRouteCancellation::cancelarPedido(int idApi)
{
    ResourceCall call =
        cancellation(m_session, QStringLiteral("cancelarPedido"), QStringLiteral("Cancelando Pedidos..."));
    call.onSuccess = [this](const JsonAnswer&) {
        m_session.exibirLog(QStringLiteral("Roteirização Cancelada com sucesso..."), LineColour::Green);
    };
    call.failureText = QStringLiteral("Atenção! Falha na Atualização do Veículo - ");
    return m_session.callResource(idApi, call);
}

} // namespace routing::monitoring
