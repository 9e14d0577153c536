// The printed list of inconsistent orders, painted without a window: captions on a grey row at the top of each
// page, columns sharing the page's width as they share the grid's, a new page when the next row would enter the
// footer band.

#include "routing_screen/core/list_print.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <QtTest>

using namespace routing;

namespace {

constexpr double dotsPerMm = 96 / 25.4;
const QColor grey(210, 210, 210);

QImage blankPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB32);
    page.setDotsPerMeterX(int(dotsPerMm * 1000));
    page.setDotsPerMeterY(int(dotsPerMm * 1000));
    page.fill(Qt::white);
    return page;
}

std::unique_ptr<QStandardItemModel> orders(int rows)
{
    auto model = std::make_unique<QStandardItemModel>(rows, 3);
    model->setHorizontalHeaderLabels({QStringLiteral("Pedido"), QStringLiteral("Oculta"), QStringLiteral("Mensagem")});
    for (int row = 0; row < rows; ++row) {
        model->setItem(row, 0, new QStandardItem(QString::number(240000 + row)));
        model->setItem(row, 2, new QStandardItem(QStringLiteral("Cliente bloqueado na SEFAZ")));
    }
    return model;
}

} // namespace

class TestListPrint : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The grid's columns 0 and 2 at 100 and 300 pixels: a quarter and three quarters of an 800-pixel page.
    void aPageOfRows()
    {
        QImage page = blankPage(800, 1100);
        const auto model = orders(3);
        int newPages = 0;
        {
            QPainter painter(&page);
            paintList(painter, page.rect(), dotsPerMm, *model, {{0, 100}, {2, 300}}, [&] { ++newPages; });
        }
        QCOMPARE(newPages, 0);
        const int band = int(6.35 * dotsPerMm);
        QCOMPARE(page.pixelColor(10, band + 3), grey);  // the captions' row
        QCOMPARE(page.pixelColor(210, band + 3), grey); // all across the page
        QCOMPARE(page.pixelColor(790, band + 3), grey);
        QCOMPARE(page.pixelColor(200, band + 3), QColor(Qt::black));  // the second column's border, at a quarter
        QVERIFY(page.pixelColor(400, band - 2) == QColor(Qt::white)); // nothing in the header band
        // Below the three rows and the captions' row the page stays blank.
        int lastInk = 0;
        for (int y = 0; y < page.height(); ++y) {
            if (page.pixelColor(5, y) != QColor(Qt::white))
                lastInk = y;
        }
        QVERIFY2(lastInk > band && lastInk < page.height() / 4, qPrintable(QString::number(lastInk)));
    }

    // Rows past a page go on the next one, which starts again with the captions; none reaches the footer band.
    void rowsGoOnNewPages()
    {
        QImage page = blankPage(800, 400);
        const auto model = orders(100);
        const int band = int(6.35 * dotsPerMm);
        QList<bool> headed;
        QList<bool> footerClear;
        const auto inspect = [&] {
            headed << (page.pixelColor(10, band + 3) == grey);
            bool clear = true;
            for (int y = page.height() - band + 1; y < page.height(); ++y)
                clear = clear && page.pixelColor(5, y) == QColor(Qt::white);
            footerClear << clear;
        };
        {
            QPainter painter(&page);
            paintList(painter, page.rect(), dotsPerMm, *model, {{0, 100}, {2, 300}}, [&] {
                inspect();
                page.fill(Qt::white);
            });
            inspect();
        }
        QVERIFY2(headed.size() >= 5, qPrintable(QString::number(headed.size())));
        QVERIFY(!headed.contains(false));
        QVERIFY(!footerClear.contains(false));
    }
};

QTEST_MAIN(TestListPrint)
#include "tst_list_print.moc"
