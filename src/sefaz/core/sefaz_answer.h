#pragma once

#include <QString>
#include <QStringList>

namespace routing {

// A SEFAZ registration answer, as much of it as the module reads.
struct TXMLCadastro {
    QString XML;
    QString SituacaoRetorno; // cStat
    QString MotivoRetorno;   // xMotivo, or why there is no answer
    QString SituacaoCadastro;
    QString Nome;
    QString Fantasia;
    QString CNPJ;
    QString IE;
    QString Endereco;
    QString Numero;
    QString Bairro;
    QString Cidade;
    QString CEP;
    QString UF;
    QString RegimeApuracao;
    QString CNAE;
};

// The manager's answer read into the record (status, reason, and the first registration's fields): true
// when it reached SEFAZ (a cStat came and it is not the manager's own error). Reads text only: a city
// the registration gives by its code alone is left for the caller to look up.
bool readSefazAnswer(const QString& xml, TXMLCadastro& answer);
// One <infCad> element's fields into the record.
void readSefazRegistration(const QString& registration, TXMLCadastro& answer);
// Whether the text is the manager's own error report rather than SEFAZ's answer.
bool isSefazManagerError(const QString& answer);
// Why the answer cannot be the asked document's (empty when it can): it names another CNPJ or CPF, or
// another state, in its header or in a registration; or it carries a document type declaration, which
// outside XML is never read with. A part the answer leaves out is not held against it.
QString sefazAnswerMismatch(const QString& xml, const QString& document, const QString& uf);
// Every <infCad> element, in document order.
QStringList sefazRegistrations(const QString& xml);

} // namespace routing
