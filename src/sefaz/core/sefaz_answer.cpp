/*
 * Reads the SEFAZ registration consult's answer by plain text search for tags, with no XML parser.
 * sefazAnswerMismatch checks that an answer belongs to the document and state asked for, while
 * readSefazAnswer fills a TXMLCadastro from it; neither calls the other, so the order is up to the
 * caller. Both split the answer with sefazRegistrations and take single values with GetValueTag.
 * The functions keep no state between calls except the lookup tables in decodeEntities, which are
 * built once.
 */
#include "sefaz/core/sefaz_answer.h"

#include "sefaz/core/sefaz_consult.h"

#include <QHash>
#include <QRegularExpression>

namespace routing {

namespace {

QString managerErrorText(QString answer)
{
    // The order matters: removal ignores case, so taking "EXCEPTION" out first would cut the tail
    // of "EspdManNFeException" and leave "EspdManNFe" in the message.
    for (const char* noise : {"EspdManNFeException", "EXCEPTION", "|", ";"})
        answer.remove(QLatin1String(noise), Qt::CaseInsensitive);
    return answer;
}

QString digits(const QString& text)
{
    QString result;
    for (QChar c : text) {
        if (c.isDigit())
            result += c;
    }
    return result;
}

} // namespace

// Case matters here, unlike in managerErrorText: only these exact spellings, anywhere in the text,
// make the answer an error.
bool isSefazManagerError(const QString& answer)
{
    return answer.contains(QLatin1String("EXCEPTION")) || answer.contains(QLatin1String("EspdManNFeException"));
}

// Gives the text between the first opening and the first closing tag, so callers with repeated
// tags must pass one block at a time. The opening tag must match exactly, without attributes. A
// missing tag and an empty one both give an empty string. For "<UF>SP</UF>", start is 0 and end is
// 6, so two characters are taken from position 4.
QString TF_SEFAZ::GetValueTag(const QString& tag, const QString& xml)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    const qsizetype start = xml.indexOf(open);
    const qsizetype end = xml.indexOf(close);
    if (start < 0 || end < 0 || end < start + open.size())
        return {};
    return xml.mid(start + open.size(), end - start - open.size());
}

bool TF_SEFAZ::FindString(const QString& substring, const QString& text)
{
    return text.contains(substring);
}

// Decodes in a single pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
QString TF_SEFAZ::decodeEntities(const QString& text)
{
    static const QHash<QString, QChar> named = [] {
        QHash<QString, QChar> map{{"amp", '&'},
                                  {"lt", '<'},
                                  {"gt", '>'},
                                  {"quot", '"'},
                                  {"apos", '\''},
                                  {"nbsp", QChar(0xA0)},
                                  {"ordm", QChar(0xBA)},
                                  {"ordf", QChar(0xAA)},
                                  {"deg", QChar(0xB0)}};
        // The accented letters of Latin-1 by their HTML names: aacute, Atilde, ccedil, ...
        const QList<std::pair<QString, QString>> accents = {{"grave", "AaEeIiOoUu"},
                                                            {"acute", "AaEeIiOoUuYy"},
                                                            {"circ", "AaEeIiOoUu"},
                                                            {"tilde", "AaNnOo"},
                                                            {"uml", "AaEeIiOoUuy"},
                                                            {"cedil", "Cc"}};
        // Groups follow the order of accents, and letters the order within each entry: group 5,
        // letter 1 pairs "c" + "cedil" with "ç". A change to one list needs the same change in the
        // other, or names map to wrong letters.
        const QString withAccent = QStringLiteral("ÀàÈèÌìÒòÙù|ÁáÉéÍíÓóÚúÝý|ÂâÊêÎîÔôÛû|ÃãÑñÕõ|ÄäËëÏïÖöÜüÿ|Çç");
        const QStringList groups = withAccent.split(QLatin1Char('|'));
        for (int g = 0; g < accents.size(); ++g) {
            for (int i = 0; i < accents[g].second.size(); ++i)
                map.insert(accents[g].second.at(i) + accents[g].first, groups[g].at(i));
        }
        return map;
    }();
    static const QRegularExpression entity(QStringLiteral("&(#x[0-9A-Fa-f]+|#[0-9]+|[A-Za-z]+);"));
    QString result;
    qsizetype last = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1);
        bool ok = false;
        // ok stays false for a name, and also for a number too large for uint; the latter is in no
        // table either, so it stays in the text as written.
        const uint code = name.startsWith(QLatin1String("#x")) ? name.mid(2).toUInt(&ok, 16)
                          : name.startsWith(QLatin1Char('#'))  ? name.mid(1).toUInt(&ok, 10)
                                                               : 0;
        if (ok)
            result += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        else if (named.contains(name))
            result += named.value(name);
        else
            result += match.captured(0);
        last = match.capturedEnd();
    }
    return result + text.mid(last);
}

// Returns each block with its own tags, in document order. A block without a closing tag ends the
// search and is left out.
QStringList sefazRegistrations(const QString& xml)
{
    QStringList found;
    const QString open = QStringLiteral("<infCad>");
    const QString close = QStringLiteral("</infCad>");
    for (qsizetype start = xml.indexOf(open); start >= 0; start = xml.indexOf(open, start + 1)) {
        const qsizetype end = xml.indexOf(close, start);
        if (end < 0)
            break;
        found << xml.mid(start, end + close.size() - start);
    }
    return found;
}

namespace {

// The header and each registration name the document and the state they are of.
QString partMismatch(const QString& part, const QString& document, const QString& uf)
{
    // Compared by digits alone, so punctuation in either number makes no difference. An absent or
    // empty tag is no mismatch; only a value that differs is.
    const QString digitsAsked = digits(document);
    for (const char* tag : {"CNPJ", "CPF"}) {
        const QString named = digits(TF_SEFAZ::GetValueTag(QLatin1String(tag), part));
        if (!named.isEmpty() && named != digitsAsked)
            return QStringLiteral("%1 %2").arg(QLatin1String(tag), named);
    }
    const QString state = TF_SEFAZ::GetValueTag(QStringLiteral("UF"), part).trimmed();
    if (!state.isEmpty() && state.compare(uf.trimmed(), Qt::CaseInsensitive) != 0)
        return QStringLiteral("UF ") + state;
    return {};
}

} // namespace

// An empty result means no mismatch was found; otherwise it is the message for the user, naming
// the first difference.
QString sefazAnswerMismatch(const QString& xml, const QString& document, const QString& uf)
{
    if (xml.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive))
        return QStringLiteral("A resposta da consulta traz uma declaração de tipo de documento (DOCTYPE), que não é "
                              "aceita.");
    const QStringList registrations = sefazRegistrations(xml);
    // The header is cut off before the first registration because GetValueTag sees only the first
    // occurrence: searching the whole text would compare one value and miss a differing one
    // further on.
    const qsizetype headerEnd = xml.indexOf(QLatin1String("<infCad>"));
    QString found = partMismatch(headerEnd < 0 ? xml : xml.left(headerEnd), document, uf);
    for (qsizetype i = 0; found.isEmpty() && i < registrations.size(); ++i)
        found = partMismatch(registrations.at(i), document, uf);
    if (found.isEmpty())
        return {};
    return QStringLiteral("A resposta da consulta é de outro documento (%1), não do consultado.").arg(found);
}

// Returns whether a "<cStat>" tag is present, not whether the consult succeeded; the status itself
// is in SituacaoRetorno. With an error or no registration, fields such as Nome and CNPJ keep what
// the caller's object already held.
bool readSefazAnswer(const QString& xml, TXMLCadastro& answer)
{
    answer.XML = xml;
    if (isSefazManagerError(xml)) {
        answer.SituacaoRetorno.clear();
        answer.SituacaoCadastro.clear();
        answer.MotivoRetorno = managerErrorText(xml);
        return false;
    }
    answer.SituacaoRetorno = TF_SEFAZ::GetValueTag(QStringLiteral("cStat"), xml);
    answer.MotivoRetorno = TF_SEFAZ::GetValueTag(QStringLiteral("xMotivo"), xml);
    const QStringList found = sefazRegistrations(xml);
    // Only the first registration is read here; the others can be had through sefazRegistrations
    // and readSefazRegistration.
    if (!found.isEmpty())
        readSefazRegistration(found.first(), answer);
    return TF_SEFAZ::FindString(QStringLiteral("<cStat>"), xml);
}

void readSefazRegistration(const QString& registration, TXMLCadastro& answer)
{
    const auto tag = [&registration](const char* name) {
        return TF_SEFAZ::GetValueTag(QLatin1String(name), registration);
    };
    // Free text goes through entity decoding; codes and numbers are taken as they stand.
    const auto text = [&tag](const char* name) { return TF_SEFAZ::decodeEntities(tag(name)); };
    answer.SituacaoCadastro = tag("cSit");
    answer.Nome = text("xNome");
    answer.Fantasia = text("xFant");
    answer.CNPJ = tag("CNPJ");
    answer.IE = tag("IE");
    answer.Endereco = text("xLgr");
    // The complement joins the street only when there is one, so no comma is left hanging: "Rua A"
    // and "Sala 2" give "Rua A, Sala 2".
    if (!tag("xCpl").isEmpty())
        answer.Endereco += QStringLiteral(", ") + text("xCpl");
    answer.Numero = tag("nro");
    answer.Bairro = text("xBairro");
    answer.Cidade = text("xMun");
    answer.CEP = digits(tag("CEP"));
    answer.UF = tag("UF");
    answer.RegimeApuracao = tag("xRegApur");
    answer.CNAE = tag("CNAE");
}

} // namespace routing
