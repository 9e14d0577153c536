/*
 * Builds the SQL text behind the planners' export files; nothing is executed here, each function
 * returns a statement for its caller to bind and run. The statements pick their rows through key
 * lists in VALTO.CLAUSULA_IN, so those must be filled in the same database session before a
 * statement runs. Shared fragments for weights, units and number format are pasted in by
 * placeholder and refer to fixed table aliases: P for orders, IP for items, PR for products. A
 * query that uses a fragment has to keep those aliases.
 */
#include "dispatch/core/dispatch_queries.h"

#include "routing_screen/core/order_queries.h"

namespace routing::dispatch_queries {

namespace {

// Goes into a WHERE clause and needs the order table under the alias P. With key list 1 empty it
// matches nothing, so the files' queries return no rows rather than every order.
const char* const markedOrders = "P.SEQUENCIAL_PEDIDO IN (SELECT CAST(K.NUMERO AS bigint) FROM VALTO.CLAUSULA_IN K "
                                 "WHERE K.CHAVE = 1)";

// Text of a number with the given decimals, "." as separator and no leading zero, as the files want.
QString decimals(const QString& expression, int places)
{
    // FM drops the padding, and the zeros after the point force the decimals while the nines
    // before it print no leading zero: with two places 1234.5 gives 1234.50 and 0.5 gives .50. A
    // null stays null.
    return QStringLiteral("TO_CHAR(%1, 'FM9999999999999.%2')").arg(expression, QString(places, QLatin1Char('0')));
}

// Both callers sort by DESCRICAO, which is the alias of the text cut to 30 characters, so the
// alias must stay. The constant 'A' holds because both callers keep only products with SITUACAO =
// 0.
QString productColumns()
{
    return QStringLiteral("PR.CODIGO_PRODUTO, CAST(PR.SEQUENCIAL_LINHA AS varchar) AS SEQUENCIAL_LINHA,\n"
                          "       SUBSTR(PR.DESCRICAO, 1, 30) AS DESCRICAO, %1 AS QUANTIDADE_CAIXA,\n"
                          "       %2 AS PESO_BRUTO, %3 AS PESO_LIQUIDO, 'A' AS SITUACAO")
        .arg(decimals(QStringLiteral("PR.QUANTIDADE_CAIXA"), 2),
             decimals(QStringLiteral("PR.PESO_BRUTO"), 2),
             decimals(QStringLiteral("PR.PESO_LIQUIDO"), 2));
}

// Per item IP of product PR.
const char* const itemWeight = R"(CASE
        WHEN IP.EXPEDIDO = 1 AND COALESCE(IP.MODO_EMBARQUE, ' ') <> 'B'
            THEN COALESCE(NULLIF(IP.QUANTIDADE_PESO, 0), IP.QUANTIDADE)
        WHEN PR.TIPO_UNIDADE_MEDIDA = 'U' THEN IP.QUANTIDADE * COALESCE(IP.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO, 0)
        ELSE IP.QUANTIDADE
    END)";

// An item not sold by unit has its quantity divided by the average weight, and never counts as
// less than one: 24 at an average of 10 gives 2.4, while 4 gives 1. When both weights are null the
// comparison is not true, so the item also counts as 1. A shipped quantity of zero or null falls
// back to the ordered one.
const char* const itemUnits = R"(CASE
        WHEN IP.EXPEDIDO = 1 AND COALESCE(IP.MODO_EMBARQUE, ' ') <> 'B'
            THEN COALESCE(NULLIF(IP.QUANTIDADE_EXPEDIDO, 0), IP.QUANTIDADE)
        WHEN PR.TIPO_UNIDADE_MEDIDA = 'U' THEN COALESCE(IP.QUANTIDADE, 1)
        WHEN IP.QUANTIDADE / COALESCE(IP.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO) >= 1
            THEN IP.QUANTIDADE / COALESCE(IP.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO)
        ELSE 1
    END)";

// The order's units for Roadnet: shipped items count what was shipped, whatever the way of loading.
const char* const orderUnits = R"(CASE
        WHEN IP.EXPEDIDO = 1 THEN COALESCE(NULLIF(IP.QUANTIDADE_EXPEDIDO, 0), IP.QUANTIDADE)
        WHEN PR.TIPO_UNIDADE_MEDIDA = 'U' THEN COALESCE(IP.QUANTIDADE, 1)
        ELSE GREATEST(IP.QUANTIDADE / COALESCE(IP.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO), 1)
    END)";

// Other products, and those with a null classification, give 0 instead of null, so the expression
// works both for one item and inside a SUM.
QString ccoWeight()
{
    return QStringLiteral("CASE WHEN PR.TIPO_CLASSIFICACAO = 'CCO' THEN %1 ELSE 0 END").arg(QLatin1String(itemWeight));
}

} // namespace

// DISTINCT folds a client's several orders into one row per address, and therefore RAZAO_SOCIAL
// and ENDERECO must be among the selected columns to be sorted on. The state compared with 'EX' is
// the delivery place's when the order has one, else the client's. A missing state becomes a blank,
// because a null would fail the comparison and drop the client.
QString remessaCliente()
{
    return QStringLiteral(
               "SELECT DISTINCT %1\n"
               "  FROM VALTO_VEN.PEDIDO P\n"
               "  JOIN VALTO_FIN.CLIENTE C ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)\n"
               "  LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L ON L.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA\n"
               "  LEFT JOIN VALTO_FIN.TIPO_CADASTRO TC ON TC.CODIGO_TIPO_CADASTRO = C.CODIGO_TIPO_CADASTRO\n"
               " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
               "   AND %2\n"
               "   AND COALESCE(NULLIF(CASE WHEN COALESCE(P.SEQUENCIAL_LOCAL_ENTREGA, 0) <> 0 THEN L.UF ELSE C.UF "
               "END,\n"
               "                       ''), ' ') <> 'EX'\n"
               " ORDER BY RAZAO_SOCIAL, ENDERECO")
        .arg(queries::clientFileColumns(QStringLiteral("COALESCE(P.SEQUENCIAL_LOCAL_ENTREGA, 0) <> 0"), false),
             QLatin1String(markedOrders));
}

// A product comes out once per order and distinct set of quantities and price, so it can repeat
// across orders.
QString remessaProduto()
{
    return QStringLiteral(
               "SELECT DISTINCT P.SEQUENCIAL_PEDIDO, IP.QUANTIDADE, IP.QUANTIDADE_EXPEDIDO, IP.QUANTIDADE_PESO,\n"
               "       IP.VALOR_UNITARIO, %1\n"
               "  FROM VALTO_VEN.PEDIDO P\n"
               "  JOIN VALTO_VEN.ITEM_PEDIDO IP ON IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO\n"
               "  JOIN VALTO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = IP.SEQUENCIAL_PRODUTO\n"
               " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
               "   AND %2\n"
               "   AND PR.SITUACAO = 0\n"
               " ORDER BY P.SEQUENCIAL_PEDIDO, DESCRICAO")
        .arg(productColumns(), QLatin1String(markedOrders));
}

// A product needs both its family in list 3 and its group in list 4; if either list is empty,
// nothing comes out.
QString cargaInicialProduto()
{
    return QStringLiteral("SELECT %1\n"
                          "  FROM VALTO_VEN.PRODUTO PR\n"
                          "  JOIN VALTO_MAT.MATERIAL M ON M.CODIGO_MATERIAL = PR.CODIGO_MATERIAL\n"
                          " WHERE PR.SITUACAO = 0\n"
                          "   AND M.CODIGO_FAMILIA IN (SELECT K.NUMERO FROM VALTO.CLAUSULA_IN K WHERE K.CHAVE = 3)\n"
                          "   AND M.CODIGO_GRUPO IN (SELECT K.NUMERO FROM VALTO.CLAUSULA_IN K WHERE K.CHAVE = 4)\n"
                          " ORDER BY DESCRICAO")
        .arg(productColumns());
}

// The lateral subquery sums the items to one row per order. A SUM without GROUP BY would give a
// row even for no items; the HAVING removes it, and the join then drops the order. Units are not
// rounded here: 2.4 goes out as 2.40.
QString remessaPedido()
{
    // All nine texts go in through one arg call, which matches them by number, not by position; a
    // new column must keep numbers and arguments in step.
    return QStringLiteral(
               "SELECT P.SEQUENCIAL_PEDIDO, P.NUMERO_PEDIDO,\n"
               "       COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE) AS CODIGO_CLIENTE,\n"
               "       'O' AS TIPO_ENTREGA,\n"
               "       CAST(EXTRACT(YEAR FROM COALESCE(P.DATA_ENTREGA, P.DATA_EMISSAO)) AS varchar) AS ANO,\n"
               "       CAST(EXTRACT(MONTH FROM COALESCE(P.DATA_ENTREGA, P.DATA_EMISSAO)) AS varchar) AS MES,\n"
               "       CAST(EXTRACT(DAY FROM COALESCE(P.DATA_ENTREGA, P.DATA_EMISSAO)) AS varchar) AS DIA,\n"
               "       P.CODIGO_REPRESENTANTE, TRANSLATE(R.NOME, 'ÇÃÕ', 'CAO') AS NOME_REPRESENTANTE,\n"
               "       %1 AS VALOR_TOTAL, %2 AS TOTAL_QTDE, %3 AS TOTAL_PESO, %9 AS PESO_CCO\n"
               "  FROM VALTO_VEN.PEDIDO P\n"
               "  LEFT JOIN VALTO_FIN.REPRESENTANTE R ON R.CODIGO_REPRESENTANTE = P.CODIGO_REPRESENTANTE\n"
               "  JOIN LATERAL (SELECT SUM(%4) AS VALOR, SUM(%5) AS UNIDADES, SUM(%6) AS PESO, SUM(%7) AS PESO_CCO\n"
               "                  FROM VALTO_VEN.ITEM_PEDIDO IP\n"
               "                  JOIN VALTO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = IP.SEQUENCIAL_PRODUTO\n"
               "                 WHERE IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO\n"
               "                HAVING COUNT(*) > 0) I ON TRUE\n"
               " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
               "   AND %8\n"
               " ORDER BY COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE), P.NUMERO_PEDIDO, P.SEQUENCIAL_PEDIDO")
        .arg(decimals(QStringLiteral("I.VALOR"), 2),
             decimals(QStringLiteral("I.UNIDADES"), 2),
             decimals(QStringLiteral("I.PESO"), 3),
             queries::itemValue(),
             QLatin1String(orderUnits),
             QLatin1String(itemWeight),
             ccoWeight(),
             QLatin1String(markedOrders),
             decimals(QStringLiteral("I.PESO_CCO"), 3));
}

// Units are rounded per item, so 2.4 goes out as 2.00. Rows follow SEQUENCIAL_PEDIDO, not
// remessaPedido's client order, so the two results have to be matched by that key.
QString remessaItensPedido()
{
    return QStringLiteral("SELECT IP.SEQUENCIAL_PEDIDO, PR.CODIGO_PRODUTO, %1 AS PESO_BRUTO, '0' AS VOLUME,\n"
                          "       %2 AS QUANTIDADE_CAIXA, %3 AS PESO_CCO\n"
                          "  FROM VALTO_VEN.PEDIDO P\n"
                          "  JOIN VALTO_VEN.ITEM_PEDIDO IP ON IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO\n"
                          "  JOIN VALTO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = IP.SEQUENCIAL_PRODUTO\n"
                          " WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
                          "   AND %4\n"
                          " ORDER BY IP.SEQUENCIAL_PEDIDO, PR.CODIGO_PRODUTO, IP.SEQUENCIAL_ITEM_PEDIDO")
        .arg(decimals(QLatin1String(itemWeight), 3),
             decimals(QStringLiteral("ROUND(%1)").arg(QLatin1String(itemUnits)), 2),
             decimals(ccoWeight(), 3),
             QLatin1String(markedOrders));
}

// Removing the point leaves capacities in hundredths: 1500.5 becomes 1500.50 and then 150050.
QString remessaVeiculo()
{
    return QStringLiteral("SELECT REPLACE(E.NUMERO_PLACA, ' ', '') AS NUMERO_PLACA,\n"
                          "       CAST(E.CODIGO_EQUIPAMENTO AS varchar) AS CODIGO,\n"
                          "       CASE WHEN E.ATIVO_INATIVO = 'A' THEN '000' ELSE '001' END AS SITUACAO,\n"
                          "       REPLACE(%1, '.', '') AS CAPACIDADE_CARGA,\n"
                          "       REPLACE(%2, '.', '') AS CAPACIDADE_M3\n"
                          "  FROM VALTO_FRO.EQUIPAMENTO E\n"
                          " WHERE E.ATIVO_INATIVO = 'A'\n"
                          "   AND E.CODIGO_EQUIPAMENTO IN (SELECT CAST(K.NUMERO AS bigint) FROM VALTO.CLAUSULA_IN K\n"
                          "                                 WHERE K.CHAVE = 2)\n"
                          " ORDER BY NUMERO_PLACA")
        .arg(decimals(QStringLiteral("E.CAPACIDADE_CARGA"), 2), decimals(QStringLiteral("E.CAPACIDADE_M3"), 2));
}

} // namespace routing::dispatch_queries
