#pragma once

#include "dispatch/core/soap_envelope.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QVariantMap>

namespace routing {

class HttpTransport;

// Where Visilog's route service is and how it is called: the [visilog] group of the settings file.
struct VisilogSettings {
    QString endpoint;        // scheme, host and port of Visilog's server; the service's path is added
    QString targetNamespace; // as the service description gives it; the SOAP actions start with it
    QString password;        // AUT_SENHA; never logged nor shown
    int timeoutMs = 60000;
    // Throws Error naming the missing setting.
    static VisilogSettings fromSettings();
};

// The path of the service on Visilog's server.
extern const QString visilogServicePath;

// SeacAut: a JSON array with one object, {"AUT_CONTA":212,"AUT_LOCAL":"001","AUT_SENHA":…,"AUT_USUARIO":…},
// without blanks; the login and the password are escaped as JSON strings.
QString seacAut(const QString& usuario, const QString& senha);

// The client of VisiLog_Rotas_PRO_WS (port VisiLog_Rotas_PRO_WSSoap), bound to the endpoint of the settings.
class VisiLogRotasWs {
public:
    VisiLogRotasWs(HttpTransport& transport, VisilogSettings settings);

    // getRotasPer; a connection failure, an HTTP error or a SOAP fault throws Error with its text.
    QString getRotasPer(const QString& SeacAut,
                        const QString& Lote,
                        const QString& status,
                        const QString& codRota,
                        const QString& dateI,
                        const QString& dateF);
    const VisilogSettings& settings() const { return m_settings; }

private:
    HttpTransport& m_transport;
    VisilogSettings m_settings;
};

// The routes of a period for the company's parameter row (login USUARIO_WS_VISILOG): the result, less
// its first two characters when it starts with "T".
QString consultaRotasPeriodo(VisiLogRotasWs& ws, const QVariantMap& parameters, const QDate& from, const QDate& to);

} // namespace routing
