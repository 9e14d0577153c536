#include "dispatch/core/ledger.h"

#include "shell/core/database.h"

namespace routing::ledger {

namespace {

const QString updateElseInsertOrder = QStringLiteral(
    "WITH U AS (UPDATE VALTO_VEN.PEDIDO_INTEGRACAO\n"
    "              SET SITUACAO_PEDIDO = :SITUACAO_PEDIDO, SITUACAO_INTEGRACAO = :SITUACAO_INTEGRACAO,\n"
    "                  NOME_ARQUIVO = :NOME_ARQUIVO\n"
    "            WHERE SEQUENCIAL_PEDIDO = CAST(:SEQUENCIAL_PEDIDO AS bigint)\n"
    "        RETURNING 1)\n"
    "INSERT INTO VALTO_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO,\n"
    "                                        SITUACAO_INTEGRACAO, NOME_ARQUIVO)\n"
    "SELECT CAST(:ID_PEDIDO_INTEGRACAO AS bigint), CAST(:SEQUENCIAL_PEDIDO AS bigint), CAST(:SITUACAO_PEDIDO AS "
    "text),\n"
    "       CAST(:SITUACAO_INTEGRACAO AS text), CAST(:NOME_ARQUIVO AS text)\n"
    " WHERE NOT EXISTS (SELECT 1 FROM U)");

const QString updateElseInsertClient =
    QStringLiteral("WITH U AS (UPDATE VALTO_VEN.CLIENTE_INTEGRACAO\n"
                   "              SET SITUACAO_INTEGRACAO = :SITUACAO_INTEGRACAO, NOME_ARQUIVO = :NOME_ARQUIVO\n"
                   "            WHERE CODIGO_CLIENTE = CAST(:CODIGO_CLIENTE AS bigint)\n"
                   "        RETURNING 1)\n"
                   "INSERT INTO VALTO_VEN.CLIENTE_INTEGRACAO (ID_CLIENTE_INTEGRACAO, CODIGO_CLIENTE, "
                   "SITUACAO_INTEGRACAO, NOME_ARQUIVO)\n"
                   "SELECT CAST(:ID_CLIENTE_INTEGRACAO AS bigint), CAST(:CODIGO_CLIENTE AS bigint), "
                   "CAST(:SITUACAO_INTEGRACAO AS text),\n"
                   "       CAST(:NOME_ARQUIVO AS text)\n"
                   " WHERE NOT EXISTS (SELECT 1 FROM U)");

void recordOrder(Database& db, const LedgerOrder& order, const QString& fileName)
{
    const double id = db.ProximoSequencial(QStringLiteral("VALTO_VEN.SQ_PEDIDO_INTEGRACAO"));
    db.run(updateElseInsertOrder,
           {{QStringLiteral("ID_PEDIDO_INTEGRACAO"), id},
            {QStringLiteral("NOME_ARQUIVO"), fileName},
            {QStringLiteral("SEQUENCIAL_PEDIDO"), order.numeroPedido.trimmed().toDouble()},
            {QStringLiteral("SITUACAO_PEDIDO"), order.situacaoPedido},
            {QStringLiteral("SITUACAO_INTEGRACAO"), order.situacaoIntegracao}});
}

} // namespace

LedgerOrder entry(const TPedidoRoteirizador& order)
{
    return {order.FNumeroPedido, order.FSituacaoPedido, order.FSituacaoIntegracao};
}

LedgerOrder entry(const TPedidoRastreador& order)
{
    return {order.FDocumento, order.FSituacaoPedido, order.FSituacaoIntegracao};
}

LedgerOrder entry(const TPedidoRoadnet& order)
{
    return {order.FNumeroPedido, order.FSituacaoPedido, order.FSituacaoIntegracao};
}

void gravaPedidos(Database& db,
                  const QList<LedgerOrder>& orders,
                  const QString& fileName,
                  const std::function<void()>& refresh)
{
    for (const LedgerOrder& order : orders) {
        try {
            recordOrder(db, order, fileName);
        } catch (...) {
            refresh();
            throw;
        }
        refresh();
    }
}

void gravaClientes(Database& db, const QList<TClienteRastreador>& clients, const QString& fileName)
{
    for (const TClienteRastreador& client : clients) {
        const double id = db.ProximoSequencial(QStringLiteral("VALTO_VEN.SQ_CLIENTE_INTEGRACAO"));
        db.run(updateElseInsertClient,
               {{QStringLiteral("ID_CLIENTE_INTEGRACAO"), id},
                {QStringLiteral("NOME_ARQUIVO"), fileName},
                {QStringLiteral("CODIGO_CLIENTE"), client.FCNPJ},
                {QStringLiteral("SITUACAO_INTEGRACAO"), client.FSituacaoIntegracao}});
    }
}

std::optional<QString> situacaoCliente(Database& db, const QString& codigoCliente)
{
    QSqlQuery row = db.run(QStringLiteral("SELECT SITUACAO_INTEGRACAO FROM VALTO_VEN.CLIENTE_INTEGRACAO "
                                          "WHERE CODIGO_CLIENTE = :CODIGO_CLIENTE"),
                           {{QStringLiteral("CODIGO_CLIENTE"), codigoCliente}});
    if (!row.next())
        return std::nullopt;
    return row.value(0).toString();
}

} // namespace routing::ledger
