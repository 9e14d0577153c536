/*
 * Books a route's toll as an expense of its manifest, in a launch row and an item row under it.
 * lancaDespesaPedagio queues the work, and launch later runs the steps in a fixed order. The steps
 * share one parameter map: the lookups add the values that later statements bind, and a missing
 * category, expense group or supplier counts as 0 there. The launch insert and the item write run
 * under attempt, whose message failIf passes to the run as a failure of the route.
 */
#include "route_return/core/toll_expense.h"

#include "route_return/core/return_run.h"
#include "shell/core/database.h"
#include "shell/core/error.h"

#include <functional>

namespace routing::route_return {

namespace {

// Runs statements whose failure the run records, with the database's message, and goes past: a
// savepoint keeps the transaction usable.
QString attempt(Database& db, const std::function<void()>& statements)
{
    // After an error PostgreSQL refuses further statements in a transaction until it is rolled
    // back, at least to a savepoint. A transaction has to be open already, since SAVEPOINT is
    // itself an error outside one.
    db.run(QStringLiteral("SAVEPOINT DESPESA_PEDAGIO"));
    try {
        statements();
    } catch (const DatabaseError& e) {
        // Undoes just these statements and lets the transaction accept others again. Exceptions
        // other than DatabaseError pass through without this step.
        db.run(QStringLiteral("ROLLBACK TO SAVEPOINT DESPESA_PEDAGIO"));
        return e.message();
    }
    db.run(QStringLiteral("RELEASE SAVEPOINT DESPESA_PEDAGIO"));
    return {};
}

QList<qint64> launchesOf(Database& db, qint64 manifest)
{
    // The ascending order matters: launch takes the first key as the launch that gets the item.
    Rows query = db.run(QStringLiteral("SELECT L.SEQUENCIAL_CONTROLE FROM VALTO_FRO.LANCAMENTO_DESPESA L\n"
                                       " WHERE L.SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO\n"
                                       " ORDER BY L.SEQUENCIAL_CONTROLE"),
                        {{QStringLiteral("SEQUENCIAL_ROMANEIO"), manifest}});
    QList<qint64> launches;
    while (query.next())
        launches << query.value(0).toLongLong();
    return launches;
}

class TollExpense {
public:
    // The header's texts are bound as they came and cast to numeric by the SQL. The two sequence
    // names are bound as well, as run.sequence gives them, and cast to regclass where NEXTVAL
    // draws the key.
    TollExpense(ReturnRun& run, const pathfind::Header& header, qint64 vehicle, qint64 manifest)
        : m_run(run)
        , m_db(run.database())
        , m_header(header)
        , m_manifest(manifest)
        , m_params{{QStringLiteral("CODIGO_EMPRESA"), run.settings().company},
                   {QStringLiteral("SEQUENCIAL_ROMANEIO"), manifest},
                   {QStringLiteral("CODIGO_EQUIPAMENTO"), vehicle},
                   {QStringLiteral("KM_FINAL"), header.distance.text},
                   {QStringLiteral("QUANTIDADE_ENTREGA"), header.deliveries.text},
                   {QStringLiteral("VALOR_DESPESA"), header.toll.text},
                   {QStringLiteral("SEQUENCIAL_TIPO_DESPESA"), qint64(run.settings().idTipoDespesaPedagio)},
                   {QStringLiteral("SQ_LANCAMENTO"), run.sequence(QStringLiteral("VALTO_FRO.SQ_LANCAMENTO_DESPESA"))},
                   {QStringLiteral("SQ_ITEM"), run.sequence(QStringLiteral("VALTO_FRO.SQ_ITEM_LANCAMENTO_DESPESA"))}}
    {}

    void launch()
    {
        // The order of the steps matters: the launch insert binds the category, and the item binds
        // the expense group, the approval state, the supplier and the launch key.
        readCategory();
        readExpenseType();
        const QList<qint64> launches = launchOrUpdate();
        readSupplier();
        // A manifest with launches 40 and 41 gets the toll under 40. When the launch insert failed
        // there is no launch and the key is null: the item's update then matches no row, and its
        // insert is tried with the null key.
        m_params.insert(QStringLiteral("SEQUENCIAL_CONTROLE"), launches.isEmpty() ? QVariant() : launches.first());
        failIf(attempt(m_db, [this] { writeItem(); }));
    }

private:
    void failIf(const QString& reason)
    {
        if (!reason.isEmpty())
            m_run.recordRouteFailure(m_manifest, m_header.plate, reason);
    }

    void readCategory()
    {
        const QVariant category = m_db.value(QStringLiteral("SELECT p.id_categoria_viagem \n"
                                                            "  FROM valto_ven.parametros p \n"
                                                            " WHERE p.codigo_empresa = :codigo_empresa "),
                                             {{QStringLiteral("codigo_empresa"), m_run.settings().company}});
        if (category.isNull())
            failIf(QStringLiteral("Não foi configurado a Categoria de Viagem no Parametros de Vendas."));
        // A missing category is recorded but does not stop the steps: with 0 in its place the
        // launch insert is still tried.
        m_params.insert(QStringLiteral("ID_CATEGORIA_VIAGEM"), category.isNull() ? 0 : category.toLongLong());
    }

    void readExpenseType()
    {
        Rows query = m_db.run(QStringLiteral("SELECT T.ID_GRUPO_DESPESA, T.NECESSITA_APROVACAO\n"
                                             "  FROM VALTO_FRO.TIPO_DESPESA T\n"
                                             " WHERE T.SEQUENCIAL_TIPO_DESPESA = :SEQUENCIAL_TIPO_DESPESA"),
                              m_params);
        const bool found = query.next();
        m_params.insert(QStringLiteral("ID_GRUPO_DESPESA"), found ? query.value(0) : QVariant(0));
        // A NECESSITA_APROVACAO of 1 gives P; 0, null or an unknown expense type gives A, the
        // unknown type with group 0 as well.
        const bool approval = found && query.value(1).toInt() == 1;
        m_params.insert(QStringLiteral("SITUACAO_APROVACAO"), approval ? QStringLiteral("P") : QStringLiteral("A"));
    }

    QList<qint64> launchOrUpdate()
    {
        const qint64 manifest = m_manifest;
        if (!launchesOf(m_db, manifest).isEmpty()) {
            // This reaches all launches of the manifest and leaves their DATA_VIAGEM, owner and
            // category as they were, which is why the owner is looked up only for a new launch.
            m_db.run(QStringLiteral("UPDATE VALTO_FRO.LANCAMENTO_DESPESA\n"
                                    "   SET CODIGO_EQUIPAMENTO = :CODIGO_EQUIPAMENTO, KM_INICIAL = 0,\n"
                                    "       KM_FINAL = CAST(:KM_FINAL AS numeric),\n"
                                    "       DATA_FINAL_VIAGEM = CAST(valto.sysdate() AS date),\n"
                                    "       QUANTIDADE_ENTREGA = CAST(:QUANTIDADE_ENTREGA AS numeric)\n"
                                    " WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"),
                     m_params);
            return launchesOf(m_db, manifest);
        }
        const QVariant owner = m_db.value(QStringLiteral("SELECT E.CODIGO_PROPRIETARIO FROM VALTO_FRO.EQUIPAMENTO E\n"
                                                         " WHERE E.CODIGO_EQUIPAMENTO = :CODIGO_EQUIPAMENTO"),
                                          m_params);
        if (owner.isNull()) {
            // Thrown outside attempt, so it is not recorded like the other failures: it leaves
            // launch before the supplier and item steps.
            throw Error(QStringLiteral("O proprietário do veículo da placa %1 não pôde ser lido para a despesa de "
                                       "pedágio do romaneio %2 (veículo sem proprietário ou não cadastrado).")
                            .arg(m_header.plate)
                            .arg(manifest));
        }
        m_params.insert(QStringLiteral("CODIGO_PROPRIETARIO"), owner);
        failIf(attempt(m_db, [this] {
            m_db.run(
                QStringLiteral(
                    "INSERT INTO VALTO_FRO.LANCAMENTO_DESPESA\n"
                    "  (SEQUENCIAL_CONTROLE, CODIGO_EQUIPAMENTO, CODIGO_PROPRIETARIO, DATA_VIAGEM,\n"
                    "   DATA_FINAL_VIAGEM, QUANTIDADE_ENTREGA, KM_INICIAL, KM_FINAL, SEQUENCIAL_ROMANEIO,\n"
                    "   ID_CATEGORIA_VIAGEM)\n"
                    "VALUES (NEXTVAL(CAST(:SQ_LANCAMENTO AS regclass)), :CODIGO_EQUIPAMENTO, :CODIGO_PROPRIETARIO,\n"
                    "        CAST(valto.sysdate() AS date), CAST(valto.sysdate() AS date),\n"
                    "        CAST(:QUANTIDADE_ENTREGA AS numeric), 0, CAST(:KM_FINAL AS numeric),\n"
                    "        :SEQUENCIAL_ROMANEIO, :ID_CATEGORIA_VIAGEM)"),
                m_params);
        }));
        // Read again because NEXTVAL draws the new key on the server; the list is empty when the
        // insert failed and was undone.
        return launchesOf(m_db, manifest);
    }

    void readSupplier()
    {
        const QVariant supplier =
            m_db.value(QStringLiteral("SELECT f.codigo_fornecedor\n"
                                      "  FROM valto_mat.fornecedor f\n"
                                      "  JOIN valto_ven.entidade et ON et.id_entidade = "
                                      "f.id_entidade\n"
                                      " WHERE et.cpf_cnpj = (SELECT e.cgc FROM valto_fis.empresa e\n"
                                      "                       WHERE e.codigo_empresa = "
                                      ":CODIGO_EMPRESA)\n"
                                      " ORDER BY f.codigo_fornecedor"),
                       m_params);
        // The supplier sought is the one whose entity carries the company's own cgc. Without one
        // the failure is recorded and 0 is bound, so the item is still tried.
        if (supplier.isNull())
            failIf(QStringLiteral("Não Existe nenhuma Fornecedor vinculados a Empresa."));
        m_params.insert(QStringLiteral("CODIGO_FORNECEDOR"), supplier.isNull() ? 0 : supplier.toLongLong());
    }

    void writeItem()
    {
        // One statement updates or inserts: U returns a row for an item it updated, and the insert
        // adds one when U is empty. A toll of 35.50 booked first and 42.00 later leaves one item
        // of 42.00. Items of other expense types under the same launch do not match.
        m_db.run(
            QStringLiteral(
                "WITH U AS (UPDATE VALTO_FRO.ITEM_LANCAMENTO_DESPESA\n"
                "              SET DATA_OCORRENCIA = CAST(valto.sysdate() AS date),\n"
                "                  VALOR_DESPESA = CAST(:VALOR_DESPESA AS numeric),\n"
                "                  ID_GRUPO_DESPESA = :ID_GRUPO_DESPESA, ORIGEM = 'A',\n"
                "                  CODIGO_FORNECEDOR = :CODIGO_FORNECEDOR,\n"
                "                  SITUACAO_APROVACAO = :SITUACAO_APROVACAO,\n"
                "                  DATA_CRIACAO = valto.sysdate(), USUARIO_CRIACAO = current_user\n"
                "            WHERE SEQUENCIAL_CONTROLE = :SEQUENCIAL_CONTROLE\n"
                "              AND SEQUENCIAL_TIPO_DESPESA = :SEQUENCIAL_TIPO_DESPESA\n"
                "        RETURNING 1)\n"
                "INSERT INTO VALTO_FRO.ITEM_LANCAMENTO_DESPESA\n"
                "  (SEQUENCIAL_ITEM_LANCAMENTO, SEQUENCIAL_CONTROLE, SEQUENCIAL_TIPO_DESPESA, DATA_OCORRENCIA,\n"
                "   VALOR_DESPESA, ID_GRUPO_DESPESA, ORIGEM, CODIGO_FORNECEDOR, SITUACAO_APROVACAO, DATA_CRIACAO,\n"
                "   USUARIO_CRIACAO)\n"
                "SELECT NEXTVAL(CAST(:SQ_ITEM AS regclass)), :SEQUENCIAL_CONTROLE,\n"
                "       :SEQUENCIAL_TIPO_DESPESA, CAST(valto.sysdate() AS date), CAST(:VALOR_DESPESA AS numeric),\n"
                "       :ID_GRUPO_DESPESA, 'A', :CODIGO_FORNECEDOR, :SITUACAO_APROVACAO, valto.sysdate(),\n"
                "       current_user\n"
                " WHERE NOT EXISTS (SELECT 1 FROM U)"),
            m_params);
    }

    ReturnRun& m_run;
    Database& m_db;
    const pathfind::Header m_header;
    const qint64 m_manifest;
    // Filled step by step, so a statement moved ahead of the lookup that supplies one of its names
    // would lack that value.
    QVariantMap m_params;
};

} // namespace

void lancaDespesaPedagio(ReturnRun& run, const pathfind::Header& header, qint64 vehicle)
{
    // The manifest is read now, since the run may have moved on to another route when this is
    // called; header and vehicle are copied for the same reason. The run is held by reference and
    // has to outlive the queued call.
    run.afterManifests([&run, header, vehicle, manifest = run.currentManifest()] {
        TollExpense(run, header, vehicle, manifest).launch();
    });
}

} // namespace routing::route_return
