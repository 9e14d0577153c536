// Taking over the host's session: the hand-over rows, the language, the handle check, and the
// session-scoped tables that show each connection only its own rows.

#include "shell/core/data_module.h"
#include "support/test_database.h"

#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using namespace routing;
using routing::test::TestDatabase;

namespace {

// Plays the host's part: each row's number goes to n_value, which later decides the order of the
// parameter lines. The table shows a connection only its own rows, so DBSync() has to be given
// this same connection to find them.
void handOver(const TestDatabase& db, const QList<std::tuple<QString, QString, double>>& rows)
{
    for (const auto& [name, value, order] : rows)
        db.exec(QStringLiteral("INSERT INTO valto.valto_session (name, c_value, n_value) VALUES (:n, :v, :o)"),
                {{QStringLiteral("n"), name}, {QStringLiteral("v"), value}, {QStringLiteral("o"), order}});
}

// The QSqlQuery constructor runs the statement at once. A query that fails gives -1, so it cannot
// pass for an empty table.
int sessionRows(QSqlDatabase connection)
{
    QSqlQuery query(QStringLiteral("SELECT count(*) FROM valto.valto_session"), connection);
    return query.next() ? query.value(0).toInt() : -1;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows are inserted as 3, 1, 2, 0 and expected back by number: server, passthru, user. The
    // *BDE* mark is removed wherever it stands, so "*BDE*SQLPASSTHRU *BDE*MODE" becomes
    // "SQLPASSTHRU MODE". The row without the mark has the lowest number, yet makes no line and is
    // the only one left in the table.
    void handOverRowsBecomeParameterLinesInOrderAndAreDeleted()
    {
        TestDatabase db;
        handOver(db,
                 {{QStringLiteral("*BDE*USER NAME"), QStringLiteral("LOGISTICA"), 3},
                  {QStringLiteral("*BDE*SERVER NAME"), QStringLiteral("ERP PROD"), 1},
                  {QStringLiteral("*BDE*SQLPASSTHRU *BDE*MODE"), QStringLiteral("SHARED AUTOCOMMIT"), 2},
                  {QStringLiteral("OUTRA COISA"), QStringLiteral("fica"), 0}});
        TDataModule_Library module;
        module.DBSync(db.connection());
        QCOMPARE(module.Database1().parameters(),
                 QStringList({QStringLiteral("SERVER NAME=ERP PROD"),
                              QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
                              QStringLiteral("USER NAME=LOGISTICA")}));
        // The lookup ignores case: the line itself says SERVER NAME.
        QCOMPARE(module.Database1().parameter(QStringLiteral("server name")), QStringLiteral("ERP PROD"));
        QCOMPARE(db.value(QStringLiteral("SELECT string_agg(name, ',') FROM valto.valto_session")).toString(),
                 QStringLiteral("OUTRA COISA"));
    }

    // Blanks around the number are dropped, and text that is no number falls back to 1. The null
    // string in the last row means that no row is handed over at all, which also gives 1.
    void language_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("language");
        QTest::newRow("English") << "3" << 3;
        QTest::newRow("Spanish with blanks") << " 2 " << 2;
        QTest::newRow("not a number") << "EN" << 1;
        QTest::newRow("no row") << QString() << 1;
    }
    void language()
    {
        QFETCH(QString, value);
        QFETCH(int, language);
        TestDatabase db;
        if (!value.isNull())
            handOver(db, {{QStringLiteral("*BDE*LANGUAGE"), value, 1}});
        TDataModule_Library module;
        module.DBSync(db.connection());
        QCOMPARE(module.activeLanguage(), language);
    }

    // The first sync deletes the rows it takes, so the second finds none. It has to start afresh
    // and not keep the old state: the language goes from 3 back to 1.
    void secondSyncWithoutNewRowsEmptiesTheParameters()
    {
        TestDatabase db;
        handOver(db, {{QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1}});
        TDataModule_Library module;
        module.DBSync(db.connection());
        QCOMPARE(module.activeLanguage(), 3);
        module.DBSync(db.connection());
        QVERIFY(module.Database1().parameters().isEmpty());
        QCOMPARE(module.activeLanguage(), 1);
    }

    void handleOfAnotherThreadIsRefused()
    {
        TestDatabase db;
        QSqlDatabase foreign;
        QThread thread;
        // With no receiver object the lambda runs in the thread that emits started, the new one,
        // so the connection belongs to that thread. Qt allows a connection to be used only in the
        // thread that created it.
        QObject::connect(&thread, &QThread::started, [&] {
            foreign = db.openSession(QStringLiteral("foreign-thread"));
            thread.quit();
        });
        thread.start();
        // The wait also makes sure that foreign has been assigned before this thread reads it.
        QVERIFY(thread.wait(10000));
        TDataModule_Library module;
        try {
            module.DBSync(foreign);
            QFAIL("accepted");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("Database handle owned by a different session"));
        }
        // The refusal comes before anything is attached, so the module is left without a database
        // and not half taken over.
        QVERIFY(!module.Database1().isAttached());
    }

    // Both sessions use key 1 on purpose: the first puts in 10 and 11, the second 99. The second
    // has to see one row with sum 99; a shared table would give three rows and 120.
    void sessionTablesShowEachConnectionItsOwnRows()
    {
        TestDatabase db;
        QSqlDatabase other = db.openSession(QStringLiteral("second-session"));
        db.exec(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) VALUES (1, 10), (1, 11)"));
        db.exec(QStringLiteral("INSERT INTO valto.valto_session (name, c_value, n_value) VALUES ('*BDE*A', 'x', 1)"));
        QSqlQuery insert(other);
        QVERIFY(insert.exec(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) VALUES (1, 99)")));
        QSqlQuery count(other);
        QVERIFY(count.exec(QStringLiteral("SELECT count(*), sum(numero) FROM valto.clausula_in WHERE chave = 1")));
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), 1);
        QCOMPARE(count.value(1).toInt(), 99);
        // The first session's hand-over row exists by now, so zero means hidden and not missing.
        QCOMPARE(sessionRows(other), 0);
        // Clearing a key in one session leaves the other's rows alone.
        QSqlQuery clear(other);
        QVERIFY(clear.exec(QStringLiteral("DELETE FROM valto.clausula_in WHERE chave = 1")));
        // The delete named the same key in the other session, and the two rows here are still
        // present.
        QCOMPARE(db.value(QStringLiteral("SELECT count(*) FROM valto.clausula_in WHERE chave = 1")).toInt(), 2);
        QCOMPARE(sessionRows(db.connection()), 1);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "tst_session.moc"
