/*
 * Finds, among the rows of a sent list, the orders sent too long ago that still have no manifest.
 * waitingRows() does the work: it maps order numbers to rows, asks the database once for the late
 * ones and returns row numbers with send times. keepWaiting() uses that answer to cut the list
 * down, and note() words it for one row. The row numbers hold until the list is next reloaded or
 * cut.
 */
#include "routing_screen/core/stale_orders.h"

#include "shell/core/database.h"
#include "shell/core/record_list_model.h"
#include "shell/core/settings.h"
#include "shell/core/text.h"

#include <QStringList>
#include <algorithm>

namespace routing::stale_orders {

namespace {

constexpr int defaultDays = 2;

} // namespace

int staleDays()
{
    bool ok = false;
    // Read as text so that a bad setting can be told from a number: "abc", "1.5" or nothing fails
    // toInt() and gives 2, as does "-1"; "0" is accepted.
    const int days = openSettings()->value(QStringLiteral("routing/stale_days")).toString().trimmed().toInt(&ok);
    return ok && days >= 0 ? days : defaultDays;
}

QHash<int, QDateTime> waitingRows(Database& db, const RecordListModel& sent, int days)
{
    const int orderColumn = sent.fieldIndex(QStringLiteral("SEQUENCIAL_PEDIDO"));
    if (orderColumn < 0 || sent.rowCount() == 0)
        return {};
    // A database where the module's tables were never installed shows nothing waiting rather than failing
    // the list.
    if (!db.value(QStringLiteral("SELECT to_regclass('valto_mat.integracao_pedido_envio') IS NOT NULL")).toBool())
        return {};
    // An order may fill several rows, yet is asked for once: orders 10, 11, 10 in rows 0 to 2 give
    // the query {10, 11}, and 10 maps back to rows 0 and 2.
    QMultiHash<qint64, int> rowsOfOrder;
    QList<qint64> orders;
    for (int row = 0; row < sent.rowCount(); ++row) {
        const qint64 order = sent.value(row, orderColumn).toLongLong();
        if (!rowsOfOrder.contains(order))
            orders << order;
        rowsOfOrder.insert(order, row);
    }
    // The order numbers travel as one JSON array parameter, which the server unfolds into rows.
    // The comparison is strict: with days = 2, an order sent exactly two days before SYSDATE() is
    // not yet waiting.
    Rows waiting =
        db.run(QStringLiteral("SELECT E.SEQUENCIAL_PEDIDO, E.ENVIADO_EM\n"
                              "  FROM VALTO_MAT.INTEGRACAO_PEDIDO_ENVIO E\n"
                              "  JOIN VALTO_VEN.PEDIDO P ON P.SEQUENCIAL_PEDIDO = E.SEQUENCIAL_PEDIDO\n"
                              " WHERE E.SEQUENCIAL_PEDIDO IN\n"
                              "       (SELECT CAST(JSON_ARRAY_ELEMENTS_TEXT(CAST(:PEDIDOS AS json)) AS bigint))\n"
                              "   AND P.SEQUENCIAL_ROMANEIO IS NULL\n"
                              "   AND E.ENVIADO_EM < VALTO.SYSDATE() - CAST(:DIAS AS integer) * INTERVAL '1 day'"),
               {{QStringLiteral("PEDIDOS"), jsonNumbers(orders)}, {QStringLiteral("DIAS"), days}});
    QHash<int, QDateTime> rows;
    while (waiting.next()) {
        const QDateTime sentAt = waiting.value(1).toDateTime();
        const QList<int> orderRows = rowsOfOrder.values(waiting.value(0).toLongLong());
        for (int row : orderRows)
            rows.insert(row, sentAt);
    }
    return rows;
}

QString note(const QDateTime& sentAt)
{
    return QStringLiteral("Enviado em %1 e ainda sem romaneio")
        .arg(sentAt.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}

void keepWaiting(Database& db, RecordListModel& sent, int days)
{
    QList<int> kept = waitingRows(db, sent, days).keys();
    // Hash keys come in no set order; sorting brings back the list's own.
    std::sort(kept.begin(), kept.end());
    QVector<QVariantList> rows;
    rows.reserve(kept.size());
    // The values are copied out before setRows() replaces the rows that the kept numbers point to.
    for (int row : std::as_const(kept)) {
        QVariantList values;
        values.reserve(sent.columnCount());
        for (int column = 0; column < sent.columnCount(); ++column)
            values << sent.value(row, column);
        rows << values;
    }
    sent.setRows(sent.fieldNames(), rows);
}

} // namespace routing::stale_orders
