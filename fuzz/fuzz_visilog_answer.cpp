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
        (void)routing::route_return::readVisilogRoutes(answer);
    } catch (const nlohmann::json::exception&) {
    } catch (const routing::Error&) {
    }
    return 0;
}
