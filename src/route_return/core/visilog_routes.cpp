/*
 * Turns the route service's parsed JSON answer into VisilogRoute records and reads numbers out of
 * their stops on demand. readVisilogRoutes checks each route's plate or code at once but copies
 * the stop list unchecked; the stop readers check it when a caller asks. Failures throw Error
 * naming the route or stop by its position, counted from 1.
 */
#include "route_return/core/visilog_routes.h"

#include "shell/core/error.h"

namespace routing::route_return {

namespace {

using Json = nlohmann::ordered_json;

const Json& member(const Json& object, const char* key, const QString& where)
{
    if (!object.is_object())
        throw Error(QStringLiteral("%1 não é um objeto JSON.").arg(where));
    const auto found = object.find(key);
    if (found == object.end())
        throw Error(QStringLiteral("A chave \"%1\" não existe em %2.").arg(QLatin1String(key), where));
    return *found;
}

QString text(const Json& value)
{
    if (value.is_null())
        return {};
    // A string is taken as it is, because dump() would put quotes around it; a number such as 12
    // becomes "12".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

} // namespace

QList<VisilogRoute> readVisilogRoutes(const Json& answer)
{
    if (!answer.is_array())
        throw Error(QStringLiteral("A resposta do serviço de rotas não é uma lista de rotas."));
    QList<VisilogRoute> routes;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        VisilogRoute route;
        route.where = QStringLiteral("a rota %1").arg(i + 1);
        const Json& object = answer[i];
        route.plate = text(member(object, "ROT_PLACA", route.where));
        if (route.plate.isEmpty())
            route.code = text(member(object, "ROT_CODROTA", route.where));
        if (object.contains("ROT_LISTPED"))
            route.stops = object.at("ROT_LISTPED");
        routes << route;
    }
    return routes;
}

const Json& visilogStops(const VisilogRoute& route)
{
    // Static, because the function returns a reference that has to outlive the call.
    static const Json none = Json::array();
    if (route.stops.is_null())
        return none;
    if (!route.stops.is_array())
        throw Error(QStringLiteral("\"ROT_LISTPED\" de %1 não é uma lista.").arg(route.where));
    return route.stops;
}

FileNumber visilogStopNumber(const VisilogRoute& route, int stop, const char* key)
{
    // The pieces join into Portuguese: stop 0 of "a rota 3" gives "o pedido 1 da rota 3".
    const QString where = QStringLiteral("o pedido %1 d%2").arg(stop + 1).arg(route.where);
    const Json& value = member(visilogStops(route).at(std::size_t(stop)), key, where);
    // Null, booleans, lists and objects stop here, before text() could turn them into something to
    // convert.
    if (!value.is_number() && !value.is_string())
        throw Error(QStringLiteral("\"%1\" de %2 não é um número.").arg(QLatin1String(key), where));
    return readNumber(text(value), QStringLiteral("%1 de %2").arg(QLatin1String(key), where));
}

} // namespace routing::route_return
