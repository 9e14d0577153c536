/*
 * Lists what became of an imported return and undoes it. Both listings go through load, which runs
 * a query keyed by the return and hands its rows to the caller's model. The stored file takes a
 * path of its own: storedFile reads name and bytes, and saveStoredFile reduces the name to a bare
 * file name before writing. excluirRota asks, journals the server routine and then judges the
 * outcome by the reopened list, not by anything the routine returns.
 */
#include "route_return/core/routed_loads.h"

#include "shell/core/database.h"
#include "shell/core/error.h"
#include "shell/core/record_list_model.h"
#include "shell/core/run_journal.h"
#include "shell/core/staged_file.h"
#include "shell/core/ui.h"

#include <QDir>
#include <QRegularExpression>

namespace routing::route_return {

// The header declares these extern; without that, const at namespace scope would give them
// internal linkage and other sources could not link to them.
const QString undoQuestion = QStringLiteral("Deseja desfazer a rota importada pelo sistema?");
const QString undoRavexRefused = QStringLiteral("Processo desfazer rota Ravex não permitido.");
const QString undoRefused =
    QStringLiteral("A rota não pode ser desfeita, verifique o motivo no campo inconsistências.");
const QString undoDone = QStringLiteral("Processo desfazer rota concluído.");

namespace {

// The bound name is fixed here, so a query passed in has to use :id_retorno_roteirizador for the
// return and no other parameter.
void load(Database& db, const QString& sql, qint64 returnKey, RecordListModel& model)
{
    Rows query = db.run(sql, {{QStringLiteral("id_retorno_roteirizador"), returnKey}});
    model.load(query);
}

} // namespace

void loadManifests(Database& db, qint64 returnKey, RecordListModel& model)
{
    // The joins start from one row per order, so GROUP BY folds them: three orders, two in
    // manifest 10 and one in 11, give two rows. An order without a manifest drops out at the inner
    // join, while the left joins keep a manifest whose vehicle, owner or model is not found.
    load(db,
         QStringLiteral("SELECT RO.SEQUENCIAL_ROMANEIO, RO.ID_INTEGRACAO_RAVEX, RO.DATA_SAIDA, RO.HORA_SAIDA,\n"
                        "       E.NUMERO_PLACA, M.DESCRICAO AS MODELO, PR.DESCRICAO AS PROPRIETARIO\n"
                        "  FROM VALTO_VEN.RETORNO_ROTEIRIZADOR_PEDIDO R\n"
                        "  JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = R.SEQUENCIAL_PEDIDO\n"
                        "  JOIN VALTO_VEN.ROMANEIO RO ON RO.SEQUENCIAL_ROMANEIO = P.SEQUENCIAL_ROMANEIO\n"
                        "  LEFT JOIN VALTO_FRO.EQUIPAMENTO E ON E.CODIGO_EQUIPAMENTO = RO.CODIGO_VEICULO\n"
                        "  LEFT JOIN VALTO_FRO.PROPRIETARIO PR ON PR.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO\n"
                        "  LEFT JOIN VALTO_FRO.MODELO M ON M.CODIGO_MODELO = E.CODIGO_MODELO\n"
                        " WHERE R.ID_RETORNO_ROTEIRIZADOR = :id_retorno_roteirizador\n"
                        " GROUP BY RO.SEQUENCIAL_ROMANEIO, RO.ID_INTEGRACAO_RAVEX, RO.DATA_SAIDA, RO.HORA_SAIDA,\n"
                        "          E.NUMERO_PLACA, M.DESCRICAO, PR.DESCRICAO\n"
                        " ORDER BY RO.SEQUENCIAL_ROMANEIO"),
         returnKey,
         model);
}

void loadOrders(Database& db, qint64 returnKey, RecordListModel& model)
{
    // ROMANEIO is not joined here, so an order taken off its manifest stays listed, with a null
    // SEQUENCIAL_ROMANEIO.
    load(db,
         QStringLiteral("SELECT P.SEQUENCIAL_ROMANEIO, P.SEQUENCIAL_PEDIDO, P.ID_INTEGRACAO_RAVEX, P.DATA_EMISSAO,\n"
                        "       C.RAZAO_SOCIAL, P.VALOR, P.ORDEM_CARREGAMENTO\n"
                        "  FROM VALTO_VEN.RETORNO_ROTEIRIZADOR_PEDIDO R\n"
                        "  JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = R.SEQUENCIAL_PEDIDO\n"
                        "  JOIN VALTO_FIN.CLIENTE C ON C.CODIGO_CLIENTE = P.CODIGO_CLIENTE\n"
                        " WHERE R.ID_RETORNO_ROTEIRIZADOR = :id_retorno_roteirizador\n"
                        " ORDER BY P.SEQUENCIAL_PEDIDO"),
         returnKey,
         model);
}

std::optional<StoredFile> storedFile(Database& db, qint64 returnKey)
{
    Rows query = db.run(QStringLiteral("SELECT R.NOME_ARQUIVO, R.ARQUIVO FROM VALTO_VEN.RETORNO_ROTEIRIZADOR R\n"
                                       " WHERE R.ID_RETORNO_ROTEIRIZADOR = :ID_RETORNO_ROTEIRIZADOR\n"
                                       "   AND R.ARQUIVO IS NOT NULL"),
                        {{QStringLiteral("ID_RETORNO_ROTEIRIZADOR"), returnKey}});
    if (!query.next())
        return std::nullopt;
    return StoredFile{query.value(0).toString(), query.value(1).toByteArray()};
}

QString safeFileName(const QString& storedName, qint64 returnKey)
{
    // Both separators count, whatever the platform: "C:\in\rota.txt" gives "rota.txt". Trimming
    // comes before the tests below, so "in/ .. " also falls back, to "retorno_7.txt" for return 7.
    QString name = storedName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1).trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("retorno_%1.txt").arg(returnKey);
    return name;
}

QString saveStoredFile(const StoredFile& file, qint64 returnKey, const QString& folder)
{
    const QString path = QDir(folder).filePath(safeFileName(file.name, returnKey));
    StagedFile staged(path);
    staged.write(file.bytes);
    staged.publishReplacing(path);
    return path;
}

bool excluirRota(Database& db, Ui& ui, int layout, qint64 returnKey, const std::function<bool()>& stillListed)
{
    if (!ui.confirm(undoQuestion))
        return false;
    if (layout == 4) {
        ui.information(undoRavexRefused);
        return false;
    }
    // The journal starts after the question and the layout refusal, so neither of those leaves a
    // run begun.
    RunJournal journal(db, &ui);
    journal.begin(db.EmpresaAtual(), run_operation::returnUndo, QString::number(returnKey));
    try {
        journal.guard([&] {
            db.run(QStringLiteral("SELECT valto_ven.pkg_romaneio_desfazer_roteirizados(:p_id_retorno_roteirizador)"),
                   {{QStringLiteral("p_id_retorno_roteirizador"), returnKey}});
        });
    } catch (const DatabaseError&) {
        // Called for its effect of reopening the list; its answer is dropped because the exception
        // already tells the outcome.
        stillListed();
        throw;
    }
    // The undo is done on the server: a cancel asked as it ended does not stop telling so.
    const Database::DespiteCancel bookkeeping(db);
    if (stillListed()) {
        journal.fail(undoRefused);
        ui.information(undoRefused);
        return false;
    }
    ui.information(undoDone);
    return true;
}

} // namespace routing::route_return
