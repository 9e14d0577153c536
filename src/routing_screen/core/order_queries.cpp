/*
 * Builds the SQL text of the routing screen's lists and of the client file columns. The fragments
 * refer to fixed table aliases (P the order, C its client, L the delivery place, IP an item, PR
 * its product), so a fragment works only in a statement that joins those aliases. The three order
 * lists come from one column table filtered per list, and orderList() adds the joins and
 * conditions that match the chosen columns. Only column names and SQL expressions are spliced into
 * the text; company, dates and other values stay named parameters that the caller must bind.
 */
#include "routing_screen/core/order_queries.h"

#include <QStringList>

namespace routing::queries {

namespace {

// Per item of VALTO_VEN.ITEM_PEDIDO IP with its product PR.
const char* const itemQuantity = R"(CASE
            WHEN IP.EXPEDIDO = 1 THEN COALESCE(NULLIF(IP.QUANTIDADE_EXPEDIDO, 0), IP.QUANTIDADE)
            WHEN PR.TIPO_UNIDADE_MEDIDA = 'U' THEN COALESCE(IP.QUANTIDADE, 1)
            ELSE CASE WHEN IP.QUANTIDADE / COALESCE(IP.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO, 0) < 1 THEN 1
                      ELSE IP.QUANTIDADE / COALESCE(IP.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO, 0) END
        END)";

// The weight of an item. A shipped item (EXPEDIDO = 1) uses QUANTIDADE_PESO, or QUANTIDADE when
// that is null or 0. With MODO_EMBARQUE 'B' it falls through to the branches for unshipped items.
// There a unit product ('U') multiplies its count by the stock's average weight, else by the
// product's net weight: 10 units of 2.5 weigh 25. Any other product's quantity is taken as its
// weight.
const char* const itemWeight = R"(CASE
            WHEN IP.EXPEDIDO = 1 AND COALESCE(IP.MODO_EMBARQUE, ' ') <> 'B'
                THEN COALESCE(NULLIF(IP.QUANTIDADE_PESO, 0), IP.QUANTIDADE)
            WHEN PR.TIPO_UNIDADE_MEDIDA = 'U' THEN IP.QUANTIDADE * COALESCE(IP.PESO_MEDIO_ESTOQUE, PR.PESO_LIQUIDO, 0)
            ELSE COALESCE(IP.QUANTIDADE, 0)
        END)";

// One output column of the order lists. The flags are given by position, in the order pending,
// inconsistent, sent. A name may occur twice with different expressions, as SITUACAO_SINTEGRA
// does, as long as no list takes both entries.
struct Column {
    QString expression;
    QString name;
    bool pending = true;      // in the pending list
    bool inconsistent = true; // in the inconsistent list
    bool sent = true;         // in the sent list
};

// The entries' order is the order of the columns in the SELECT. An expression may use only aliases
// that orderList() joins for the lists it is flagged for: TC and CP exist in the pending list
// alone, PI in the sent list alone, so widening a flag also means widening the join.
QList<Column> orderColumns()
{
    // TELEFONE and FAX share this expression, so both columns hold the same number.
    const QString phone =
        QStringLiteral("SUBSTR(VALTO.SO_NUMERO(VALTO_VEN.PKG_ENTIDADE_TELEFONE_ENTIDADE(C.ID_ENTIDADE, NULL)), 1, 20)");
    // ENDERECO joins street and number: 'Rua A' and '10' give 'Rua A, 10', a missing number gives
    // 'Rua A', and with both missing the outer NULLIF turns the empty text into NULL. NUMERO,
    // BAIRRO, CIDADE, UF and ESTADO instead get a filler ('0' or a blank) when they are missing.
    return {
        {QStringLiteral("0"), QStringLiteral("SELECIONADO")},
        {QStringLiteral("P.SEQUENCIAL_PEDIDO"), QStringLiteral("SEQUENCIAL_PEDIDO")},
        {QStringLiteral("CASE WHEN P.SITUACAO = 'C' THEN 'S' END"), QStringLiteral("PEDIDO_INATIVO")},
        {QStringLiteral("P.SITUACAO"), QStringLiteral("SITUACAO")},
        {QStringLiteral("P.SITUACAO_SINTEGRA"), QStringLiteral("SITUACAO_SINTEGRA"), true, false, false},
        {QStringLiteral("CAST('Bloqueado na SEFAZ' AS varchar(30))"),
         QStringLiteral("SITUACAO_SINTEGRA"),
         false,
         true,
         false},
        {QStringLiteral("P.DATA_EMISSAO"), QStringLiteral("DATA_EMISSAO")},
        {QStringLiteral("P.DATA_ENTREGA"), QStringLiteral("DATA_ENTREGA")},
        {QStringLiteral("PI.NOME_ARQUIVO"), QStringLiteral("NOME_ARQUIVO"), false, false, true},
        {QStringLiteral("SUBSTR(COALESCE(P.OBSERVACAO, C.NOME_FANTASIA), 1, 20)"), QStringLiteral("OBSERVACAO_PEDIDO")},
        {QStringLiteral("COALESCE(P.HORA_FINAL - P.HORA_INICIAL, 20)"), QStringLiteral("TEMPO_SERVICO")},
        {QStringLiteral("I.TOTAL_QTDE"), QStringLiteral("TOTAL_QTDE")},
        {QStringLiteral("I.TOTAL_PESO"), QStringLiteral("TOTAL_PESO")},
        {QStringLiteral("I.VALOR_TOTAL"), QStringLiteral("VALOR_TOTAL")},
        {QStringLiteral("C.CODIGO_CLIENTE"), QStringLiteral("CODIGO_CLIENTE")},
        {QStringLiteral("C.RAZAO_SOCIAL"), QStringLiteral("RAZAO_SOCIAL")},
        {QStringLiteral("NULLIF(COALESCE(%1, '') || COALESCE(', ' || %2, ''), '')")
             .arg(placeOrClient(QStringLiteral("ENDERECO")), placeOrClient(QStringLiteral("NUMERO"))),
         QStringLiteral("ENDERECO")},
        {QStringLiteral("COALESCE(%1, '0')").arg(placeOrClient(QStringLiteral("NUMERO"))),
         QStringLiteral("NUMERO"),
         true,
         true,
         false},
        {QStringLiteral("COALESCE(%1, ' ')").arg(placeOrClient(QStringLiteral("BAIRRO"))), QStringLiteral("BAIRRO")},
        {QStringLiteral("COALESCE(%1, ' ')").arg(placeOrClient(QStringLiteral("CIDADE"))), QStringLiteral("CIDADE")},
        {QStringLiteral("COALESCE(%1, ' ')").arg(placeOrClient(QStringLiteral("UF"))), QStringLiteral("UF")},
        {QStringLiteral(
             "COALESCE(CASE WHEN COALESCE(P.SEQUENCIAL_LOCAL_ENTREGA, 0) <> 0 THEN EL.NOME ELSE EC.NOME END, ' ')"),
         QStringLiteral("ESTADO")},
        {QStringLiteral("SUBSTR(VALTO.SO_NUMERO(%1), 1, 10)").arg(placeOrClient(QStringLiteral("CEP"))),
         QStringLiteral("CEP")},
        {phone, QStringLiteral("TELEFONE")},
        {phone, QStringLiteral("FAX")},
        {QStringLiteral("CAST('A' AS varchar(1))"), QStringLiteral("ID_ENTRADA")},
        {QStringLiteral("C.SEQUENCIAL_REGIAO_VENDA"), QStringLiteral("SEQUENCIAL_REGIAO_VENDA")},
        {QStringLiteral("RV.NOME"), QStringLiteral("NOME")},
        {QStringLiteral("C.NOME_FANTASIA"), QStringLiteral("NOME_FANTAZIA")},
        {QStringLiteral("P.SEQUENCIAL_ROMANEIO"), QStringLiteral("SEQUENCIAL_ROMANEIO"), true, true, false},
        {QStringLiteral("R.NOME_FANTASIA"), QStringLiteral("REPRESENTANTE")},
        {QStringLiteral("C.CGC"), QStringLiteral("CGC"), true, false, false},
        {QStringLiteral("P.CODIGO_EMPRESA"), QStringLiteral("CODIGO_EMPRESA"), true, false, false},
        {QStringLiteral("C.TIPO_PESSOA"), QStringLiteral("TIPO_PESSOA"), true, false, false},
        {QStringLiteral("COALESCE(CP.CONSULTA_SIT_CLIENTE_SEFAZ, 0)"),
         QStringLiteral("CONSULTA_SEFAZ"),
         true,
         false,
         false},
        {QStringLiteral("TC.DESCRICAO_TIPO_CLIENTE"), QStringLiteral("DESCRICAO_TIPO_CLIENTE"), true, false, false},
        {QStringLiteral("C.INSCRICAO_ESTADUAL"), QStringLiteral("INSCRICAO_ESTADUAL"), true, false, false},
        {QStringLiteral("C.E_MAIL"), QStringLiteral("E_MAIL"), true, false, false},
        {QStringLiteral("C.CONTATO"), QStringLiteral("CONTATO"), true, false, false},
        {QStringLiteral("C.ID_INTEGRACAO_RAVEX"), QStringLiteral("ID_INTEGRACAO_RAVEX"), true, false, false},
        {QStringLiteral("P.CODIGO_REPRESENTANTE"), QStringLiteral("CODIGO_REPRESENTANTE"), true, false, false},
    };
}

bool belongsTo(const Column& column, OrderList list)
{
    // Without a default label, a compiler that checks enum switches can point out a list added
    // later; the return after the switch covers only values outside the enum.
    switch (list) {
    case OrderList::Pending:
        return column.pending;
    case OrderList::Inconsistent:
        return column.inconsistent;
    case OrderList::Sent:
        return column.sent;
    }
    return false;
}

QString selectList(OrderList list)
{
    QStringList columns;
    for (const Column& column : orderColumns()) {
        if (belongsTo(column, list))
            columns << column.expression + QStringLiteral(" AS ") + column.name;
    }
    return columns.join(QStringLiteral(",\n       "));
}

// An aggregate without GROUP BY yields exactly one row, so the join neither drops nor repeats an
// order. Values are rounded per item before they are summed: two items of 0.124 give 0.24, where
// rounding the sum 0.248 would give 0.25.
QString itemTotals()
{
    return QStringLiteral("JOIN LATERAL (SELECT SUM(%1) AS TOTAL_QTDE, SUM(%2) AS TOTAL_PESO, SUM(%3) AS VALOR_TOTAL\n"
                          "               FROM VALTO_VEN.ITEM_PEDIDO IP\n"
                          "               JOIN VALTO_VEN.PRODUTO PR ON PR.SEQUENCIAL_PRODUTO = IP.SEQUENCIAL_PRODUTO\n"
                          "              WHERE IP.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO) I ON TRUE\n")
        .arg(QLatin1String(itemQuantity), QLatin1String(itemWeight), QStringLiteral("ROUND(%1, 2)").arg(itemValue()));
}

} // namespace

// A unit product whose weight unit (or, without one, its measuring unit) is 'KG' is priced by
// weight: unshipped, 10 units of 2.5 net at a price of 4 are worth 100, while other unit products
// come to 10 * 4 = 40. Shipped items prefer the shipped weight or count and fall back to the
// ordered quantity when it is null or 0. Unlike itemWeight, this uses the product's net weight and
// not the stock's average. The outer COALESCE turns a missing factor into 0.
QString itemValue()
{
    return QStringLiteral(R"(COALESCE(CASE
            WHEN IP.EXPEDIDO = 1 THEN CASE
                WHEN PR.TIPO_UNIDADE_MEDIDA = 'U' AND COALESCE(PR.CODIGO_UNIDADE_PESO, PR.CODIGO_UNIDADE_MEDIDA) = 'KG'
                    THEN COALESCE(NULLIF(IP.QUANTIDADE_PESO, 0), IP.QUANTIDADE * PR.PESO_LIQUIDO) * IP.VALOR_UNITARIO
                WHEN PR.TIPO_UNIDADE_MEDIDA = 'U'
                    THEN COALESCE(NULLIF(IP.QUANTIDADE_EXPEDIDO, 0), IP.QUANTIDADE) * IP.VALOR_UNITARIO
                ELSE COALESCE(NULLIF(IP.QUANTIDADE_PESO, 0), IP.QUANTIDADE) * IP.VALOR_UNITARIO END
            ELSE CASE
                WHEN PR.TIPO_UNIDADE_MEDIDA = 'U' AND COALESCE(PR.CODIGO_UNIDADE_PESO, PR.CODIGO_UNIDADE_MEDIDA) = 'KG'
                    THEN IP.QUANTIDADE * PR.PESO_LIQUIDO * IP.VALOR_UNITARIO
                ELSE IP.QUANTIDADE * IP.VALOR_UNITARIO END
        END, 0))");
}

// The choice between L and C is made per order, not per column: when the order names a place whose
// column is empty, the result is NULL and not the client's value. A place key of 0 counts as no
// place, like NULL.
QString placeOrClient(const QString& column)
{
    return QStringLiteral("NULLIF(CASE WHEN COALESCE(P.SEQUENCIAL_LOCAL_ENTREGA, 0) <> 0 THEN L.%1 ELSE C.%1 END, '')")
        .arg(column);
}

// The comparison is exact, so a padded or lower-case letter matches nothing; callers trim the
// value first. The returned name is spliced into the statement as it stands.
QString dateColumnForKind(const QString& kind)
{
    if (kind == QLatin1String("F"))
        return QStringLiteral("DATA_FATURAMENTO");
    if (kind == QLatin1String("E"))
        return QStringLiteral("DATA_EMISSAO");
    if (kind == QLatin1String("T"))
        return QStringLiteral("DATA_ENTREGA");
    return {};
}

// The text is appended in clause order, and a join may refer only to aliases before it: C has to
// precede EC, TC and RV, and L has to precede EL. A column added to orderColumns() may need its
// join here.
QString orderList(OrderList list, const QString& dateColumn)
{
    const bool pending = list == OrderList::Pending;
    QString sql = QStringLiteral("SELECT ") + selectList(list) + QStringLiteral("\n  FROM VALTO_VEN.PEDIDO P\n");
    // An order with several 'E' rows in PEDIDO_INTEGRACAO appears once for each of them in the
    // sent list. The other two lists need PA for the situation that the company routes.
    if (list == OrderList::Sent)
        sql += QStringLiteral("  JOIN VALTO_VEN.PEDIDO_INTEGRACAO PI ON PI.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO\n"
                              "                                   AND PI.SITUACAO_INTEGRACAO = 'E'\n");
    else
        sql += QStringLiteral("  JOIN VALTO_VEN.PARAMETROS PA ON PA.CODIGO_EMPRESA = P.CODIGO_EMPRESA\n");
    // Each order's client is looked up by its key: a period's orders are a small share of the clients,
    // and hashing the whole client table (which the planner prefers) costs a new session more than the
    // lookups. OFFSET 0 keeps the planner from turning the lookup back into a join.
    sql += QStringLiteral(
        "  JOIN LATERAL (SELECT * FROM VALTO_FIN.CLIENTE C\n"
        "                 WHERE C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)\n"
        "                OFFSET 0) C ON TRUE\n"
        "  JOIN VALTO_MAT.ESTADO EC ON EC.UF = C.UF\n"
        "  JOIN VALTO_FIN.REPRESENTANTE R ON R.CODIGO_REPRESENTANTE = P.CODIGO_REPRESENTANTE\n");
    // Only the pending columns read TC and CP. As inner joins they also limit that list to orders
    // whose client type and order category exist.
    if (pending)
        sql += QStringLiteral(
            "  JOIN VALTO_FIN.TIPO_CLIENTE TC ON TC.SEQUENCIAL_TIPO_CLIENTE = C.SEQUENCIAL_TIPO_CLIENTE\n"
            "  JOIN VALTO_VEN.CATEGORIA_PEDIDO CP ON CP.CODIGO_CATEGORIA_PEDIDO = P.CODIGO_CATEGORIA_PEDIDO\n");
    // Place, its state and the sales region are optional, so these are left joins and an order
    // without them keeps its row.
    sql += QStringLiteral(
               "  LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L ON L.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA\n"
               "  LEFT JOIN VALTO_MAT.ESTADO EL ON EL.UF = L.UF\n"
               "  LEFT JOIN VALTO_FIN.REGIAO_VENDA RV ON RV.SEQUENCIAL_REGIAO_VENDA = C.SEQUENCIAL_REGIAO_VENDA\n") +
           itemTotals();
    sql += QStringLiteral(" WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n");
    // No date column means no rows, but the statement stays valid and still describes its columns,
    // and the two date parameters then do not occur in it. BETWEEN includes both ends: with
    // midnight values, 1 to 3 May reaches up to 3 May 00:00.
    if (dateColumn.isEmpty())
        sql += QStringLiteral("   AND FALSE\n");
    else
        sql += QStringLiteral("   AND P.%1 BETWEEN :DATA_INICIAL AND :DATA_FINAL\n").arg(dateColumn);
    if (list != OrderList::Sent) {
        // Pending and inconsistent share these conditions. A row in PEDIDO_INTEGRACAO, whatever
        // its situation, takes the order out of both lists. Situations 'C' and 'R' stay out even
        // when the company's parameter names one of them.
        sql += QStringLiteral("   AND P.FECHADO = 1\n"
                              "   AND P.SITUACAO = PA.ROTEIRIZAR_PEDIDOS\n"
                              "   AND NOT EXISTS (SELECT 1 FROM VALTO_VEN.PEDIDO_INTEGRACAO X\n"
                              "                    WHERE X.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO)\n"
                              "   AND P.SITUACAO NOT IN ('C', 'R')\n");
        // This condition splits the shared set in two without overlap: 'B' goes to the
        // inconsistent list and everything else to the pending one. The COALESCE matters because
        // NULL <> 'B' is not true and would drop orders without a SITUACAO_SINTEGRA from both.
        sql += pending ? QStringLiteral("   AND COALESCE(P.SITUACAO_SINTEGRA, ' ') <> 'B'\n")
                       : QStringLiteral("   AND P.SITUACAO_SINTEGRA = 'B'\n");
    }
    // At least one item without a ROTULO is required, so an order without items is not listed
    // either.
    sql += QStringLiteral("   AND EXISTS (SELECT 1 FROM VALTO_VEN.ITEM_PEDIDO X\n"
                          "                WHERE X.SEQUENCIAL_PEDIDO = P.SEQUENCIAL_PEDIDO AND X.ROTULO IS NULL)\n"
                          " ORDER BY P.SEQUENCIAL_PEDIDO");
    // The file name settles the order of rows that repeat one order.
    if (list == OrderList::Sent)
        sql += QStringLiteral(", PI.NOME_ARQUIVO");
    return sql;
}

QString parameters()
{
    return QStringLiteral("SELECT P.* FROM VALTO_VEN.PARAMETROS P WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA");
}

// TO_CHAR with '09' pads to two digits after a blank for the sign, so company 3 starts with ' 03 -
// '. Thanks to the zero, sorting by this text keeps one- and two-digit codes in numeric order.
QString companies()
{
    return QStringLiteral("SELECT E.*, TO_CHAR(E.CODIGO_EMPRESA, '09') || ' - ' || E.RAZAO_SOCIAL AS TEXTO_EMPRESA\n"
                          "  FROM VALTO_FIS.EMPRESA E\n"
                          " WHERE VALTO.PERMISSAO_EMPRESA(E.CODIGO_EMPRESA) = 1\n"
                          " ORDER BY TEXTO_EMPRESA");
}

// The row is a group with its family, so a family without an active group does not appear, and one
// with three active groups appears three times.
QString products()
{
    return QStringLiteral("SELECT G.CODIGO_GRUPO, G.DESCRICAO AS GRUPO, F.CODIGO_FAMILIA, F.DESCRICAO AS FAMILIA,\n"
                          "       0 AS SELECIONADO\n"
                          "  FROM VALTO_MAT.FAMILIA F, VALTO_MAT.GRUPO G\n"
                          " WHERE G.CODIGO_FAMILIA = F.CODIGO_FAMILIA\n"
                          "   AND G.ATIVO = 1\n"
                          " ORDER BY F.CODIGO_FAMILIA, G.CODIGO_GRUPO");
}

// Left joins keep a vehicle in the list when its model, owner or denomination is missing; those
// texts are then NULL.
QString vehicles()
{
    return QStringLiteral("SELECT E.CODIGO_EQUIPAMENTO AS CODIGO, E.NUMERO_PLACA, E.UF_PLACA, M.DESCRICAO AS MODELO,\n"
                          "       PR.DESCRICAO AS PROPRIETARIO, D.DESCRICAO AS DENOMINACAO, E.ID_INTEGRACAO_RAVEX,\n"
                          "       0 AS SELECIONADO\n"
                          "  FROM VALTO_FRO.EQUIPAMENTO E\n"
                          "  LEFT JOIN VALTO_FRO.MODELO M ON M.CODIGO_MODELO = E.CODIGO_MODELO\n"
                          "  LEFT JOIN VALTO_FRO.PROPRIETARIO PR ON PR.CODIGO_PROPRIETARIO = E.CODIGO_PROPRIETARIO\n"
                          "  LEFT JOIN VALTO_FRO.DENOMINACAO D ON D.CODIGO_DENOMINACAO = E.CODIGO_DENOMINACAO\n"
                          " WHERE E.CODIGO_EQUIPAMENTO IS NOT NULL\n"
                          "   AND E.ATIVO_INATIVO = 'A'\n"
                          " ORDER BY E.CODIGO_EQUIPAMENTO");
}

// usePlace is an SQL condition, not a value, and is repeated inside each address column. The
// statement around it must supply the aliases C, L and TC.
QString clientFileColumns(const QString& usePlace, bool initialLoad)
{
    // The two-argument arg() fills both markers in one pass, so a column passed as "%1" survives
    // in the result. The coordinate template relies on this and has LATITUDE or LONGITUDE filled
    // in later.
    const auto address = [&usePlace](const QString& column) {
        return QStringLiteral("NULLIF(CASE WHEN %1 THEN L.%2 ELSE C.%2 END, '')").arg(usePlace, column);
    };
    const QString street = QStringLiteral("COALESCE(%1, '')").arg(address(QStringLiteral("ENDERECO")));
    // The comma belongs to the number and is kept when the number is missing, so this text is
    // never NULL and the concatenation below cannot become NULL through it.
    const QString number = QStringLiteral("(',' || COALESCE(%1, ''))").arg(address(QStringLiteral("NUMERO")));
    // The initial load takes the client's own coordinates first, the dispatch those of the address used.
    const QString coordinate =
        initialLoad ? QStringLiteral("COALESCE(NULLIF(C.%1, ''), L.%1)") : address(QStringLiteral("%1"));
    // The address is held to 50 characters by shortening the street, not the number: a street of
    // 60 with ',123' keeps its first 46 characters plus those 4. SITUACAO is '0' for 'A' and '1'
    // for anything else, NULL included. The column names and their order are shared by both uses;
    // only the CEP's cut to 10 characters and the choice of coordinates differ for the initial
    // load.
    return QStringLiteral("C.CODIGO_CLIENTE,\n"
                          "       TRANSLATE(SUBSTR(C.RAZAO_SOCIAL, 1, 30), 'ÇÃÕ', 'CAO') AS RAZAO_SOCIAL,\n"
                          "       TRANSLATE(TRIM(CASE WHEN LENGTH(%1 || %2) > 50\n"
                          "                           THEN SUBSTR(%1, 1, 50 - LENGTH(%2)) || %2\n"
                          "                           ELSE %1 || %2 END), 'ÇÃÕ', 'CAO') AS ENDERECO,\n"
                          "       SUBSTR(%3, 1, 30) AS MUNICIPIO,\n"
                          "       SUBSTR(%4, 1, 30) AS BAIRRO,\n"
                          "       %5 AS ESTADO,\n"
                          "       %6 AS CEP,\n"
                          "       SUBSTR(CAST(TC.CODIGO_TIPO_CADASTRO AS varchar), 1, 5) AS CANAL,\n"
                          "       CASE WHEN C.SITUACAO = 'A' THEN '0' ELSE '1' END AS SITUACAO,\n"
                          "       SUBSTR(%7, 1, 10) AS LATITUDE,\n"
                          "       SUBSTR(%8, 1, 10) AS LONGITUDE,\n"
                          "       '0000' AS HORA_INICIAL,\n"
                          "       '0000' AS HORA_FINAL,\n"
                          "       SUBSTR(REPLACE(REPLACE(REPLACE(C.CGC, '.', ''), '/', ''), '-', ''), 1, 14) AS CNPJ")
        .arg(street,
             number,
             address(QStringLiteral("CIDADE")),
             address(QStringLiteral("BAIRRO")),
             address(QStringLiteral("UF")),
             initialLoad ? QStringLiteral("SUBSTR(VALTO.SO_NUMERO(%1), 1, 10)").arg(address(QStringLiteral("CEP")))
                         : QStringLiteral("VALTO.SO_NUMERO(%1)").arg(address(QStringLiteral("CEP"))),
             coordinate.arg(QStringLiteral("LATITUDE")),
             coordinate.arg(QStringLiteral("LONGITUDE")));
}

QString initialLoadClients(const QString& dateKind)
{
    // Any kind but 'F' falls back to the issue date, whereas dateColumnForKind() returns no column
    // for an unknown letter. UF 'EX' is excluded below, and a missing UF becomes a blank so that
    // the comparison keeps the row. DISTINCT merges places that yield identical file columns.
    const QString dateColumn =
        dateKind == QLatin1String("F") ? QStringLiteral("DATA_FATURAMENTO") : QStringLiteral("DATA_EMISSAO");
    // A client gives one row per delivery place (with the place's address), or one row of its own.
    return QStringLiteral(
               "SELECT DISTINCT %1\n"
               "  FROM VALTO_FIN.CLIENTE C\n"
               "  LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L ON L.CODIGO_CLIENTE = C.CODIGO_CLIENTE\n"
               "  LEFT JOIN VALTO_FIN.TIPO_CADASTRO TC ON TC.CODIGO_TIPO_CADASTRO = C.CODIGO_TIPO_CADASTRO\n"
               " WHERE C.CODIGO_CLIENTE IN (SELECT COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)\n"
               "                              FROM VALTO_VEN.PEDIDO P\n"
               "                             WHERE P.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
               "                               AND COALESCE(P.SITUACAO, ' ') <> 'C'\n"
               "                               AND P.%2 BETWEEN :DATA_FATURAMENTO_INICIAL\n"
               "                                            AND :DATA_FATURAMENTO_FINAL)\n"
               "   AND COALESCE(NULLIF(CASE WHEN L.SEQUENCIAL_LOCAL_ENTREGA IS NOT NULL THEN L.UF ELSE C.UF END, ''),\n"
               "                ' ') <> 'EX'\n"
               " ORDER BY RAZAO_SOCIAL, ENDERECO")
        .arg(clientFileColumns(QStringLiteral("L.SEQUENCIAL_LOCAL_ENTREGA IS NOT NULL"), true), dateColumn);
}

// The end of the period is exclusive on the following day: for 1 to 3 May, an import on 3 May at
// 18:30 is still listed. ARQUIVO is reduced to a present-or-not flag, so the list does not carry
// the file's content. A situation other than 'P' or 'F' has no description.
QString routedLoads()
{
    return QStringLiteral(
        "SELECT R.CODIGO_EMPRESA, R.ID_RETORNO_ROTEIRIZADOR, R.DATA_IMPORTACAO,\n"
        "       CASE R.SITUACAO WHEN 'P' THEN 'Pendente' WHEN 'F' THEN 'Finalizado' END AS SITUACAODESC,\n"
        "       R.SITUACAO, (R.ARQUIVO IS NOT NULL) AS POSSUI_ARQUIVO, R.NOME_ARQUIVO, R.INCONSISTENCIAS\n"
        "  FROM VALTO_VEN.RETORNO_ROTEIRIZADOR R\n"
        " WHERE R.CODIGO_EMPRESA = :CODIGO_EMPRESA\n"
        "   AND R.DATA_IMPORTACAO >= CAST(:DATA_INICIAL AS date)\n"
        "   AND R.DATA_IMPORTACAO < CAST(:DATA_FINAL AS date) + 1\n"
        " ORDER BY R.ID_RETORNO_ROTEIRIZADOR");
}

} // namespace routing::queries
