/*
 * Reads the journal of integration runs for a company, a period and optionally an operation, and
 * puts it into a list model with captions. The column definition serves both outcomes: it captions
 * the query's result, and it supplies the field names of an empty list when the journal table does
 * not exist.
 */
#include "routing_screen/core/run_history.h"

#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "shell/core/run_journal.h"

namespace routing::run_history {

// Each entry can serve as the operation filter of load(), which matches by prefix; the last one
// thus covers every operation whose name begins with it.
QStringList operations()
{
    return {run_operation::dispatch,
            run_operation::redispatch,
            run_operation::fileImport,
            run_operation::visilogImport,
            run_operation::productsLoad,
            run_operation::vehiclesLoad,
            run_operation::clientsLoad,
            run_operation::returnUndo,
            run_operation::monitoringPrefix};
}

const ListDefinition& definition()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The field names must match the column aliases of the query in load().
    static const ListDefinition columns{{{QStringLiteral("INICIO"), QStringLiteral("Início")},
                                         {QStringLiteral("FIM"), QStringLiteral("Fim")},
                                         {QStringLiteral("USUARIO"), QStringLiteral("Usuário")},
                                         {QStringLiteral("OPERACAO"), QStringLiteral("Operação")},
                                         {QStringLiteral("REFERENCIA"), QStringLiteral("Referência")},
                                         {QStringLiteral("RESULTADO"), QStringLiteral("Resultado")},
                                         {QStringLiteral("MOTIVO"), QStringLiteral("Motivo")},
                                         {QStringLiteral("PEDIDOS"), QStringLiteral("Pedidos")},
                                         {QStringLiteral("LINHAS"), QStringLiteral("Linhas")},
                                         {QStringLiteral("ROTAS"), QStringLiteral("Rotas")},
                                         {QStringLiteral("ARQUIVOS"), QStringLiteral("Arquivos")}}};
    return columns;
}

namespace {

QStringList definitionFields()
{
    QStringList fields;
    for (const VisibleColumn& column : definition().columns)
        fields << column.field;
    return fields;
}

} // namespace

void load(
    Database& db, int company, const QDate& from, const QDate& to, const QString& operation, RecordListModel& model)
{
    // Nothing was journaled yet where the module's tables were never made.
    if (db.value(QStringLiteral("SELECT to_regclass('valto_mat.integracao_execucao_arquivo') IS NULL")).toBool()) {
        // to_regclass yields NULL for an absent table instead of raising an error, so this branch
        // is reached without a failed statement. The fields are set before the definition is
        // applied, which gives the empty grid the same captions as a filled one.
        model.setRows(definitionFields(), {});
        applyDefinition(model, definition());
        return;
    }
    // The end date is exclusive on the next day, so a run at 23:59 on the last day is included. An
    // empty operation is bound as NULL, which switches that filter off; the casts give the
    // parameter a type even then. The subquery folds a run's files into one text in ORDEM order,
    // separated by ' | ', so each run stays a single row, with NULL when it has no files.
    // ID_EXECUCAO is selected but has no caption, and it orders runs that began at the same
    // moment.
    Rows rows = db.run(
        QStringLiteral(
            "SELECT TO_CHAR(E.INICIO, 'DD/MM/YYYY HH24:MI:SS') AS INICIO,\n"
            "       TO_CHAR(E.FIM, 'DD/MM/YYYY HH24:MI:SS') AS FIM,\n"
            "       E.USUARIO, E.OPERACAO, E.REFERENCIA, E.RESULTADO, E.MOTIVO, E.PEDIDOS, E.LINHAS, E.ROTAS,\n"
            "       (SELECT STRING_AGG(A.SENTIDO || ': ' || A.NOME || ' (' || A.TAMANHO || ' bytes, SHA-256 ' ||\n"
            "                          A.SHA256 || ')', ' | ' ORDER BY A.ORDEM)\n"
            "          FROM VALTO_MAT.INTEGRACAO_EXECUCAO_ARQUIVO A\n"
            "         WHERE A.ID_EXECUCAO = E.ID_EXECUCAO) AS ARQUIVOS,\n"
            "       E.ID_EXECUCAO\n"
            "  FROM VALTO_MAT.INTEGRACAO_EXECUCAO E\n"
            " WHERE E.CODIGO_EMPRESA = :EMPRESA\n"
            "   AND E.INICIO >= CAST(:INICIAL AS date)\n"
            "   AND E.INICIO < CAST(:FINAL AS date) + 1\n"
            "   AND (CAST(:OPERACAO AS text) IS NULL OR STARTS_WITH(E.OPERACAO, CAST(:OPERACAO AS text)))\n"
            " ORDER BY E.INICIO DESC, E.ID_EXECUCAO DESC"),
        {{QStringLiteral("EMPRESA"), company},
         {QStringLiteral("INICIAL"), from},
         {QStringLiteral("FINAL"), to},
         {QStringLiteral("OPERACAO"), operation.isEmpty() ? QVariant() : operation}});
    model.load(rows);
    applyDefinition(model, definition());
}

} // namespace routing::run_history
