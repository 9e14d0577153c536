#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace routing {

// Brazilian regional settings are fixed for the whole module: decimal comma, thousands point,
// dd/mm/yyyy and hh:mm:ss, whatever the workstation says.
QString formatNumber(double value, int decimals, bool grouping);
// Applies a display mask of the grids: "##,##0.00", "#,##0", "0.000", ... (grouping when it holds ',').
QString formatMasked(double value, const QString& mask);
QString formatDate(const QDate& date);
QString formatDateTime(const QDateTime& dateTime);
// How a grid shows a value without a mask of its own: dates as dates, numbers as the server gave them.
QString displayText(const QVariant& value);

} // namespace routing
