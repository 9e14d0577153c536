#include "dispatch/core/ledger.h"

#include "shell/core/database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace routing::ledger {

namespace {

// One statement for every order of a file: each row draws its sequence value (kept only where the
// order had no row yet), orders already in the ledger are updated, the others inserted.
const QString updateElseInsertOrders = QStringLiteral(
    "WITH I AS (SELECT NEXTVAL('VALTO_VEN.SQ_PEDIDO_INTEGRACAO') AS ID_PEDIDO_INTEGRACAO, R.*\n"
    "             FROM JSON_TO_RECORDSET(CAST(:PEDIDOS AS json))\n"
    "                  AS R(sequencial_pedido bigint, situacao_pedido text, situacao_integracao text)),\n"
    "     U AS (UPDATE VALTO_VEN.PEDIDO_INTEGRACAO P\n"
    "              SET SITUACAO_PEDIDO = I.SITUACAO_PEDIDO, SITUACAO_INTEGRACAO = I.SITUACAO_INTEGRACAO,\n"
    "                  NOME_ARQUIVO = :NOME_ARQUIVO\n"
    "             FROM I WHERE P.SEQUENCIAL_PEDIDO = I.SEQUENCIAL_PEDIDO\n"
    "        RETURNING P.SEQUENCIAL_PEDIDO)\n"
    "INSERT INTO VALTO_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO,\n"
    "                                        SITUACAO_INTEGRACAO, NOME_ARQUIVO)\n"
    "SELECT I.ID_PEDIDO_INTEGRACAO, I.SEQUENCIAL_PEDIDO, I.SITUACAO_PEDIDO, I.SITUACAO_INTEGRACAO, :NOME_ARQUIVO\n"
    "  FROM I WHERE I.SEQUENCIAL_PEDIDO NOT IN (SELECT SEQUENCIAL_PEDIDO FROM U)");

const QString updateElseInsertClients = QStringLiteral(
    "WITH I AS (SELECT NEXTVAL('VALTO_VEN.SQ_CLIENTE_INTEGRACAO') AS ID_CLIENTE_INTEGRACAO, R.*\n"
    "             FROM JSON_TO_RECORDSET(CAST(:CLIENTES AS json))\n"
    "                  AS R(codigo_cliente bigint, situacao_integracao text)),\n"
    "     U AS (UPDATE VALTO_VEN.CLIENTE_INTEGRACAO C\n"
    "              SET SITUACAO_INTEGRACAO = I.SITUACAO_INTEGRACAO, NOME_ARQUIVO = :NOME_ARQUIVO\n"
    "             FROM I WHERE C.CODIGO_CLIENTE = I.CODIGO_CLIENTE\n"
    "        RETURNING C.CODIGO_CLIENTE)\n"
    "INSERT INTO VALTO_VEN.CLIENTE_INTEGRACAO (ID_CLIENTE_INTEGRACAO, CODIGO_CLIENTE, SITUACAO_INTEGRACAO,\n"
    "                                         NOME_ARQUIVO)\n"
    "SELECT I.ID_CLIENTE_INTEGRACAO, I.CODIGO_CLIENTE, I.SITUACAO_INTEGRACAO, :NOME_ARQUIVO\n"
    "  FROM I WHERE I.CODIGO_CLIENTE NOT IN (SELECT CODIGO_CLIENTE FROM U)");

qint64 wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("Código inválido para o controle de integração: ") + text.trimmed());
    return number;
}

// Rows of a file as the statements read them: one JSON array, whatever its length.
void recordAll(Database& db, const QString& sql, const QString& rowsName, const QJsonArray& rows, const QString& file)
{
    if (rows.isEmpty())
        return;
    Database::Transaction transaction(db);
    db.run(sql,
           {{rowsName, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))},
            {QStringLiteral("NOME_ARQUIVO"), file}});
    transaction.commit();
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

void gravaPedidos(Database& db, const QList<LedgerOrder>& orders, const QString& fileName)
{
    QJsonArray rows;
    for (const LedgerOrder& order : orders)
        rows.append(QJsonObject{{QStringLiteral("sequencial_pedido"), wholeNumber(order.numeroPedido)},
                                {QStringLiteral("situacao_pedido"), order.situacaoPedido},
                                {QStringLiteral("situacao_integracao"), order.situacaoIntegracao}});
    recordAll(db, updateElseInsertOrders, QStringLiteral("PEDIDOS"), rows, fileName);
}

void gravaClientes(Database& db, const QList<TClienteRastreador>& clients, const QString& fileName)
{
    QJsonArray rows;
    for (const TClienteRastreador& client : clients)
        rows.append(QJsonObject{{QStringLiteral("codigo_cliente"), wholeNumber(client.FCNPJ)},
                                {QStringLiteral("situacao_integracao"), client.FSituacaoIntegracao}});
    recordAll(db, updateElseInsertClients, QStringLiteral("CLIENTES"), rows, fileName);
}

QSet<qint64> pedidosNaoPendentes(Database& db, const QList<qint64>& orders)
{
    QJsonArray numbers;
    for (qint64 order : orders)
        numbers.append(order);
    Rows rows = db.run(
        QStringLiteral("SELECT P.SEQUENCIAL_PEDIDO FROM VALTO_VEN.PEDIDO P\n"
                       "  LEFT JOIN VALTO_VEN.PARAMETROS PA ON PA.CODIGO_EMPRESA = P.CODIGO_EMPRESA\n"
                       " WHERE P.SEQUENCIAL_PEDIDO IN (SELECT CAST(JSON_ARRAY_ELEMENTS_TEXT(CAST(:PEDIDOS AS json)) "
                       "AS bigint))\n"
                       "   AND (EXISTS (SELECT 1 FROM VALTO_VEN.PEDIDO_INTEGRACAO X\n"
                       "                 WHERE X.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO)\n"
                       "        OR COALESCE(P.FECHADO, 0) <> 1 OR P.SITUACAO IN ('C', 'R')\n"
                       "        OR P.SITUACAO IS DISTINCT FROM PA.ROTEIRIZAR_PEDIDOS\n"
                       "        OR COALESCE(P.SITUACAO_SINTEGRA, ' ') = 'B')"),
        {{QStringLiteral("PEDIDOS"), QString::fromUtf8(QJsonDocument(numbers).toJson(QJsonDocument::Compact))}});
    QSet<qint64> gone;
    while (rows.next())
        gone.insert(rows.value(0).toLongLong());
    return gone;
}

std::optional<QString> situacaoCliente(Database& db, const QString& codigoCliente)
{
    Rows row = db.run(QStringLiteral("SELECT SITUACAO_INTEGRACAO FROM VALTO_VEN.CLIENTE_INTEGRACAO "
                                     "WHERE CODIGO_CLIENTE = :CODIGO_CLIENTE"),
                      {{QStringLiteral("CODIGO_CLIENTE"), codigoCliente}});
    if (!row.next())
        return std::nullopt;
    return row.value(0).toString();
}

} // namespace routing::ledger
