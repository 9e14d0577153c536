#pragma once

#include "shell/core/error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

namespace routing {

// A SOAP fault the service answered with; the text is its faultstring (or faultcode).
class SoapFault : public Error {
public:
    using Error::Error;
};

// The SOAP 1.1 envelope of a document-style call: the operation in the target namespace, one element
// per string parameter, in order.
QByteArray soapEnvelope(const QString& targetNamespace,
                        const QString& operation,
                        const QList<std::pair<QString, QString>>& parameters);
// The string result of an operation's answer ("<operation>Result"); throws SoapFault for a fault,
// Error saying why for an answer that cannot be read.
QString soapResult(const QByteArray& body, const QString& operation);

} // namespace routing
