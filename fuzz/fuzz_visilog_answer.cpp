// Visilog's answer as the module reads it: the SOAP envelope, then the JSON list of routes inside it.

#include "dispatch/core/soap_envelope.h"
#include "route_return/core/visilog_routes.h"
#include "shell/core/error.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QString result;
    try {
        result = routing::soapResult(bytes, QStringLiteral("getRotasPer"));
    } catch (const routing::Error&) {
        // Not an answer: the body itself is tried as the routes below.
        result = QString::fromUtf8(bytes);
    }
    try {
        const auto answer = nlohmann::ordered_json::parse(result.toStdString());
        for (const auto& route : routing::route_return::readVisilogRoutes(answer)) {
            try {
                const int stops = int(routing::route_return::visilogStops(route).size());
                for (int i = 0; i < stops; ++i) {
                    for (const char* key : {"PED_DOC", "PED_ROTA_SEQ", "PED_ROTA"})
                        (void)routing::route_return::visilogStopNumber(route, i, key);
                }
            } catch (const routing::Error&) {
            }
        }
    } catch (const nlohmann::json::exception&) {
    } catch (const routing::Error&) {
    }
    return 0;
}
