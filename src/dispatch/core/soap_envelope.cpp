/*
 * Writes the request of a SOAP call and reads its answer, both in memory; sending is left to the
 * caller. soapEnvelope and soapResult share the envelope namespace and must be given the same
 * operation name, since the answer's element names are built from it. An answer ends in a returned
 * string, a SoapFault or a plain Error.
 */
#include "dispatch/core/soap_envelope.h"

#include "shell/core/error.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace routing {

namespace {

const QString soapNamespace = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");

// Text inside nested elements is included, where Qt's default would raise a reader error on them.
QString textOf(QXmlStreamReader& reader)
{
    return reader.readElementText(QXmlStreamReader::IncludeChildElements);
}

// Expects the reader on the Fault start tag and reads its direct children. The others are skipped
// whole, because stepping into one would end the loop at that child's end tag.
QString readFault(QXmlStreamReader& reader)
{
    QString faultString;
    QString faultCode;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("faultstring"))
            faultString = textOf(reader);
        else if (reader.name() == QLatin1String("faultcode"))
            faultCode = textOf(reader);
        else
            reader.skipCurrentElement();
    }
    return faultString.isEmpty() ? faultCode : faultString;
}

} // namespace

QByteArray soapEnvelope(const QString& targetNamespace,
                        const QString& operation,
                        const QList<std::pair<QString, QString>>& parameters)
{
    QByteArray body;
    QXmlStreamWriter writer(&body);
    writer.writeStartDocument();
    writer.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"), QStringLiteral("xsi"));
    writer.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema"), QStringLiteral("xsd"));
    writer.writeNamespace(soapNamespace, QStringLiteral("soap"));
    writer.writeStartElement(soapNamespace, QStringLiteral("Envelope"));
    writer.writeStartElement(soapNamespace, QStringLiteral("Body"));
    // Body's start tag is still open, so the declaration lands on it and the operation and its
    // parameters are written without a prefix.
    writer.writeDefaultNamespace(targetNamespace);
    writer.writeStartElement(targetNamespace, operation);
    for (const auto& [name, value] : parameters)
        writer.writeTextElement(targetNamespace, name, value);
    // Closes the operation, Body and Envelope, which are still open.
    writer.writeEndDocument();
    return body;
}

QString soapResult(const QByteArray& body, const QString& operation)
{
    QXmlStreamReader reader(body);
    const QString response = operation + QStringLiteral("Response");
    const QString result = operation + QStringLiteral("Result");
    bool answered = false;
    QString value;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.namespaceUri() == soapNamespace && reader.name() == QLatin1String("Fault"))
            throw SoapFault(readFault(reader));
        // Compared by local name, whatever the namespace. For operation "Send", "SendResult"
        // counts only once "SendResponse" has been seen; a response without it gives an empty
        // string, not an error.
        if (reader.name() == response)
            answered = true;
        else if (answered && reader.name() == result)
            value = textOf(reader);
    }
    // Checked before the missing answer, so a truncated reply is reported as unreadable and a
    // value already read from it is dropped.
    if (reader.hasError()) {
        throw Error(QStringLiteral("A resposta do serviço não pôde ser lida (%1, linha %2).")
                        .arg(reader.errorString())
                        .arg(reader.lineNumber()));
    }
    if (!answered)
        throw Error(QStringLiteral("A resposta do serviço não traz o resultado de %1.").arg(operation));
    return value;
}

} // namespace routing
