/*
 * Draws the rows of an item model as a bordered table across as many pages as they need. Column
 * widths are worked out once, then one helper draws captions and records alike, while a running y
 * position decides when newPage() is called and the captions are repeated.
 */
#include "routing_screen/core/list_print.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

namespace routing {

namespace {

constexpr double bandMm = 6.35;
const QColor headingFill(210, 210, 210);

} // namespace

void paintList(QPainter& painter,
               const QRect& page,
               double dotsPerMm,
               const QAbstractItemModel& model,
               const QList<PrintColumn>& columns,
               const std::function<void()>& newPage)
{
    const int band = int(bandMm * dotsPerMm);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(7);
    painter.setFont(font);
    // Measured on the painter's own device, so the row height follows the printer's resolution and
    // not the screen's.
    const int line = QFontMetrics(font, painter.device()).height() + 4;

    int totalWidth = 0;
    for (const PrintColumn& column : columns)
        totalWidth += std::max(1, column.screenWidth);
    // Screen widths 100 and 300 on a page 1000 wide give 250 and 750. Fractions are cut off, and a
    // width of 0 counts as 1.
    QList<int> widths;
    for (const PrintColumn& column : columns)
        widths << int(double(std::max(1, column.screenWidth)) * page.width() / std::max(1, totalWidth));

    const auto drawRow = [&](int y, const QStringList& texts, bool heading) {
        int x = page.left();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            const QRect cell(x, y, widths[i], line);
            if (heading)
                painter.fillRect(cell, headingFill);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft, texts[i]);
            x += widths[i];
        }
    };
    QStringList captions;
    for (const PrintColumn& column : columns)
        captions << model.headerData(column.column, Qt::Horizontal, Qt::DisplayRole).toString();
    int y = page.top() + band;
    drawRow(y, captions, true);
    y += line;
    for (int row = 0; row < model.rowCount(); ++row) {
        // QRect::bottom() is the last row inside the page, hence the + 1. The test comes before
        // drawing, so a record is not split.
        if (y + line > page.bottom() + 1 - band) {
            newPage();
            y = page.top() + band;
            drawRow(y, captions, true);
            y += line;
        }
        QStringList texts;
        for (const PrintColumn& column : columns)
            texts << model.index(row, column.column).data(Qt::DisplayRole).toString();
        drawRow(y, texts, false);
        y += line;
    }
}

} // namespace routing
