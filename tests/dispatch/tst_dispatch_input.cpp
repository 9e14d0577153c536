// Clicks on the routing screen while a dispatch runs, under a real X server: the ledger's write is
// slowed on the server, and "&Localizar" and "&Gerar" are clicked through the window system while it
// waits. Neither starts inside the dispatch's transaction: the dispatch completes, once, and its files
// and ledger agree.

#include "dispatch_support.h"
#include "routing_screen/core/selectable_list_model.h"
#include "support/window_input.h"

#include <QDir>
#include <QToolButton>
#include <QtTest>

using namespace routing;
using namespace routing::test;

class TestDispatchInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clicksDuringADispatchChangeNothing()
    {
        DispatchScreenFixture f(3);
        f.testDb.exec(QStringLiteral("CREATE FUNCTION public.slow_ledger() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN PERFORM pg_sleep(2); RETURN NULL; END$$;"
                                     "CREATE TRIGGER slow_ledger BEFORE INSERT ON valto_ven.pedido_integracao "
                                     "FOR EACH STATEMENT EXECUTE FUNCTION public.slow_ledger();"));
        QVERIFY(QTest::qWaitForWindowExposed(f.screen.get()));
        f.screen->setPeriod(QDate(2026, 11, 1), QDate(2026, 11, 30));
        auto* localizar = f.screen->findChild<QToolButton*>(QStringLiteral("B_Localizar"));
        auto* gerar = f.screen->findChild<QToolButton*>(QStringLiteral("B_Gerar"));
        clickThroughTheWindow(localizar);
        QCOMPARE(f.screen->Q_Pedidos().rowCount(), 2);
        f.screen->MarcaPendentes(1);
        f.ui.confirmAnswers << true << true;

        QCOMPARE(clickDuringTheWork(gerar, {localizar, gerar}), 1);
        const QStringList errors = f.ui.texts(MessageKind::Error) + f.ui.texts(MessageKind::Warning);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(f.ui.texts(MessageKind::Information).count(QStringLiteral("Arquivos gerados com sucesso!")), 1);
        QCOMPARE(f.ui.confirmAnswers.size(), 1); // one dispatch asked its question
        QCOMPARE(f.db.value(QStringLiteral("SELECT count(*) FROM valto_ven.pedido_integracao")).toInt(), 2);
        const QStringList orders = f.files().filter(QStringLiteral("REMESSA_PEDIDO"));
        QCOMPARE(orders.size(), 1);
        QFile file(QDir(f.folder()).filePath(orders.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("\r\n"), 2);
    }
};

QTEST_MAIN(TestDispatchInput)
#include "tst_dispatch_input.moc"
