/*
 * Reads and writes the integration console in the database: the address, login and stored token of
 * an API's resource, and the log of what was sent to it. The resource is looked up by API id and
 * name through one shared join. A log entry's status is first turned into a situation text and a
 * resolve flag; the entries then travel as JSON in a single statement that can also move the
 * resource's pointer. That pointer matters beyond the log, because the stored token's validity is
 * counted from it. A later success clears the resolve flag again by company, operation and record.
 */
#include "monitoring/core/integration_console.h"

#include "net/json_answer.h"
#include "shell/core/database.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <nlohmann/json.hpp>

namespace routing::monitoring {

namespace {

// Shared tail of three statements, so the text before it must end in a line break and use the
// aliases A and R. It stops right after its last condition, which lets the log statement append
// its LIMIT. Both of its parameters are filled by keyOf.
const QString consoleJoin =
    QStringLiteral("  FROM VALTO_MAT.INTEGRACAO_RECURSO R\n"
                   "  JOIN VALTO_MAT.INTEGRACAO_API A ON A.ID_INTEGRACAO_API = R.ID_INTEGRACAO_API\n"
                   " WHERE A.ID_INTEGRACAO_API = :id_integracao_api\n"
                   "   AND UPPER(R.NOME_RECURSO) = UPPER(:nome_recurso)");

// The database keeps no NUL in a text: an outside text that holds one keeps it written as \u0000.
QString keptText(const QString& text)
{
    // PostgreSQL refuses a NUL in text and in jsonb. The replacement is six plain characters whose
    // backslash the JSON writer escapes, so the cast reads them back as written and not as the
    // escape for a NUL.
    return text.contains(QChar(0)) ? QString(text).replace(QChar(0), QStringLiteral("\\u0000")) : text;
}

QVariantMap keyOf(int idApi, const QString& recurso)
{
    return {{QStringLiteral("id_integracao_api"), idApi}, {QStringLiteral("nome_recurso"), recurso}};
}

} // namespace

QString colourClass(LineColour colour)
{
    switch (colour) {
    case LineColour::Green:
        return QStringLiteral("success");
    case LineColour::Red:
        return QStringLiteral("failure");
    case LineColour::Highlight:
        return QStringLiteral("note");
    case LineColour::Black:
        // Black leaves the switch, so it and a value outside the enumeration both read as
        // progress.
        break;
    }
    return QStringLiteral("progress");
}

std::optional<ConsoleResource> Q_ParametrosIntegracao(Database& db, int idApi, const QString& recurso)
{
    Rows query =
        db.run(QStringLiteral(
                   "SELECT A.ID_INTEGRACAO_API, A.NOME AS INTEGRACAO, TRIM(A.DOMINIO) AS OPERADOR,\n"
                   "       TRIM(A.USUARIO) AS USUARIO, TRIM(A.SENHA) AS SENHA, TRIM(A.TOKEN) AS TOKEN,\n"
                   "       UPPER(R.NOME_RECURSO) AS NOME_RECURSO, R.STORED_PROCEDURE AS RECURSO,\n"
                   "       R.ID_INTEGRACAO_RECURSO,\n"
                   "       TO_CHAR(TO_TIMESTAMP(NULLIF(TRIM(R.PONTEIRO_INTEGRACAO), ''), 'DD/MM/YYYY HH24:MI:SS'),\n"
                   "               'DD/MM/YYYY HH24:MI:SS') AS DATAINICIAL\n") +
                   consoleJoin,
               keyOf(idApi, recurso));
    if (!query.next())
        return std::nullopt;
    // Empty texts become null strings here because callers test the login with isNull(); an empty
    // but non-null user would pass as configured.
    const auto text = [&query](int column) {
        // Oracle reads an empty text as null: so does the console.
        const QVariant value = query.value(column);
        return value.isNull() || value.toString().isEmpty() ? QString() : value.toString();
    };
    // Filled by position: the columns of the SELECT, the arguments here and the fields of
    // ConsoleResource must keep the same order.
    return ConsoleResource{query.value(0).toInt(),
                           text(1),
                           text(2),
                           text(3),
                           text(4),
                           text(5),
                           text(6),
                           text(7),
                           query.value(8).toInt(),
                           text(9)};
}

std::optional<StoredToken> Q_ValidaToken(Database& db, int idApi, const QString& recurso)
{
    // The token belongs to the API but its age to the resource: a pointer of 10:00:00 gives a
    // validity up to 12:00:00. A blank pointer becomes null through NULLIF, and so does the sum,
    // which leaves validade invalid.
    Rows query = db.run(
        QStringLiteral(
            "SELECT TRIM(A.TOKEN) AS TOKEN,\n"
            "       CAST(TO_TIMESTAMP(NULLIF(TRIM(R.PONTEIRO_INTEGRACAO), ''), 'DD/MM/YYYY HH24:MI:SS') AS timestamp)\n"
            "           + INTERVAL '120 minutes' AS VALIDADE_TOKEN\n") +
            consoleJoin,
        keyOf(idApi, recurso));
    if (!query.next())
        return std::nullopt;
    const QString token = query.value(0).toString();
    return StoredToken{token.isEmpty() ? QString() : token, query.value(1).toDateTime()};
}

QString getCamposJsonString(const QString& json, const QString& value)
{
    return JsonAnswer(json).field(value);
}

QString logIdentificador(const QString& texto, int tipo)
{
    static const QStringList words{QStringLiteral("INCLUSÃO"),
                                   QStringLiteral("ALTERAÇÃO"),
                                   QStringLiteral("CONSULTA"),
                                   QStringLiteral("EXCLUSÃO"),
                                   QStringLiteral("PATCH")};
    // value() gives an empty word for a tipo outside 0 to 4 instead of failing. With tipo 1,
    // "Pedido 7" becomes "Pedido 7 ALTERAÇÃO".
    const QString word = words.value(tipo);
    return texto.isEmpty() ? word : texto + QLatin1Char(' ') + word;
}

// A resolve of 1 marks the row as pending. 204 gives concluded and 0; 404 and 999 are pending on
// the client's side, 503 on the server's. What falls outside the ranges, such as 429 or the 0 of a
// call that got no HTTP answer, is named unknown but stays pending, so it can still be followed
// up.
LogSituation logSituation(int status)
{
    if (status >= 200 && status <= 299)
        return {QStringLiteral("Integração Concluida"), 0};
    if ((status >= 300 && status <= 414) || status == clientFailureStatus)
        return {QStringLiteral("Integração Pendente (Cliente)"), 1};
    if (status >= 500 && status <= 511)
        return {QStringLiteral("Integração Pendente (Servidor)"), 1};
    return {QStringLiteral("ERRO DESCONHECIDO"), 1};
}

void gravarLogIntegracao(Database& db,
                         const QString& recurso,
                         const LogEntry& entry,
                         int idApi,
                         const QDateTime& now,
                         const LogOrigin* origin,
                         bool movePointer)
{
    gravarLogsIntegracao(db, recurso, idApi, {entry}, now, origin, movePointer);
}

void gravarLogsIntegracao(Database& db,
                          const QString& recurso,
                          int idApi,
                          const QList<LogEntry>& entries,
                          const QDateTime& now,
                          const LogOrigin* origin,
                          bool movePointer)
{
    if (entries.isEmpty())
        return;
    // A call's outcome is kept even when the run was cancelled meanwhile (a signal, "Cancelar"): what
    // was sent is never forgotten.
    const Database::DespiteCancel bookkeeping(db);
    // The request and answer texts go once each (a route's order rows share its answer).
    QJsonArray texts;
    // Maps each distinct text to its place in texts. For two entries with the same request Q and
    // answer A, texts holds [Q, A] and both rows carry envio 0 and retorno 1.
    QHash<QString, int> textIndex;
    const auto textAt = [&](const QString& text) {
        auto it = textIndex.constFind(text);
        if (it == textIndex.cend()) {
            it = textIndex.insert(text, int(texts.size()));
            texts.append(keptText(text));
        }
        return it.value();
    };
    QJsonArray rows;
    for (const LogEntry& entry : entries) {
        const LogSituation situation = logSituation(entry.status);
        rows.append(
            QJsonObject{{QStringLiteral("identificador"), keptText(logIdentificador(entry.identificador, entry.tipo))},
                        {QStringLiteral("chave"), keptText(entry.chave)},
                        {QStringLiteral("situacao"), situation.situacao},
                        {QStringLiteral("envio"), textAt(entry.envio)},
                        {QStringLiteral("retorno"), textAt(entry.retorno)},
                        {QStringLiteral("resolve"), situation.resolve}});
    }
    // In the statement below, nextval runs outside the ordered subquery, so the ids follow the
    // order of the entries. ORIGEM takes its rows from RETURNING because the parts of one
    // statement cannot see each other's inserts in the tables. The inserts run even when the final
    // UPDATE matches nothing, so a pointer that must stay does not stop the log. An unknown
    // resource leaves RECURSO empty, and LINHAS with it.
    QVariantMap params = keyOf(idApi, recurso);
    // COM_ORIGEM tells the statement whether an origin was given; the 0 and empty text sent
    // without one only fill the parameters.
    params.insert({{QStringLiteral("TEXTOS"), QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact))},
                   {QStringLiteral("LINHAS"), QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))},
                   {QStringLiteral("MOMENTO"), now.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))},
                   {QStringLiteral("EMPRESA"), origin ? origin->company : 0},
                   {QStringLiteral("OPERACAO"), origin ? origin->operacao : QString()},
                   {QStringLiteral("REGISTRO"), origin ? origin->registro : 0},
                   {QStringLiteral("COM_ORIGEM"), origin != nullptr},
                   {QStringLiteral("MOVE_PONTEIRO"), movePointer}});
    // One statement: nothing without the console's resource; the rows numbered in the given order, those
    // asking for resolution with their origin, and the resource's pointer moved.
    db.run(
        QStringLiteral("WITH RECURSO AS (SELECT R.ID_INTEGRACAO_RECURSO AS ID\n") + consoleJoin +
            QStringLiteral(
                "\n LIMIT 1),\n"
                "TEXTOS AS (SELECT CAST(:TEXTOS AS jsonb) AS T),\n"
                "LINHAS AS (\n"
                "  SELECT nextval('valto_mat.sq_integracao_log') AS ID, L.*\n"
                "    FROM (SELECT E ->> 'identificador' AS IDENTIFICADOR, E ->> 'chave' AS CHAVE,\n"
                "                 E ->> 'situacao' AS SITUACAO, CAST(E ->> 'resolve' AS int) AS RESOLVE,\n"
                "                 TEXTOS.T ->> CAST(E ->> 'envio' AS int) AS ENVIO,\n"
                "                 TEXTOS.T ->> CAST(E ->> 'retorno' AS int) AS RETORNO\n"
                "            FROM RECURSO, TEXTOS,\n"
                "                 JSON_ARRAY_ELEMENTS(CAST(:LINHAS AS json)) WITH ORDINALITY AS X(E, N)\n"
                "           ORDER BY N) L),\n"
                "GRAVADAS AS (\n"
                "  INSERT INTO VALTO_MAT.INTEGRACAO_LOG\n"
                "    (ID_INTEGRACAO_LOG, ID_INTEGRACAO_RECURSO, TIMESTAMP_LOG, IDENTIFICADOR, CHAVE, SITUACAO,\n"
                "     JSON_ENVIO, JSON_RETORNO, MENSAGEM_RETORNO, RESOLVE_INTEGRACAO)\n"
                "  SELECT LINHAS.ID, RECURSO.ID, :MOMENTO, IDENTIFICADOR, CHAVE, SITUACAO, ENVIO, RETORNO, RETORNO,\n"
                "         RESOLVE\n"
                "    FROM LINHAS, RECURSO\n"
                "  RETURNING ID_INTEGRACAO_LOG, RESOLVE_INTEGRACAO),\n"
                "ORIGEM AS (\n"
                "  INSERT INTO VALTO_MAT.INTEGRACAO_LOG_REENVIO (ID_INTEGRACAO_LOG, CODIGO_EMPRESA, OPERACAO, "
                "REGISTRO)\n"
                "  SELECT ID_INTEGRACAO_LOG, :EMPRESA, :OPERACAO, :REGISTRO FROM GRAVADAS\n"
                "   WHERE RESOLVE_INTEGRACAO = 1 AND :COM_ORIGEM)\n"
                "UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = :MOMENTO\n"
                " WHERE ID_INTEGRACAO_RECURSO = (SELECT ID FROM RECURSO) AND :MOVE_PONTEIRO"),
        params);
}

void setPonteiroIntegracao(Database& db, int idRecurso, const QDateTime& moment)
{
    // Written in the format that both readers parse with TO_TIMESTAMP; in Qt, hh without an AM/PM
    // mark is the 24-hour clock. Moving the pointer of the token's resource also moves the end of
    // the stored token's validity.
    db.run(QStringLiteral("UPDATE VALTO_MAT.INTEGRACAO_RECURSO SET PONTEIRO_INTEGRACAO = :PONTEIRO\n"
                          " WHERE ID_INTEGRACAO_RECURSO = :ID"),
           {{QStringLiteral("PONTEIRO"), moment.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))},
            {QStringLiteral("ID"), idRecurso}});
}

void resolveLoggedFailures(Database& db, const LogOrigin& origin)
{
    // Only the flag changes; the situation text stays as it was logged. The origin lives in the
    // side table, so rows written without one are not reached. With company 1, "Envia" and record
    // 512, the pending rows of that sending are cleared together, however many attempts failed.
    db.run(QStringLiteral("UPDATE VALTO_MAT.INTEGRACAO_LOG L SET RESOLVE_INTEGRACAO = 0\n"
                          " WHERE L.RESOLVE_INTEGRACAO = 1\n"
                          "   AND L.ID_INTEGRACAO_LOG IN (SELECT R.ID_INTEGRACAO_LOG\n"
                          "                                 FROM VALTO_MAT.INTEGRACAO_LOG_REENVIO R\n"
                          "                                WHERE R.CODIGO_EMPRESA = :EMPRESA\n"
                          "                                  AND R.OPERACAO = :OPERACAO\n"
                          "                                  AND R.REGISTRO = :REGISTRO)"),
           {{QStringLiteral("EMPRESA"), origin.company},
            {QStringLiteral("OPERACAO"), origin.operacao},
            {QStringLiteral("REGISTRO"), origin.registro}});
}

} // namespace routing::monitoring
