/*
 * Lists a company's logged monitoring calls and sends the unresolved ones again. Each
 * INTEGRACAO_LOG_REENVIO row holds the operation and record needed to repeat a call, and the
 * INTEGRACAO_LOG row it joins tells with RESOLVE_INTEGRACAO = 1 that the call is still pending.
 * The bulk resend picks one log row per operation and record and passes it to the single resend,
 * which hands the work to runOperation(). The statements here only read those tables.
 */
#include "monitoring/core/call_outbox.h"

#include "monitoring/core/monitoring_session.h"
#include "monitoring/core/operations.h"
#include "routing_screen/core/list_definitions.h"
#include "shell/core/database.h"
#include "shell/core/module_schema.h"
#include "shell/core/record_list_model.h"
#include "shell/core/ui.h"

namespace routing::monitoring {

void loadLoggedFailures(Database& db, int company, bool pendingOnly, RecordListModel& list)
{
    ensureModuleSchema(db);
    // With pendingOnly true, NOT :PENDENTES is false and only rows with RESOLVE_INTEGRACAO = 1
    // remain; with false it is true for every row, so resolved calls are listed too. The LEFT JOIN
    // keeps calls whose resource has no match, with an empty resource name.
    Rows query =
        db.run(QStringLiteral(
                   "SELECT CAST(L.ID_INTEGRACAO_LOG AS varchar) AS ID_INTEGRACAO_LOG, L.TIMESTAMP_LOG,\n"
                   "       RC.NOME_RECURSO, R.OPERACAO, CAST(CAST(R.REGISTRO AS bigint) AS varchar) AS REGISTRO,\n"
                   "       L.IDENTIFICADOR, L.CHAVE, L.SITUACAO,\n"
                   "       CASE WHEN L.RESOLVE_INTEGRACAO = 1 THEN 'Sim' ELSE 'Não' END AS PENDENTE,\n"
                   "       L.MENSAGEM_RETORNO\n"
                   "  FROM VALTO_MAT.INTEGRACAO_LOG_REENVIO R\n"
                   "  JOIN VALTO_MAT.INTEGRACAO_LOG L ON L.ID_INTEGRACAO_LOG = R.ID_INTEGRACAO_LOG\n"
                   "  LEFT JOIN VALTO_MAT.INTEGRACAO_RECURSO RC ON RC.ID_INTEGRACAO_RECURSO = L.ID_INTEGRACAO_RECURSO\n"
                   " WHERE R.CODIGO_EMPRESA = :EMPRESA\n"
                   "   AND (L.RESOLVE_INTEGRACAO = 1 OR NOT :PENDENTES)\n"
                   " ORDER BY L.ID_INTEGRACAO_LOG DESC"),
               {{QStringLiteral("EMPRESA"), company}, {QStringLiteral("PENDENTES"), pendingOnly}});
    list.load(query);
    applyDefinition(list, loggedFailureColumns());
}

// The first text of each pair has to match a column alias of the query in loadLoggedFailures();
// the second is the title. The static is built on the first call, so the returned reference stays
// valid.
const ListDefinition& loggedFailureColumns()
{
    static const ListDefinition definition{{{QStringLiteral("ID_INTEGRACAO_LOG"), QStringLiteral("Log")},
                                            {QStringLiteral("TIMESTAMP_LOG"), QStringLiteral("Data")},
                                            {QStringLiteral("NOME_RECURSO"), QStringLiteral("Recurso")},
                                            {QStringLiteral("OPERACAO"), QStringLiteral("Operação")},
                                            {QStringLiteral("REGISTRO"), QStringLiteral("Registro")},
                                            {QStringLiteral("IDENTIFICADOR"), QStringLiteral("Identificador")},
                                            {QStringLiteral("CHAVE"), QStringLiteral("Chave")},
                                            {QStringLiteral("SITUACAO"), QStringLiteral("Situação")},
                                            {QStringLiteral("PENDENTE"), QStringLiteral("Pendente")},
                                            {QStringLiteral("MENSAGEM_RETORNO"), QStringLiteral("Retorno")}}};
    return definition;
}

// Returns true only when the operation was run and succeeded. An unknown log row, one already
// resolved and a failed run all return false, each with its own message. The module's tables must
// already exist.
bool resendLoggedFailure(MonitoringSession& session, Ui& ui, qint64 idLog)
{
    // Filtering by the session's company means a log id of another company finds no row and
    // nothing is sent for it. The columns are read by position below, so their order matters.
    Rows query = session.database().run(
        QStringLiteral("SELECT L.RESOLVE_INTEGRACAO, R.OPERACAO, CAST(R.REGISTRO AS bigint)\n"
                       "  FROM VALTO_MAT.INTEGRACAO_LOG_REENVIO R\n"
                       "  JOIN VALTO_MAT.INTEGRACAO_LOG L ON L.ID_INTEGRACAO_LOG = R.ID_INTEGRACAO_LOG\n"
                       " WHERE R.ID_INTEGRACAO_LOG = :ID AND R.CODIGO_EMPRESA = :EMPRESA"),
        {{QStringLiteral("ID"), idLog}, {QStringLiteral("EMPRESA"), session.vCodigoEmpresa}});
    if (!query.next()) {
        ui.error(QStringLiteral("O registro de log %1 não é uma chamada do monitoramento da empresa %2.")
                     .arg(idLog)
                     .arg(session.vCodigoEmpresa));
        return false;
    }
    if (query.value(0).toInt() != 1) {
        ui.information(QStringLiteral("O registro de log %1 já está resolvido.").arg(idLog));
        return false;
    }
    if (!runOperation(session, query.value(1).toString(), query.value(2).toLongLong())) {
        ui.warning(QStringLiteral("O reenvio não foi concluído; o registro de log %1 continua pendente. Verifique "
                                  "as linhas do progresso.")
                       .arg(idLog));
        return false;
    }
    ui.information(QStringLiteral("Reenvio concluído: o registro de log %1 está resolvido.").arg(idLog));
    return true;
}

// Sends each pending operation and record once, however many times it failed, and carries on after
// a failure. Returns false if any resend did.
bool resendPendingFailures(MonitoringSession& session, Ui& ui)
{
    ensureModuleSchema(session.database());
    // The newest log row stands for its group, while groups run in the order of their oldest
    // failure. If logs 10 and 15 are the same operation and record and log 12 is another, the
    // result is 15, then 12.
    Rows pending = session.database().run(
        QStringLiteral("SELECT max(L.ID_INTEGRACAO_LOG)\n"
                       "  FROM VALTO_MAT.INTEGRACAO_LOG_REENVIO R\n"
                       "  JOIN VALTO_MAT.INTEGRACAO_LOG L ON L.ID_INTEGRACAO_LOG = R.ID_INTEGRACAO_LOG\n"
                       " WHERE R.CODIGO_EMPRESA = :EMPRESA AND L.RESOLVE_INTEGRACAO = 1\n"
                       " GROUP BY R.OPERACAO, R.REGISTRO\n"
                       " ORDER BY min(L.ID_INTEGRACAO_LOG)"),
        {{QStringLiteral("EMPRESA"), session.vCodigoEmpresa}});
    // The ids are all read before the first resend, so rows that the resends resolve or add do not
    // change the list being walked.
    QList<qint64> rows;
    while (pending.next())
        rows << pending.value(0).toLongLong();
    bool all = true;
    for (qint64 idLog : std::as_const(rows)) {
        // Resolved meanwhile (by an earlier resend of this run, or another machine's): nothing to send.
        if (session.database()
                .value(QStringLiteral(
                           "SELECT RESOLVE_INTEGRACAO FROM VALTO_MAT.INTEGRACAO_LOG WHERE ID_INTEGRACAO_LOG = :ID"),
                       {{QStringLiteral("ID"), idLog}})
                .toInt() != 1)
            continue;
        // The call stands left of && so that it still runs once all is false; the other way round,
        // the first failure would stop the remaining resends.
        all = resendLoggedFailure(session, ui, idLog) && all;
    }
    // With nothing pending the loop does not run, so the result is true.
    if (rows.isEmpty())
        ui.information(
            QStringLiteral("Nenhuma chamada pendente do monitoramento da empresa %1.").arg(session.vCodigoEmpresa));
    return all;
}

} // namespace routing::monitoring
