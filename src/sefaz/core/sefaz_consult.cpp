/*
 * Asks a manager server over HTTP for a company's state registration and reduces the answer to one
 * result code plus the record read from it. A single document goes through ConsultaCNPJ; many go
 * through beginConsults, which loads the settings and kept answers and sets up the queries, and
 * ConsultaVarios, which collects them. Both routes reuse answers kept in the database for a day
 * and turn away an answer that belongs to another document. The current answer, result and reached
 * flag are members shared by both routes, so startConsult must clear them before each document and
 * resultOfAnswer must read them before the next.
 */
#include "sefaz/core/sefaz_consult.h"

#include "net/background_requests.h"
#include "net/http_transport.h"
#include "shell/core/database.h"
#include "shell/core/settings.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <algorithm>

namespace routing {

struct TF_SEFAZ::ManagerSettings {
    // The company that asks, sent as "cnpj"; the document asked about travels separately as
    // CNPJConsCad.
    QString companyCnpj;
    QString host;
    int port = 0;
    QString group;
    QString user;
    QString password;
};

namespace {

// Twelve seconds, set on each request by managerRequest.
constexpr int readTimeoutMs = 12000;
// Counted in characters of the XML. A longer answer is used for its consult but not kept.
constexpr int cacheLimit = 4000;
// The manager is a server: a few registration queries may be under way at once ([sefaz] parallel,
// from 1 to 16; connections to it are kept open between queries).
int consultsInFlight()
{
    // The default is 4. A setting of 0, or one that is not a number, becomes 1, and 40 becomes 16.
    const int parallel = openSettings()->value(QStringLiteral("sefaz/parallel"), 4).toInt();
    return std::clamp(parallel, 1, 16);
}

} // namespace

TF_SEFAZ::TF_SEFAZ(Database& db, HttpTransport& transport)
    : m_db(db)
    , m_transport(transport)
{}

// Failures while getting the answer become the reason in m_answer instead of an exception. The
// reading of the result is outside the try, so a database error there does reach the caller.
int TF_SEFAZ::ConsultaCNPJ(const QString& cnpj, const QString& uf, double)
{
    startConsult(cnpj);
    try {
        ConsultaCadastroSefaz(cnpj, uf, m_answer);
    } catch (const std::exception& e) {
        // Without this a status read before the error could still count as 111 or 112 in
        // resultOfAnswer.
        m_answer.SituacaoRetorno.clear();
        m_answer.MotivoRetorno = QString::fromUtf8(e.what());
    }
    return m_resultado = resultOfAnswer(cnpj);
}

// Thrown by ConsultaVarios to end the whole call, unlike other failures, which are noted on one
// document while the rest go on.
SefazCancelled::SefazCancelled()
    : Error(QStringLiteral("Consulta à Sefaz cancelada pelo usuário: nenhum pedido foi enviado."))
{}

// The consults begun: the manager's settings, the day's kept answers, and the manager's queries under way.
struct TF_SEFAZ::Batch {
    // Empty both when the company has no settings row and when reading it threw; settingsFailure
    // tells the two apart.
    std::optional<ManagerSettings> settings;
    QString settingsFailure;
    // From chave() to the XML, already checked against its document by cachedAnswers.
    QHash<QString, QString> cached;
    QHash<QString, int> asked; // chave() -> the query's index
    std::unique_ptr<BackgroundRequests> queries;

    // Whether the batch can answer all these documents. Without settings it holds any list,
    // because each document gets the same reason and a new batch would only repeat the failed
    // lookup.
    bool holds(const QList<std::pair<QString, QString>>& documents) const
    {
        return std::all_of(documents.cbegin(), documents.cend(), [this](const auto& document) {
            const QString key = chave(document.first, document.second);
            return !settings || cached.contains(key) || asked.contains(key);
        });
    }
};

// Defined here because destroying m_batch needs the complete Batch, which is known only from this
// point on.
TF_SEFAZ::~TF_SEFAZ() = default;

// Prepares a batch without reporting failures to the caller: a settings error is kept for
// ConsultaVarios to give as each document's reason, and without settings the list of queries is
// simply empty.
void TF_SEFAZ::beginConsults(const QList<std::pair<QString, QString>>& documents)
{
    // The former batch goes first, and the new one is put in place only when complete. If
    // something throws in between, there is no batch, and ConsultaVarios starts one itself.
    m_batch.reset();
    auto batch = std::make_unique<Batch>();
    try {
        batch->settings = managerSettings();
    } catch (const std::exception& e) {
        batch->settingsFailure = QString::fromUtf8(e.what());
    }
    try {
        if (batch->settings)
            batch->cached = cachedAnswers(documents);
    } catch (const std::exception&) {
        // Without the day's answers, the manager is asked.
    }
    QList<HttpRequest> queries;
    for (const auto& [cnpj, uf] : documents) {
        const QString key = chave(cnpj, uf);
        if (batch->settings && !batch->cached.contains(key) && !batch->asked.contains(key)) {
            // The index is taken before the request is appended, so it equals the request's
            // position: with A kept and B and C not, B gets 0 and C gets 1.
            batch->asked.insert(key, int(queries.size()));
            queries << managerRequest(*batch->settings, cnpj, uf);
        }
    }
    // A cancel ends the check it was given in, not the next one.
    m_transport.resetCancel();
    m_db.resetCancel();
    // Built after the two resets, so that the new queries do not meet a cancel left from an
    // earlier check.
    batch->queries = std::make_unique<BackgroundRequests>(queries, consultsInFlight(), m_transport);
    m_batch = std::move(batch);
}

QHash<QString, TF_SEFAZ::Consulta>
TF_SEFAZ::ConsultaVarios(const QList<std::pair<QString, QString>>& documents,
                         const std::function<void(const QString& cnpj, const QString& uf)>& onDocument)
{
    // The usual case after beginConsults is a part of its list, which needs no new batch. A list
    // with one unknown document starts a new batch for this whole list.
    if (!m_batch || !m_batch->holds(documents))
        beginConsults(documents);
    const Batch& batch = *m_batch;
    QHash<QString, Consulta> results;
    QList<std::pair<QString, QString>> toCache;
    QStringList answersToCache;
    for (const auto& [cnpj, uf] : documents) {
        const QString key = chave(cnpj, uf);
        if (results.contains(key))
            continue;
        // Gives -1 for a document answered from the kept ones or when there are no settings; only
        // indexes from 0 up may be passed to take.
        const int asked = batch.asked.value(key, -1);
        const HttpResponse answer = asked >= 0 ? batch.queries->take(asked) : HttpResponse();
        // A cancel discards this call's results and the answers gathered for the cache, since they
        // are written only at the end. The local reference to the batch is dead after the reset,
        // so nothing may use it before the throw.
        if (answer.cancelled) {
            m_batch.reset();
            throw SefazCancelled();
        }
        if (onDocument)
            onDocument(cnpj, uf);
        startConsult(cnpj);
        try {
            // The failure is tested first because the settings are empty in that case too, and the
            // reason would otherwise say that nothing is configured.
            if (!batch.settingsFailure.isEmpty()) {
                m_answer.MotivoRetorno = batch.settingsFailure;
            } else if (!batch.settings) {
                noSettings(m_answer);
            } else {
                // A fresh answer is checked against its document by ownAnswer; a kept one was
                // checked when it was loaded.
                const QString xml =
                    asked >= 0 ? ownAnswer(answer, *batch.settings, cnpj, uf, m_answer) : batch.cached.value(key);
                // A null text means that the reason is already in m_answer; reading it as an
                // answer could replace that reason.
                if (!xml.isNull())
                    fillFromAnswer(xml, m_answer);
                // Kept answers are not written back. The two lists grow together, as cacheAnswers
                // pairs them by index.
                if (asked >= 0 && isCacheable(xml)) {
                    toCache << std::pair{cnpj, uf};
                    answersToCache << xml;
                }
            }
        } catch (const std::exception& e) {
            m_answer.SituacaoRetorno.clear();
            m_answer.MotivoRetorno = QString::fromUtf8(e.what());
        }
        try {
            // The braces evaluate from left to right, and that order is needed: resultOfAnswer may
            // refill m_answer with another registration, and the copy stored must be the refilled
            // one.
            results.insert(key, {resultOfAnswer(cnpj), m_answer});
        } catch (const std::exception&) {
            // The client's own registration could not be read: this document's orders report the error.
        }
    }
    // One transaction for all the new answers of the call; with none, it does nothing.
    cacheAnswers(toCache, answersToCache);
    return results;
}

// The line break keeps the two parts distinct. The texts are joined as given, so the same CNPJ
// written in two ways makes two keys.
QString TF_SEFAZ::chave(const QString& cnpj, const QString& uf)
{
    return cnpj + QLatin1Char('\n') + uf;
}

// Clears what the last document left behind. With the reached flag false, a consult that gets no
// answer ends as NaoConsultado.
void TF_SEFAZ::startConsult(const QString& cnpj)
{
    m_answer = TXMLCadastro();
    m_resultado = SemResposta;
    m_tipoDocumento = TTipoDocumentoConsulta::tdCNPJ;
    m_documento = cnpj;
    m_reached = false;
}

// Status 111 is judged by the one registration already read, 112 by walking through several;
// situation "1" is active. Other statuses depend on whether SEFAZ was reached.
int TF_SEFAZ::resultOfAnswer(const QString& cnpj)
{
    if (m_answer.SituacaoRetorno == QLatin1String("111"))
        return m_answer.SituacaoCadastro == QLatin1String("1") ? Ativo : Inativo;
    if (m_answer.SituacaoRetorno == QLatin1String("112")) {
        const QString own = clientRegistration(cnpj);
        int result = Ativo;
        // Stops at the client's own registration, active or not, or at the first active one, and
        // leaves that one's fields in m_answer. With 10 inactive and 20 active, a client whose own
        // is 10 is Inativo, while one whose own is 30 is Ativo through 20. The list is built once
        // before the loop, so refilling m_answer does not disturb it.
        for (const QString& registration : sefazRegistrations(m_answer.XML)) {
            fillFromRegistration(registration, m_answer);
            result = m_answer.SituacaoCadastro == QLatin1String("1") ? Ativo : Inativo;
            if (m_answer.IE == own || result == Ativo)
                break;
        }
        return result;
    }
    return m_reached ? SemResposta : NaoConsultado;
}

// Reads the settings of the company the database session works for; no row gives an empty
// optional, while a failed query throws.
std::optional<TF_SEFAZ::ManagerSettings> TF_SEFAZ::managerSettings()
{
    Rows row = m_db.run(
        QStringLiteral("SELECT E.CGC, P.EDOC_HOST, P.EDOC_PORTA, P.EDOC_GRUPO, P.EDOC_USUARIO, P.EDOC_SENHA\n"
                       "  FROM VALTO_FIS.EMPRESA E JOIN VALTO_NFE.PARAMETROS P ON P.CODIGO_EMPRESA = E.CODIGO_EMPRESA\n"
                       " WHERE E.CODIGO_EMPRESA = VALTO.PKG_VALTO_GET_EMPRESA()"));
    if (!row.next())
        return std::nullopt;
    // Fields are filled by position, so the column order of the query and the field order of
    // ManagerSettings must match.
    return ManagerSettings{row.value(0).toString(),
                           row.value(1).toString(),
                           row.value(2).toInt(),
                           row.value(3).toString(),
                           row.value(4).toString(),
                           row.value(5).toString()};
}

// The reached flag is still false when this is called, so the cleared status makes the result
// NaoConsultado, with this reason.
void TF_SEFAZ::noSettings(TXMLCadastro& answer)
{
    answer.MotivoRetorno = QStringLiteral("Parametros NFE não configurado para a empresa");
    answer.SituacaoRetorno.clear();
    answer.SituacaoCadastro.clear();
}

// DISTINCT ON keeps the first row of each CNPJ and state, and the descending date makes that the
// newest. If the newest one fails the checks below, the document is left out and asked again; an
// older one is not tried.
QHash<QString, QString> TF_SEFAZ::cachedAnswers(const QList<std::pair<QString, QString>>& documents)
{
    QJsonArray keys;
    for (const auto& [cnpj, uf] : documents)
        keys.append(QJsonObject{{QStringLiteral("cnpj"), cnpj}, {QStringLiteral("uf"), uf}});
    Rows rows =
        m_db.run(QStringLiteral("SELECT DISTINCT ON (C.CNPJ, C.UF) C.CNPJ, C.UF, C.XML\n"
                                "  FROM VALTO.CACHE_CADASTRO C\n"
                                "  JOIN JSON_TO_RECORDSET(CAST(:CHAVES AS json)) AS K(cnpj text, uf text)\n"
                                "    ON K.CNPJ = C.CNPJ AND K.UF = C.UF\n"
                                " WHERE C.DATA >= VALTO.SYSDATE() - INTERVAL '1 day'\n"
                                " ORDER BY C.CNPJ, C.UF, C.DATA DESC"),
                 {{QStringLiteral("CHAVES"), QString::fromUtf8(QJsonDocument(keys).toJson(QJsonDocument::Compact))}});
    QHash<QString, QString> answers;
    while (rows.next()) {
        // Only an answer with a SEFAZ status counts, and only one of the document it is kept for.
        if (FindString(QStringLiteral("<cStat>"), rows.value(2).toString()) &&
            sefazAnswerMismatch(rows.value(2).toString(), rows.value(0).toString(), rows.value(1).toString()).isEmpty())
            answers.insert(chave(rows.value(0).toString(), rows.value(1).toString()), rows.value(2).toString());
    }
    return answers;
}

// The single-document route. The settings come first, so without them not even a kept answer is
// used, the same as in a batch.
void TF_SEFAZ::ConsultaCadastroSefaz(const QString& cnpj, const QString& uf, TXMLCadastro& answer)
{
    const std::optional<ManagerSettings> settings = managerSettings();
    if (!settings) {
        noSettings(answer);
        return;
    }
    QString xml =
        m_db.value(QStringLiteral("SELECT XML FROM VALTO.CACHE_CADASTRO WHERE CNPJ = :pCNPJ AND UF = :pUF "
                                  "AND DATA >= VALTO.SYSDATE() - INTERVAL '1 day' ORDER BY DATA DESC LIMIT 1"),
                   {{QStringLiteral("pCNPJ"), cnpj}, {QStringLiteral("pUF"), uf}})
            .toString();
    if (FindString(QStringLiteral("<cStat>"), xml) && sefazAnswerMismatch(xml, cnpj, uf).isEmpty()) {
        m_reached = true;
    } else {
        xml = ownAnswer(m_transport.send(managerRequest(*settings, cnpj, uf)), *settings, cnpj, uf, answer);
        // Written at once, as a list of one; a failure to write does not disturb the consult.
        if (isCacheable(xml))
            cacheAnswers({{cnpj, uf}}, {xml});
    }
    if (!xml.isNull())
        fillFromAnswer(xml, answer);
}

// The manager's answer when it is the asked document's. Another document's may be an answer the manager
// left on a kept connection: the query is sent once more, on a connection of its own.
QString TF_SEFAZ::ownAnswer(const HttpResponse& response,
                            const ManagerSettings& settings,
                            const QString& cnpj,
                            const QString& uf,
                            TXMLCadastro& answer)
{
    // Null when the transport failed, with the reason already in the record. That case is returned
    // as it is: only a wrong document earns a second query.
    const QString xml = answerText(response, answer);
    if (xml.isNull() || sefazAnswerMismatch(xml, cnpj, uf).isEmpty())
        return xml;
    HttpRequest again = managerRequest(settings, cnpj, uf);
    again.freshConnection = true;
    // The second answer is final: if it is also another document's, checkedAnswer turns it into a
    // failure.
    return checkedAnswer(answerText(m_transport.send(again), answer), cnpj, uf, answer);
}

// An answer that is not the asked document's is no answer: the consult fails with the reason, and it is
// neither read nor kept.
QString TF_SEFAZ::checkedAnswer(const QString& xml, const QString& cnpj, const QString& uf, TXMLCadastro& answer)
{
    if (xml.isNull())
        return xml;
    const QString mismatch = sefazAnswerMismatch(xml, cnpj, uf);
    if (mismatch.isEmpty())
        return xml;
    // What an answer may have left in the record is removed, so that the order's occurrence
    // carries the reason and not another document's XML.
    answer.XML.clear();
    answer.SituacaoRetorno.clear();
    answer.SituacaoCadastro.clear();
    answer.MotivoRetorno = mismatch;
    m_reached = false;
    // The null text tells the callers neither to read the answer nor to cache it.
    return {};
}

// Null stands for "no answer, see the reason" throughout the callers, which test isNull and not
// isEmpty.
QString TF_SEFAZ::answerText(const HttpResponse& response, TXMLCadastro& answer)
{
    if (response.ok())
        return QString::fromUtf8(response.body);
    answer.SituacaoRetorno.clear();
    answer.SituacaoCadastro.clear();
    answer.MotivoRetorno = response.error;
    return {};
}

void TF_SEFAZ::fillFromAnswer(const QString& xml, TXMLCadastro& answer)
{
    // The flag separates SemResposta from NaoConsultado for statuses other than 111 and 112.
    m_reached = readSefazAnswer(xml, answer);
    // The record holds the first registration's fields at this point, so the city has to be looked
    // up from that same element.
    const QStringList found = sefazRegistrations(xml);
    if (!found.isEmpty())
        lookUpCity(found.first(), answer);
}

bool TF_SEFAZ::isCacheable(const QString& xml)
{
    // Only an answer with a SEFAZ status came from SEFAZ; a proxy's page or an error report did not.
    return FindString(QStringLiteral("<cStat>"), xml) && !isSefazManagerError(xml) && xml.size() <= cacheLimit;
}

namespace {

// A host that already starts with "http" keeps its scheme, so https works too; a bare name gets
// plain http. The port is added right after the host, so the setting must not end in a slash or a
// path.
QUrl consultAddress(const QString& managerHost, int port)
{
    const QString host = managerHost.trimmed();
    const QString base = (host.left(4) == QLatin1String("http") ? host : QStringLiteral("http://") + host) +
                         QLatin1Char(':') + QString::number(port);
    return QUrl(base + QStringLiteral("/ManagerAPIWeb/nfe/conscad"));
}

} // namespace

// Gives the address without a query and whether a user name is set; it sends nothing and does not
// give out the user or password.
std::optional<TF_SEFAZ::ManagerAddress> TF_SEFAZ::managerAddress()
{
    const std::optional<ManagerSettings> settings = managerSettings();
    if (!settings)
        return std::nullopt;
    return ManagerAddress{consultAddress(settings->host, settings->port), !settings->user.isEmpty()};
}

// The group and the company's CNPJ go both in the query and in the headers. The first request and
// the repeated one of ownAnswer are built here, so they differ only in the connection used.
HttpRequest TF_SEFAZ::managerRequest(const ManagerSettings& settings, const QString& cnpj, const QString& uf)
{
    QUrl url = consultAddress(settings.host, settings.port);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("grupo"), settings.group);
    query.addQueryItem(QStringLiteral("cnpj"), settings.companyCnpj);
    query.addQueryItem(QStringLiteral("CNPJConsCad"), cnpj);
    query.addQueryItem(QStringLiteral("UF"), uf);
    url.setQuery(query);
    HttpRequest request;
    request.url = url;
    request.headers = {{"encode", "true"}, {"cnpj", settings.companyCnpj.toUtf8()}, {"grupo", settings.group.toUtf8()}};
    request.user = settings.user;
    request.password = settings.password;
    request.timeoutMs = readTimeoutMs;
    return request;
}

// Refreshes the cache in one transaction: the answers older than the day before yesterday go, then the
// previous answers of these documents, then the new ones come in.
void TF_SEFAZ::cacheAnswers(const QList<std::pair<QString, QString>>& documents, const QStringList& answers)
try {
    // The try around the whole body also covers building the JSON, so no standard exception leaves
    // this method.
    if (documents.isEmpty())
        return;
    QJsonArray rows;
    // Each document is paired with the answer at its own index, so the answer list must be at
    // least as long.
    for (qsizetype i = 0; i < documents.size(); ++i)
        rows.append(QJsonObject{{QStringLiteral("cnpj"), documents[i].first},
                                {QStringLiteral("uf"), documents[i].second},
                                {QStringLiteral("xml"), answers[i]}});
    const QVariantMap values{
        {QStringLiteral("LINHAS"), QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))}};
    const QString input = QStringLiteral("JSON_TO_RECORDSET(CAST(:LINHAS AS json)) AS R(cnpj text, uf text, xml text)");
    Database::Transaction transaction(m_db);
    // Reading goes back one day at most, so no answer that could still be used is deleted here.
    m_db.run(QStringLiteral("DELETE FROM VALTO.CACHE_CADASTRO WHERE DATA <= CAST(VALTO.SYSDATE() AS date) - 2"));
    m_db.run(QStringLiteral("DELETE FROM VALTO.CACHE_CADASTRO C USING ") + input +
                 QStringLiteral(" WHERE C.CNPJ = R.CNPJ AND C.UF = R.UF"),
             values);
    // DATA is not listed and is left to the table's default; the reading queries select by it.
    m_db.run(QStringLiteral("INSERT INTO VALTO.CACHE_CADASTRO (CNPJ, UF, XML) SELECT R.CNPJ, R.UF, R.XML FROM ") +
                 input,
             values);
    transaction.commit();
} catch (const std::exception&) {
    // A cache that cannot be written costs a request tomorrow, not today's answer.
}

// The order matters: the lookup needs the city and the state that the first call has just put in
// the record.
void TF_SEFAZ::fillFromRegistration(const QString& registration, TXMLCadastro& answer)
{
    readSefazRegistration(registration, answer);
    lookUpCity(registration, answer);
}

// A registration that names its city by the code alone gets the city's name from the host.
void TF_SEFAZ::lookUpCity(const QString& registration, TXMLCadastro& answer)
{
    const QString city = answer.Cidade.trimmed();
    // Taken from the XML because the record has no field for the code.
    const QString code = GetValueTag(QStringLiteral("cMun"), registration);
    // A hyphen counts as no name. A city that came with a name is kept, and without a code there
    // is nothing to look up.
    if ((city.isEmpty() || city == QLatin1String("-")) && !code.isEmpty()) {
        answer.Cidade = m_db.value(QStringLiteral("SELECT DESCRICAO FROM VALTO_FIN.CIDADE "
                                                  "WHERE CODIGO_MUNICIPIO_IBGE = :cMun AND UF = :uf"),
                                   {{QStringLiteral("cMun"), code}, {QStringLiteral("uf"), answer.UF}})
                            .toString();
    }
}

// The registration in the client's own record, which resultOfAnswer compares with those in the
// answer. Both CNPJ texts go through the same database function before they are compared; when
// several clients share one, the lowest client code decides.
QString TF_SEFAZ::clientRegistration(const QString& cnpj)
{
    return m_db
        .value(QStringLiteral("SELECT VALTO.SO_NUMERO(INSCRICAO_ESTADUAL) FROM VALTO_FIN.CLIENTE "
                              "WHERE VALTO.SO_NUMERO(CGC) = VALTO.SO_NUMERO(CAST(:cnpj AS text)) "
                              "ORDER BY CODIGO_CLIENTE LIMIT 1"),
               {{QStringLiteral("cnpj"), cnpj}})
        .toString();
}

} // namespace routing
