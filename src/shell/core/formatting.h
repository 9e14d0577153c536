#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace routing {

// Brazilian regional settings are fixed for the whole module: decimal comma, thousands point,
// dd/mm/yyyy and hh:mm:ss, whatever the workstation says.
// Numbers are rounded once, half away from zero, on their decimal value (as the database rounds), so one
// value never prints two ways.
QString formatNumber(double value, int decimals, bool grouping);
// The same for a number the database gave as text ("1234.5", ".25", "-3").
QString formatDecimal(const QString& plain, int decimals, bool grouping);
// A plain decimal text rounded to the given places, "." as separator and a leading zero: "-12.35".
QString roundDecimal(const QString& plain, int decimals);
// The decimal a double read from the database stands for, in plain notation.
QString exactText(double value);
// Applies a display mask of the grids: "##,##0.00", "#,##0", "0.000", ... (grouping when it holds ',').
QString formatMasked(double value, const QString& mask);
QString formatDate(const QDate& date);
QString formatDateTime(const QDateTime& dateTime);
// How a grid shows a value without a mask of its own: dates as dates, numbers as the server gave them.
QString displayText(const QVariant& value);

} // namespace routing
