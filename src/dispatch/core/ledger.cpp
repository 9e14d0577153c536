/*
 * Records which orders and clients went out in which file, and tells which orders can no longer be
 * sent. The rows of a file become one JSON array bound to a single parameter, so one statement
 * serves a file of any length. The grava functions run that statement in a transaction of their
 * own, while the Ahead functions only send theirs and leave transaction and result to the caller.
 */
#include "dispatch/core/ledger.h"

#include "shell/core/database.h"
#include "shell/core/text.h"

#include <QByteArray>
#include <QStringList>

namespace routing::ledger {

namespace {

// One statement for every order of a file: each row draws its sequence value (kept only where the
// order had no row yet), orders already in the ledger are updated, the others inserted. The same statement
// records when the sent orders went out (the module's table), so the time commits or
// rolls back with the ledger rows.
const QString updateElseInsertOrders = QStringLiteral(
    "WITH I AS (SELECT NEXTVAL('VALTO_VEN.SQ_PEDIDO_INTEGRACAO') AS ID_PEDIDO_INTEGRACAO, R.*\n"
    "             FROM JSON_TO_RECORDSET(CAST(:PEDIDOS AS json))\n"
    "                  AS R(sequencial_pedido bigint, situacao_pedido text, situacao_integracao text)),\n"
    "     U AS (UPDATE VALTO_VEN.PEDIDO_INTEGRACAO P\n"
    "              SET SITUACAO_PEDIDO = I.SITUACAO_PEDIDO, SITUACAO_INTEGRACAO = I.SITUACAO_INTEGRACAO,\n"
    "                  NOME_ARQUIVO = :NOME_ARQUIVO\n"
    "             FROM I WHERE P.SEQUENCIAL_PEDIDO = I.SEQUENCIAL_PEDIDO\n"
    "        RETURNING P.SEQUENCIAL_PEDIDO),\n"
    "     E AS (INSERT INTO VALTO_MAT.INTEGRACAO_PEDIDO_ENVIO (SEQUENCIAL_PEDIDO, ENVIADO_EM)\n"
    "           SELECT DISTINCT I.SEQUENCIAL_PEDIDO, (SELECT VALTO.SYSDATE())\n"
    "             FROM I WHERE I.SITUACAO_INTEGRACAO = 'E'\n"
    "           ON CONFLICT (SEQUENCIAL_PEDIDO) DO UPDATE SET ENVIADO_EM = EXCLUDED.ENVIADO_EM)\n"
    "INSERT INTO VALTO_VEN.PEDIDO_INTEGRACAO (ID_PEDIDO_INTEGRACAO, SEQUENCIAL_PEDIDO, SITUACAO_PEDIDO,\n"
    "                                        SITUACAO_INTEGRACAO, NOME_ARQUIVO)\n"
    "SELECT I.ID_PEDIDO_INTEGRACAO, I.SEQUENCIAL_PEDIDO, I.SITUACAO_PEDIDO, I.SITUACAO_INTEGRACAO, :NOME_ARQUIVO\n"
    "  FROM I WHERE I.SEQUENCIAL_PEDIDO NOT IN (SELECT SEQUENCIAL_PEDIDO FROM U)");

// Every part of the statement sees the table as it was at the start, so the insert relies on what
// U returns instead of looking again. With clients 10 and 20 in the file and a row only for 10, U
// updates and returns 10 and the insert adds 20. NOT IN works here because U returns only codes
// matched by equality, which are never null.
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

// Surrounding spaces are accepted, so " 123 " gives 123; empty text, "12A" or a number beyond 64
// bits throws. Rows are built before anything is sent, so one bad code keeps the whole file out of
// the ledger.
qint64 wholeNumber(const QString& text)
{
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("Código inválido para o controle de integração: ") + text.trimmed());
    return number;
}

// A text as a JSON string.
void appendJsonString(QByteArray& json, const QString& text)
{
    json += '"';
    // Going byte by byte works because in UTF-8 a quote, a backslash or a control byte never
    // occurs inside a longer character.
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            json += "\\u00";
            json += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
        } else {
            json += c;
        }
    }
    json += '"';
}

// Rows of a file as the statements read them: one JSON array, whatever its length, written as text
// directly (a JSON document of many thousand objects costs more than the statement).
class JsonRows {
public:
    // The first row opens the array and later ones add a comma, so calls must go beginRow, add,
    // endRow. Keys are written unescaped and have to be plain names.
    void beginRow(const char* key, qint64 number)
    {
        m_json += m_json.isEmpty() ? "[{\"" : ",{\"";
        m_json += key;
        m_json += "\":";
        m_json += QByteArray::number(number);
    }
    void add(const char* key, const QString& text)
    {
        m_json += ",\"";
        m_json += key;
        m_json += "\":";
        appendJsonString(m_json, text);
    }
    void endRow() { m_json += '}'; }
    bool isEmpty() const { return m_json.isEmpty(); }
    // The closing bracket goes on a copy, leaving the array open for more rows. With no rows the
    // text would be a lone "]", which is not JSON, so callers test isEmpty first.
    QString text() const { return QString::fromUtf8(m_json + ']'); }

private:
    QByteArray m_json;
};

QVariantMap statementValues(const QString& rowsName, const JsonRows& rows, const QString& file)
{
    return {{rowsName, rows.text()}, {QStringLiteral("NOME_ARQUIVO"), file}};
}

void recordAll(Database& db, const QString& sql, const QString& rowsName, const JsonRows& rows, const QString& file)
{
    if (rows.isEmpty())
        return;
    Database::Transaction transaction(db);
    db.run(sql, statementValues(rowsName, rows, file));
    transaction.commit();
}

JsonRows orderRows(const QList<LedgerOrder>& orders)
{
    JsonRows rows;
    for (const LedgerOrder& order : orders) {
        // The keys must match, in lower case, the column names listed after AS R in the statement;
        // JSON_TO_RECORDSET fills a column whose key is absent with null and raises no error.
        rows.beginRow("sequencial_pedido", wholeNumber(order.numeroPedido));
        rows.add("situacao_pedido", order.situacaoPedido);
        rows.add("situacao_integracao", order.situacaoIntegracao);
        rows.endRow();
    }
    return rows;
}

} // namespace

LedgerOrder entry(const TPedidoRoteirizador& order)
{
    return {order.FNumeroPedido, order.FSituacaoPedido, order.FSituacaoIntegracao};
}

// Here the order number comes from FDocumento, not FNumeroPedido; it too must be a whole number
// for orderRows to accept it.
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
    recordAll(db, updateElseInsertOrders, QStringLiteral("PEDIDOS"), orderRows(orders), fileName);
}

// Nothing is committed here: the caller needs an open transaction and must commit it for the rows
// to stay. An empty list sends nothing.
void sendPedidosAhead(Database& db, const QList<LedgerOrder>& orders, const QString& fileName)
{
    const JsonRows rows = orderRows(orders);
    if (!rows.isEmpty())
        db.sendWriteAhead(updateElseInsertOrders, statementValues(QStringLiteral("PEDIDOS"), rows, fileName));
}

void gravaClientes(Database& db, const QList<TClienteRastreador>& clients, const QString& fileName)
{
    JsonRows rows;
    for (const TClienteRastreador& client : clients) {
        // FCNPJ is stored as the client code, so it must hold digits only; punctuation would make
        // wholeNumber throw.
        rows.beginRow("codigo_cliente", wholeNumber(client.FCNPJ));
        rows.add("situacao_integracao", client.FSituacaoIntegracao);
        rows.endRow();
    }
    recordAll(db, updateElseInsertClients, QStringLiteral("CLIENTES"), rows, fileName);
}

namespace {

// One matching condition is enough to return an order, and a null FECHADO counts as not closed. IS
// DISTINCT FROM also compares nulls: if the company has no parameter row, an order with any
// SITUACAO is returned, where <> would skip it. Numbers not found in PEDIDO are not returned.
const QString noLongerPending = QStringLiteral(
    "SELECT P.SEQUENCIAL_PEDIDO FROM VALTO_VEN.PEDIDO P\n"
    "  LEFT JOIN VALTO_VEN.PARAMETROS PA ON PA.CODIGO_EMPRESA = P.CODIGO_EMPRESA\n"
    " WHERE P.SEQUENCIAL_PEDIDO IN (SELECT CAST(JSON_ARRAY_ELEMENTS_TEXT(CAST(:PEDIDOS AS json)) AS bigint))\n"
    "   AND (EXISTS (SELECT 1 FROM VALTO_VEN.PEDIDO_INTEGRACAO X\n"
    "                 WHERE X.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO)\n"
    "        OR COALESCE(P.FECHADO, 0) <> 1 OR P.SITUACAO IN ('C', 'R')\n"
    "        OR P.SITUACAO IS DISTINCT FROM PA.ROTEIRIZAR_PEDIDOS\n"
    "        OR COALESCE(P.SITUACAO_SINTEGRA, ' ') = 'B')");

QVariantMap orderNumbers(const QList<qint64>& orders)
{
    return {{QStringLiteral("PEDIDOS"), jsonNumbers(orders)}};
}

} // namespace

QSet<qint64> pedidosNaoPendentes(Database& db, const QList<qint64>& orders)
{
    Rows rows = db.run(noLongerPending, orderNumbers(orders));
    QSet<qint64> gone;
    while (rows.next())
        gone.insert(rows.value(0).toLongLong());
    return gone;
}

// Sends the same statement and values that pedidosNaoPendentes runs, without reading an answer;
// both should keep using noLongerPending and orderNumbers so they stay identical.
void sendPedidosNaoPendentesAhead(Database& db, const QList<qint64>& orders)
{
    db.sendAhead(noLongerPending, orderNumbers(orders));
}

// No value means the client has no ledger row; a row whose status is null gives an empty string
// instead, so the two cases stay apart.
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
