// The monitoring services' JSON answers (Ravex, Trafegus, PathFind and their tokens) as the module reads
// them: parsed once within the depth limit, then searched by the field names it asks for.

#include "net/json_answer.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using Json = nlohmann::ordered_json;

const char* const names[] = {"success",
                             "data",
                             "id",
                             "codigo",
                             "cod_viagem",
                             "status",
                             "error",
                             "Placa",
                             "access_token",
                             "token",
                             "distanciaAjustadaemMetros"};

void readValue(const Json& value)
{
    (void)routing::answerId(value);
    (void)routing::answerId(value, 8192); // the tokens' longer limit
}

// One route of Ravex's list, as its route return reads it.
void readRoute(const Json& route)
{
    (void)routing::isAnswerId(routing::jsonField(route, QStringLiteral("id")));
    (void)routing::findField(route, QStringLiteral("Placa"), false);
    (void)routing::findField(route, QStringLiteral("distanciaAjustadaemMetros"), false);
    const auto vehicle = route.find("veiculo");
    if (vehicle != route.end() && vehicle->is_object())
        (void)routing::jsonField(*vehicle, QStringLiteral("Placa"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    bool deep = false;
    (void)routing::parseAnswer(std::string(bytes.constData(), size_t(bytes.size())), &deep);

    const routing::JsonAnswer answer(QString::fromUtf8(bytes));
    (void)answer.isJson();
    (void)answer.tooDeep();
    for (const char* name : names)
        (void)routing::isAnswerId(answer.field(QString::fromLatin1(name)));
    if (!answer.isObject())
        return 0;

    const Json& json = answer.json();
    for (const char* name : names)
        (void)routing::findField(json, QString::fromLatin1(name), false);
    for (const auto& pair : json.items())
        readValue(pair.value());
    const auto found = json.find("data");
    if (found == json.end())
        return 0;
    const Json& dataValue = *found;
    readValue(dataValue);
    if (dataValue.is_object() && dataValue.contains("id"))
        readValue(dataValue["id"]);
    if (dataValue.is_array()) {
        for (const Json& route : dataValue)
            readRoute(route);
    }
    return 0;
}
