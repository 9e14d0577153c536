// Clicks on the routing screen while "&Processar Retorno" imports a file, under a real X server: the
// return's storing is slowed on the server, and "&Localizar" and "&Processar Retorno" are clicked through
// the window system while it waits. Neither starts inside the import's transaction: the import completes,
// once, and is kept.

#include "route_return/core/return_import.h"
#include "route_return_support.h"
#include "support/window_input.h"

#include <QtTest>

using namespace routing;
using namespace routing::test;

class TestRouteReturnInput : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clicksDuringAnImportChangeNothing()
    {
        Fixture f;
        f.testDb.exec(QStringLiteral("CREATE FUNCTION public.slow_return() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$$BEGIN PERFORM pg_sleep(2); RETURN NULL; END$$;"
                                     "CREATE TRIGGER slow_return BEFORE INSERT ON valto_ven.retorno_roteirizador "
                                     "FOR EACH STATEMENT EXECUTE FUNCTION public.slow_return();"));
        QVERIFY(QTest::qWaitForWindowExposed(f.screen.get()));
        auto* localizar = f.screen->findChild<QToolButton*>(QStringLiteral("B_Localizar"));
        auto* processar = f.screen->findChild<QToolButton*>(QStringLiteral("B_ProcessarRetorno"));
        const QString file = f.write(cleanFile);
        f.ui.confirmAnswers << true << true;
        f.ui.fileNames << file << file;

        QCOMPARE(clickDuringTheWork(processar, {localizar, processar}), 1);
        const QStringList errors = f.ui.texts(MessageKind::Error) + f.ui.texts(MessageKind::Warning);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        QCOMPARE(f.ui.texts(MessageKind::Information), QStringList{route_return::importedMessage});
        QCOMPARE(f.ui.fileNames.size(), 1); // one import asked for its file
        QCOMPARE(f.returns(), 1);
    }
};

QTEST_MAIN(TestRouteReturnInput)
#include "tst_route_return_input.moc"
