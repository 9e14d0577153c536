/*
 * Finds what is wrong with the delivery addresses of a set of orders by having the database do all
 * the work in one SQL statement. check passes the order keys as a single JSON parameter and turns
 * each result row into a Problem; an order with a good address gives no row. The small helpers
 * above the statement write the SQL that picks and normalises a column, so the orders' addresses
 * and the addresses they are compared with are read by the same rules. byOrder and fill only
 * rearrange the result for their callers.
 */
#include "routing_screen/core/address_check.h"

#include "routing_screen/core/order_queries.h"
#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "shell/core/text.h"

namespace routing::address_check {

namespace {

// The delivery place's column when the order names one, else the client's.
QString placeOrClient(const QString& column)
{
    // The alias gives the chosen value the plain column name, so the later steps can write
    // E.CIDADE or E.CEP without knowing which table it came from.
    return queries::placeOrClient(column) + QStringLiteral(" AS ") + column;
}

// A coordinate kept as text, as a number ("." or "," as the decimal separator); NULL when it does not
// read as one.
QString coordinate(const QString& column)
{
    const QString text = QStringLiteral("REPLACE(TRIM(%1), ',', '.')").arg(column);
    // The pattern is tested before the cast, since a cast of unreadable text would fail the whole
    // statement and lose the other orders' results. "-23,55" becomes -23.55, while "23.5S" gives
    // NULL, and so does "1.234,56", which turns into "1.234.56" with two points.
    return QStringLiteral("CASE WHEN %1 ~ '^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)$' THEN CAST(%1 AS numeric) END")
        .arg(text);
}

// A CEP's 8 digits, hyphens and dots left out; NULL when it has no 8 digits.
QString cepDigits(const QString& column)
{
    const QString digits = QStringLiteral("TRANSLATE(TRIM(%1), '-.', '')").arg(column);
    // "01310-100" and "01.310-100" both become "01310100". The result stays text so that the
    // leading zero survives; a CEP stored as "1310100" has 7 digits and gives NULL rather than
    // being padded.
    return QStringLiteral("CASE WHEN %1 ~ '^[0-9]{8}$' THEN %1 END").arg(digits);
}

// The steps build on each other: E picks the raw address of each order, A trims it and adds the
// readable CEP and coordinates beside the original texts, T and Q do the same for the addresses to
// compare with, and D finds another client at the same point. X then lays the five checks out as
// rows, and those with no problem text are dropped. Keeping text and parsed value apart is what
// lets a check tell a missing value from an unreadable one.
QString statement()
{
    // Each CASE stops at its first match, so an order without a CEP and with latitude 0 gets "CEP
    // ausente" and "Coordenadas zeradas", one text per check. Comparisons with NULL are not true,
    // and the checks rely on it: a state without a rectangle in B passes that test, and an
    // unreadable CEP on either side reports no shared point. The points are compared rounded, so
    // -23.550521 and -23.550518 both count as -23.55052. When several clients share the point, MIN
    // names the lowest code. The eleven placeholders are filled in one call, in the order of the
    // arguments.
    return QStringLiteral(
               "WITH E AS (SELECT P.SEQUENCIAL_PEDIDO, C.CODIGO_CLIENTE, %1, %2, %3, %4, %5\n"
               "             FROM VALTO_VEN.PEDIDO P\n"
               "             JOIN VALTO_FIN.CLIENTE C\n"
               "               ON C.CODIGO_CLIENTE = COALESCE(P.CODIGO_CLIENTE_REMESSA, P.CODIGO_CLIENTE)\n"
               "             LEFT JOIN VALTO_FIN.LOCAL_ENTREGA L\n"
               "               ON L.SEQUENCIAL_LOCAL_ENTREGA = P.SEQUENCIAL_LOCAL_ENTREGA\n"
               "            WHERE P.SEQUENCIAL_PEDIDO IN\n"
               "                  (SELECT CAST(JSON_ARRAY_ELEMENTS_TEXT(CAST(:PEDIDOS AS json)) AS bigint))),\n"
               "     A AS (SELECT E.SEQUENCIAL_PEDIDO, E.CODIGO_CLIENTE, NULLIF(TRIM(E.CIDADE), '') AS CIDADE,\n"
               "                  UPPER(NULLIF(TRIM(E.UF), '')) AS UF, NULLIF(TRIM(E.CEP), '') AS CEP_TEXTO,\n"
               "                  %6 AS CEP,\n"
               "                  NULLIF(TRIM(E.LATITUDE), '') AS LAT_TEXTO, NULLIF(TRIM(E.LONGITUDE), '') AS "
               "LON_TEXTO,\n"
               "                  %7 AS LAT,\n"
               "                  %8 AS LON\n"
               // A client abroad is no planner's to place: the dispatch leaves it out of the client file.
               "             FROM E WHERE UPPER(TRIM(COALESCE(E.UF, ''))) <> 'EX'),\n"
               // Every client's own address and active delivery place, for the points two clients share.
               "     T AS (SELECT C.CODIGO_CLIENTE, C.CEP, C.LATITUDE, C.LONGITUDE FROM VALTO_FIN.CLIENTE C\n"
               "           UNION ALL\n"
               "           SELECT L.CODIGO_CLIENTE, L.CEP, L.LATITUDE, L.LONGITUDE FROM VALTO_FIN.LOCAL_ENTREGA L\n"
               "            WHERE L.ATIVO = 1),\n"
               "     Q AS (SELECT T.CODIGO_CLIENTE, %9 AS CEP,\n"
               "                  ROUND(%10, 5) AS LAT,\n"
               "                  ROUND(%11, 5) AS LON\n"
               "             FROM T),\n"
               "     D AS (SELECT A.SEQUENCIAL_PEDIDO, MIN(Q.CODIGO_CLIENTE) AS OUTRO_CLIENTE\n"
               "             FROM A JOIN Q ON Q.LAT = ROUND(A.LAT, 5) AND Q.LON = ROUND(A.LON, 5)\n"
               "            WHERE Q.CODIGO_CLIENTE <> A.CODIGO_CLIENTE AND Q.CEP <> A.CEP\n"
               "              AND A.LAT <> 0 AND A.LON <> 0\n"
               "            GROUP BY A.SEQUENCIAL_PEDIDO),\n"
               // Brazil's extreme points (Monte Caburaí, Chuí, the Serra da Contamana and the Martim Vaz
               // islands) with a small margin; a state's own rectangle leaves its islands out.
               "     BR (LAT_MIN, LAT_MAX, LON_MIN, LON_MAX) AS (VALUES (-33.9, 5.4, -74.1, -28.7))\n"
               "SELECT A.SEQUENCIAL_PEDIDO, A.CODIGO_CLIENTE, X.PROBLEMA\n"
               "  FROM A\n"
               " CROSS JOIN BR\n"
               "  LEFT JOIN D ON D.SEQUENCIAL_PEDIDO = A.SEQUENCIAL_PEDIDO\n"
               "  LEFT JOIN VALTO_MAT.ESTADO_LIMITE_COORDENADA B ON B.UF = A.UF\n"
               " CROSS JOIN LATERAL\n"
               "       (SELECT COUNT(*) AS FAIXAS,\n"
               "               SUM(CASE WHEN CAST(A.CEP AS integer) BETWEEN F.CEP_INICIAL AND F.CEP_FINAL\n"
               "                        THEN 1 ELSE 0 END) AS DENTRO\n"
               "          FROM VALTO_MAT.ESTADO_FAIXA_CEP F WHERE F.UF = A.UF) R\n"
               " CROSS JOIN LATERAL (VALUES\n"
               "       (1, CASE WHEN A.CEP_TEXTO IS NULL THEN 'CEP ausente'\n"
               "                WHEN A.CEP IS NULL THEN 'CEP inválido: ' || A.CEP_TEXTO\n"
               "                WHEN R.FAIXAS > 0 AND COALESCE(R.DENTRO, 0) = 0\n"
               "                    THEN 'CEP ' || SUBSTR(A.CEP, 1, 5) || '-' || SUBSTR(A.CEP, 6, 3)\n"
               "                         || ' fora da faixa de ' || A.UF END),\n"
               "       (2, CASE WHEN A.CIDADE IS NULL THEN 'Cidade ausente' END),\n"
               "       (3, CASE WHEN A.UF IS NULL THEN 'UF ausente'\n"
               "                WHEN R.FAIXAS = 0 THEN 'UF ' || A.UF || ' sem faixa de CEP' END),\n"
               "       (4, CASE WHEN A.LAT_TEXTO IS NULL OR A.LON_TEXTO IS NULL THEN 'Coordenadas ausentes'\n"
               "                WHEN A.LAT IS NULL OR A.LON IS NULL THEN 'Coordenadas inválidas'\n"
               "                WHEN A.LAT = 0 OR A.LON = 0 THEN 'Coordenadas zeradas'\n"
               "                WHEN A.LAT NOT BETWEEN BR.LAT_MIN AND BR.LAT_MAX\n"
               "                  OR A.LON NOT BETWEEN BR.LON_MIN AND BR.LON_MAX THEN 'Coordenadas fora do Brasil'\n"
               "                WHEN A.LAT NOT BETWEEN B.LATITUDE_MINIMA AND B.LATITUDE_MAXIMA\n"
               "                  OR A.LON NOT BETWEEN B.LONGITUDE_MINIMA AND B.LONGITUDE_MAXIMA\n"
               "                    THEN 'Coordenadas fora de ' || A.UF END),\n"
               "       (5, CASE WHEN D.OUTRO_CLIENTE IS NOT NULL\n"
               "                THEN 'Mesmas coordenadas do cliente ' || CAST(D.OUTRO_CLIENTE AS varchar)\n"
               "                     || ', com outro CEP' END)\n"
               "       ) X(ORDEM, PROBLEMA)\n"
               " WHERE X.PROBLEMA IS NOT NULL\n"
               " ORDER BY A.SEQUENCIAL_PEDIDO, X.ORDEM")
        .arg(placeOrClient(QStringLiteral("CIDADE")),
             placeOrClient(QStringLiteral("UF")),
             placeOrClient(QStringLiteral("CEP")),
             placeOrClient(QStringLiteral("LATITUDE")),
             placeOrClient(QStringLiteral("LONGITUDE")),
             cepDigits(QStringLiteral("E.CEP")),
             coordinate(QStringLiteral("E.LATITUDE")),
             coordinate(QStringLiteral("E.LONGITUDE")),
             cepDigits(QStringLiteral("T.CEP")),
             coordinate(QStringLiteral("T.LATITUDE")),
             coordinate(QStringLiteral("T.LONGITUDE")));
}

} // namespace

QList<Problem> check(Database& db, const QList<qint64>& orders)
{
    // With no orders there is nothing to ask, and the database is not touched.
    if (orders.isEmpty())
        return {};
    // All the keys travel in one JSON array, which the statement unpacks into rows, so its text is
    // the same for one order or thousands.
    Rows rows = db.run(statement(), {{QStringLiteral("PEDIDOS"), jsonNumbers(orders)}});
    QList<Problem> problems;
    // The columns are read by position: order, client and text must stay in the order of the
    // statement's final SELECT.
    while (rows.next())
        problems << Problem{rows.value(0).toLongLong(), rows.value(1).toLongLong(), rows.value(2).toString()};
    return problems;
}

QHash<qint64, QStringList> byOrder(const QList<Problem>& problems)
{
    QHash<qint64, QStringList> texts;
    // The first problem of an order creates its list and later ones are appended, which keeps the
    // order of the checks. An order without problems has no key at all, so callers must take a
    // missing key as a good address.
    for (const Problem& problem : problems)
        texts[problem.order] << problem.text;
    return texts;
}

void fill(RecordListModel& list, const QList<Problem>& problems)
{
    QVector<QVariantList> rows;
    rows.reserve(problems.size());
    for (const Problem& problem : problems)
        rows << QVariantList{problem.order, problem.client, problem.text};
    // The field names match those of problemsDefinition, and the values in each row above follow
    // the same order; a change to one needs the others changed too.
    list.setRows({QStringLiteral("PEDIDO"), QStringLiteral("CLIENTE"), QStringLiteral("PROBLEMA")}, rows);
}

const ListDefinition& problemsDefinition()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ListDefinition definition{{{QStringLiteral("PEDIDO"), QStringLiteral("Pedido")},
                                            {QStringLiteral("CLIENTE"), QStringLiteral("Cliente")},
                                            {QStringLiteral("PROBLEMA"), QStringLiteral("Problema")}}};
    return definition;
}

} // namespace routing::address_check
