#pragma once

#include <QList>
#include <functional>

class QAbstractItemModel;
class QPainter;
class QRect;

namespace routing {

// A column of a printed list: the model's column and its width on the screen (the page shares its width
// among the columns in that proportion).
struct PrintColumn {
    int column = 0;
    int screenWidth = 1;
};

// Paints the model's rows as a table fitted to the page's width, in 7-point Arial, inside header and footer
// bands of 6.35 mm: the captions on a grey row at the top of each page, then one bordered row per record. Between
// pages newPage() is called (a printer's or a PDF writer's newPage; the painter keeps painting from the top).
void paintList(QPainter& painter,
               const QRect& page,
               double dotsPerMm,
               const QAbstractItemModel& model,
               const QList<PrintColumn>& columns,
               const std::function<void()>& newPage);

} // namespace routing
