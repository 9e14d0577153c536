#include "route_return/core/visilog_routes.h"

#include "shell/core/error.h"

#include <nlohmann/json.hpp>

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
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// A number of the answer: a JSON number, or a text that reads as one.
FileNumber number(const Json& object, const char* key, const QString& where)
{
    const Json& value = member(object, key, where);
    if (!value.is_number() && !value.is_string())
        throw Error(QStringLiteral("\"%1\" de %2 não é um número.").arg(QLatin1String(key), where));
    return readNumber(text(value), QStringLiteral("%1 de %2").arg(QLatin1String(key), where));
}

} // namespace

QList<VisilogRoute> readVisilogRoutes(const Json& answer)
{
    if (!answer.is_array())
        throw Error(QStringLiteral("A resposta do serviço de rotas não é uma lista de rotas."));
    QList<VisilogRoute> routes;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        const QString where = QStringLiteral("a rota %1").arg(i + 1);
        const Json& object = answer[i];
        VisilogRoute route;
        route.plate = text(member(object, "ROT_PLACA", where));
        if (route.plate.isEmpty())
            route.code = text(member(object, "ROT_CODROTA", where));
        if (object.contains("ROT_LISTPED")) {
            const Json& stops = object.at("ROT_LISTPED");
            if (!stops.is_array())
                throw Error(QStringLiteral("\"ROT_LISTPED\" de %1 não é uma lista.").arg(where));
            for (std::size_t j = 0; j < stops.size(); ++j) {
                const QString stop = QStringLiteral("o pedido %1 da rota %2").arg(j + 1).arg(i + 1);
                route.stops << VisilogStop{number(stops[j], "PED_DOC", stop),
                                           number(stops[j], "PED_ROTA_SEQ", stop),
                                           number(stops[j], "PED_ROTA", stop)};
            }
        }
        routes << route;
    }
    return routes;
}

} // namespace routing::route_return
