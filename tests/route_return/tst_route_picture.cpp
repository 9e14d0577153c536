// The picture of a route: each manifest's stops at their delivery coordinates in loading order, the
// planner's polyline, checked by what must be where rather than against a whole image.

#include "route_return/core/route_picture.h"
#include "shell/core/database.h"
#include "support/test_database.h"

#include <QtTest>

using namespace routing;
using namespace routing::route_return;

namespace {

const QColor stopColour(200, 30, 30);

// A return with manifest 901: orders 3002, 3001 and 3003 loaded in that order, 3003 delivered at a
// place of its own, and 3004 at a client without coordinates; the planner's polyline passes by the
// three. Manifest 902 holds no order.
struct Fixture : test::AttachedDatabase {
    Fixture()
        : AttachedDatabase(QStringLiteral(ROUTING_SOURCE_DIR "/tests/route_return/fixture.sql"))
    {
        testDb.exec(QStringLiteral(
            "UPDATE valto_fin.cliente SET latitude = '-23,5', longitude = '-46.5' WHERE codigo_cliente = 300;"
            "INSERT INTO valto_fin.cliente (codigo_cliente, razao_social, cgc, cidade, uf, situacao, latitude, "
            "longitude) VALUES (301, 'Mercado Norte', '1', 'Campinas', 'SP', 'A', '-22.5', '-47'), "
            "(302, 'Bar Sem Mapa', '2', 'Santos', 'SP', 'A', '0', NULL);"
            "INSERT INTO valto_fin.local_entrega (sequencial_local_entrega, codigo_cliente, latitude, longitude) "
            "VALUES (40, 300, '-24', '-46');"
            "INSERT INTO valto_ven.retorno_roteirizador (id_retorno_roteirizador, codigo_empresa, data_importacao, "
            "nome_arquivo, situacao) VALUES (500, 30, '2026-11-20', 'rotas.txt', 'F');"
            "INSERT INTO valto_ven.romaneio (sequencial_romaneio, codigo_empresa, data, id_retorno_roteirizador, "
            "polyline_roteirizador) VALUES (901, 30, '2026-11-20', 500, '~oihC~tz}G~hbE_t`B~s`B_t`B'), "
            "(902, 30, '2026-11-20', 500, NULL);"
            "UPDATE valto_ven.pedido SET sequencial_romaneio = 901, ordem_carregamento = CASE sequencial_pedido "
            "WHEN 3002 THEN 1 WHEN 3001 THEN 2 WHEN 3003 THEN 3 ELSE 4 END, codigo_cliente = CASE sequencial_pedido "
            "WHEN 3002 THEN 301 WHEN 3004 THEN 302 ELSE 300 END, sequencial_local_entrega = CASE sequencial_pedido "
            "WHEN 3003 THEN 40 END WHERE sequencial_pedido IN (3001, 3002, 3003, 3004)"));
    }
};

bool isStopColour(const QImage& image, const QPointF& point)
{
    // Beside the centre, where the number is not written.
    return QColor(image.pixel(QPoint(qRound(point.x()) + 6, qRound(point.y())))) == stopColour;
}

} // namespace

class TestRoutePicture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void polylines_data()
    {
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QList<QPointF>>("points");
        QTest::newRow("Google's example")
            << "_p~iF~ps|U_ulLnnqC_mqNvxq`@" << QList<QPointF>{{-120.2, 38.5}, {-120.95, 40.7}, {-126.453, 43.252}};
        QTest::newRow("cut in the middle of a value") << "_p~iF~ps|" << QList<QPointF>{};
        QTest::newRow("not an encoded polyline") << "POLY sem acento" << QList<QPointF>{};
        QTest::newRow("empty") << "" << QList<QPointF>{};
    }
    void polylines()
    {
        QFETCH(QString, encoded);
        QFETCH(QList<QPointF>, points);
        const QList<QPointF> decoded = decodePolyline(encoded);
        QCOMPARE(decoded.size(), points.size());
        for (int i = 0; i < points.size(); ++i) {
            QVERIFY(qAbs(decoded[i].x() - points[i].x()) < 1e-9);
            QVERIFY(qAbs(decoded[i].y() - points[i].y()) < 1e-9);
        }
    }

    void stopsComeInLoadingOrderAtTheirDeliveryPlace()
    {
        Fixture f;
        const QList<RouteDrawing> drawings = routeDrawings(f.db, 500);
        QCOMPARE(drawings.size(), 2);
        const RouteDrawing& route = drawings.first();
        QCOMPARE(route.manifest, qint64(901));
        QCOMPARE(route.polyline, (QList<QPointF>{{-47, -22.5}, {-46.5, -23.5}, {-46, -24}}));
        QStringList stops;
        for (const RouteStop& stop : route.stops)
            stops << QStringLiteral("%1 %2 %3")
                         .arg(stop.order)
                         .arg(stop.client)
                         .arg(stop.place ? QStringLiteral("%1,%2").arg(stop.place->x()).arg(stop.place->y())
                                         : QStringLiteral("-"));
        QCOMPARE(stops,
                 (QStringList{QStringLiteral("3002 Mercado Norte -47,-22.5"),
                              QStringLiteral("3001 Padaria Central -46.5,-23.5"),
                              QStringLiteral("3003 Padaria Central -46,-24"),
                              QStringLiteral("3004 Bar Sem Mapa -")}));
        QVERIFY(drawings.last().stops.isEmpty());
    }

    // Both axes take the same scale, fitted to the map's area (the picture less its margin of 30 and,
    // with a stop to list, the list's 240), and the drawing is centred in it.
    void stopsAreScaledToFit()
    {
        RouteDrawing drawing;
        drawing.stops = {{1, 1, QStringLiteral("A"), QPointF(-47, -22)},
                         {2, 2, QStringLiteral("B"), QPointF(-46, -24)},
                         {3, 3, QStringLiteral("C"), std::nullopt}};
        const PictureLayout layout = layoutPicture(drawing, QSize(700, 460));
        // Map area 400 x 400 at (30, 30); the route spans 1 by 2 degrees: 200 pixels a degree.
        QCOMPARE(layout.stops, (QList<QPointF>{{130, 30}, {330, 430}}));
        drawing.stops.removeLast();
        QCOMPARE(layoutPicture(drawing, QSize(700, 460)).stops, (QList<QPointF>{{250, 30}, {450, 430}}));
    }

    void pictureMarksEachStopWhereItsLayoutPutsIt()
    {
        Fixture f;
        const RouteDrawing route = routeDrawings(f.db, 500).first();
        const QSize size(900, 600);
        const QImage picture = drawRoute(route, size);
        QCOMPARE(picture.size(), size);
        const PictureLayout layout = layoutPicture(route, size);
        QCOMPARE(layout.stops.size(), 3);
        for (const QPointF& stop : layout.stops)
            QVERIFY2(isStopColour(picture, stop), qPrintable(QStringLiteral("%1,%2").arg(stop.x()).arg(stop.y())));
        // Nothing is marked where no stop is.
        QVERIFY(!isStopColour(picture, QPointF(5, 5)));
    }
};

QTEST_MAIN(TestRoutePicture)
#include "tst_route_picture.moc"
