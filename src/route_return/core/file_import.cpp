/*
 * Runs one file import around a planner-specific body: it clears the scratch keys, opens the
 * transaction, lets the body feed the run, then commits or rolls back depending on the run's
 * rejection counter. The body works through the shared ReturnRun and hands back just the file's
 * bytes and an optional closing message. After a commit the manifests are re-sequenced in a
 * transaction of their own, so a failure there cannot undo the import. An exception from the body
 * ends as a result of -1 and an error message.
 */
#include "route_return/core/file_import.h"

#include "route_return/core/return_run.h"
#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/error_translation.h"
#include "shell/core/run_journal.h"
#include "shell/core/ui.h"

#include <QScopeGuard>
#include <optional>

namespace routing::route_return {

namespace {

void storeFile(Database& db, qint64 returnKey, const QByteArray& bytes)
{
    db.run(QStringLiteral("UPDATE VALTO_VEN.RETORNO_ROTEIRIZADOR\n"
                          "SET ARQUIVO = :ARQUIVO\n"
                          "WHERE ID_RETORNO_ROTEIRIZADOR  = :ID_RETORNO_ROTEIRIZADOR"),
           {{QStringLiteral("ARQUIVO"), bytes}, {QStringLiteral("ID_RETORNO_ROTEIRIZADOR"), returnKey}});
}

// AjustaOrdemPedidos: the loading orders of every manifest under key 2 renumbered on the server.
void AjustaOrdemPedidos(Database& db)
{
    Database::Transaction transaction(db);
    // The manifest numbers are handled by one statement in one transaction, so a failure on one
    // manifest leaves none of them renumbered.
    db.run(QStringLiteral("SELECT valto_ven.pkg_romaneio_ajusta_sequencia_pedidos(CAST(C.NUMERO AS bigint))\n"
                          "  FROM VALTO.CLAUSULA_IN C\n"
                          " WHERE C.CHAVE = 2\n"
                          " ORDER BY C.NUMERO"));
    transaction.commit();
}

void countKept(const ReturnRun& run)
{
    // The journal is optional; a run without one skips the counts.
    if (RunJournal* journal = run.settings().journal) {
        journal->countRoutes(run.routeCount());
        journal->countOrders(run.acceptedCount());
    }
}

} // namespace

QString analysisMessage(const ImportOutcome& outcome)
{
    int accepted = 0;
    // The comparison adds 1 or 0, so ten lines of which eight equal acceptedText are told as "8 de
    // 10".
    for (const AnalysedLine& line : outcome.analysis)
        accepted += line.resultado == acceptedText;
    return QStringLiteral("Análise do arquivo: %1 de %2 pedido(s) seriam importados; %3 inconsistência(s). "
                          "Nada foi gravado.")
        .arg(accepted)
        .arg(outcome.analysis.size())
        .arg(outcome.inconsistencies.size());
}

ImportOutcome runFileImport(ReturnRun& run, Ui& ui, const std::function<FileBody()>& body)
{
    Database& db = run.database();
    const bool analysis = run.settings().mode == ImportMode::Analysis;
    // Scope guards cover the early returns too. They run in reverse order, so the lines are
    // counted before the progress display is hidden.
    const auto hideProgress = qScopeGuard([&run] {
        if (ProgressDisplay* display = run.settings().progress)
            display->hide();
    });
    // The lines read count whatever the end, a run that stopped at a line too.
    const auto countLines = qScopeGuard([&run] {
        if (RunJournal* journal = run.settings().journal)
            journal->countLines(run.linesChecked());
    });
    ImportOutcome outcome;
    QString rejectionFailure;
    try {
        // An import leaves keys 1 and 2 cleared whatever its end; an analysis leaves them as they were.
        std::optional<Database::Transaction> analysisTransaction;
        // Declared before the inner transaction and never committed, so it is destroyed last and
        // takes the clearing of the keys back with it.
        if (analysis)
            analysisTransaction.emplace(db);
        db.LimpaClausulaIn(1);
        db.LimpaClausulaIn(2);
        Database::Transaction transaction(db);
        const FileBody file = body();
        rejectionFailure = file.rejectionFailure;
        // One rejected line is enough to skip the commit; the transaction then ends with the try
        // block and the routes are not kept.
        if (run.counter() == 0) {
            outcome.result = double(run.returnKey());
            if (!analysis) {
                // Stored with the routes: a return is never kept without its file, nor a file without its routes.
                storeFile(db, run.returnKey(), file.bytes);
                transaction.commit();
                outcome.keptReturn = run.returnKey();
                countKept(run);
            }
        }
    } catch (const std::exception& e) {
        // Unwinding has already destroyed both transactions when this handler runs, so the message
        // is built after the rollback.
        outcome.result = -1;
        outcome.inconsistencies = run.inconsistencies();
        ui.error(failedMessagePrefix + userMessage(db, e));
        return outcome;
    }
    outcome.inconsistencies = run.inconsistencies();
    outcome.analysis = run.analysis();
    if (analysis) {
        // Tested before the counter, so an analysis with rejected lines still ends with its
        // summary and not with an error.
        ui.information(analysisMessage(outcome));
    } else if (run.counter() > 0 && !rejectionFailure.isEmpty()) {
        outcome.result = -1;
        ui.error(rejectionFailure);
    } else if (run.counter() > 0) {
        ui.error(rejectedMessage);
    } else {
        try {
            AjustaOrdemPedidos(db);
        } catch (const std::exception& e) {
            ui.warning(QStringLiteral("Os pedidos foram importados, mas não foi possível ajustar a ordem de "
                                      "carregamento dos romaneios. Ocorreu o seguinte erro: ") +
                       userMessage(db, e));
            // The import is committed by now: the outcome keeps its return key, and only the
            // success message is left out.
            return outcome;
        }
        ui.information(importedMessage);
    }
    return outcome;
}

} // namespace routing::route_return
