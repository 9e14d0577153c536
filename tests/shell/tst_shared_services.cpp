// The shared services every screen calls: server clock, company, sequences, single-value lookup and
// key lists, against the host database stand-in.

#include "shell/core/database.h"
#include "shell/core/text.h"
#include "support/test_database.h"

#include <QSettings>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <libpq-fe.h>
#include <sys/socket.h>

using namespace routing;
using routing::test::TestDatabase;

namespace {

// The driver's handle is a QVariant that holds a PGconn*, so data() points at the pointer and has
// to be dereferenced once. The connection still belongs to the Qt driver: callers may use it but
// must not finish it.
PGconn* libpqOf(const QSqlDatabase& connection)
{
    return *static_cast<PGconn* const*>(connection.driver()->handle().data());
}

// Counts on a session of its own, so it sees committed rows only. It reads clausula_in_dados,
// while the tests read clausula_in on the module's own session.
int rowsOfKey(const TestDatabase& testDb, int key)
{
    Database other;
    other.attach(testDb.openSession(QStringLiteral("counter%1").arg(key)));
    return other
        .value(QStringLiteral("SELECT count(*) FROM valto.clausula_in_dados WHERE chave = :k"),
               {{QStringLiteral("k"), key}})
        .toInt();
}

} // namespace

// Each test works through two objects: m_testDb, which owns the database and hands out sessions on
// it, and m_db, the module's Database attached to m_testDb's main connection. Tests that need a
// second opinion, or someone to end a session, attach another Database to openSession().
class TestSharedServices : public QObject {
    Q_OBJECT

private:
    // Declared before m_db so that, should both still be alive at the end, m_db is destroyed
    // first.
    std::unique_ptr<TestDatabase> m_testDb;
    std::unique_ptr<Database> m_db;

private Q_SLOTS:
    void init()
    {
        // A new database for each function and each data row. Tests rely on it: some expect a
        // count of zero over the whole key list, and one creates the same table in both its rows.
        m_testDb = std::make_unique<TestDatabase>();
        m_db = std::make_unique<Database>();
        m_db->attach(m_testDb->connection());
    }
    void cleanup()
    {
        // m_db goes first, as it is attached to a connection that m_testDb provides.
        m_db.reset();
        m_testDb.reset();
    }

    void serverClockFollowsTheStandInOffset()
    {
        const QDateTime before = m_db->DataHoraServidor();
        // The clock goes back 7200 seconds, so secsTo() from the moved time to the earlier reading
        // is about +7200. Two seconds are allowed for the time between the two readings.
        m_testDb->setServerClockOffset(-2 * 3600);
        const QDateTime moved = m_db->DataHoraServidor();
        QVERIFY(qAbs(moved.secsTo(before) - 2 * 3600) <= 2);
        // The server's time comes in whole seconds.
        QCOMPARE(moved.time().msec(), 0);
    }

    void currentCompanyAndItsName()
    {
        m_testDb->exec(QStringLiteral("INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) "
                                      "VALUES (7, 'Distribuidora São João ltda')"));
        // The current company is state of the database session, so it is set through m_db, the
        // session that EmpresaAtual() then asks.
        m_db->run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(7)"));
        QCOMPARE(m_db->EmpresaAtual(), 7);
        // Only a to z are raised.
        QCOMPARE(m_db->NomeEmpresa(7), QStringLiteral("DISTRIBUIDORA SãO JOãO LTDA"));
        // An unknown company gives an empty name, not an error.
        QCOMPARE(m_db->NomeEmpresa(8), QString());
    }

    void allCompaniesNeedNoDatabase()
    {
        Database detached; // no handle, and a fallback that cannot connect
        // Any attempt to connect would fail on this host path. Zero and negative codes must
        // therefore be answered before a connection is sought, and isOpen() below confirms that
        // none was made.
        detached.setFallbackSettings({QStringLiteral("/nonexistent"), 1, QStringLiteral("x"), {}, {}});
        QCOMPARE(detached.NomeEmpresa(0), QStringLiteral("<Todas>"));
        QCOMPARE(detached.NomeEmpresa(-3), QStringLiteral("<Todas>"));
        QVERIFY(!detached.isOpen());
    }

    void databaseUser()
    {
        QCOMPARE(m_db->UsuarioBanco(), m_testDb->value(QStringLiteral("SELECT current_user")).toString());
        QVERIFY(m_db->CodigoUsuarioBanco() > 0);
    }

    void nextSequenceValueTrimsTheName()
    {
        // Two spellings of one sequence: padded capitals draw a value, plain lower case draws the
        // next. Had they reached different sequences, or had the blanks counted, the second would
        // not be first + 1.
        const double first = m_db->ProximoSequencial(QStringLiteral("  VALTO_VEN.SQ_PEDIDO_INTEGRACAO "));
        QCOMPARE(m_db->ProximoSequencial(QStringLiteral("valto_ven.sq_pedido_integracao")), first + 1);
    }

    void unknownSequenceNamesItselfAndKeepsTheTransaction()
    {
        // In PostgreSQL a failed statement aborts its transaction, and everything after it is
        // refused until a rollback. A missing sequence must therefore be reported without leaving
        // the caller's transaction in that state.
        Database::Transaction transaction(*m_db);
        m_testDb->exec(QStringLiteral("SELECT 1")); // other session, unaffected
        try {
            m_db->ProximoSequencial(QStringLiteral(" VALTO_VEN.SQ_NAO_EXISTE "));
            QFAIL("no error");
        } catch (const Error& e) {
            // The message carries the name trimmed, but in the caller's own capitals.
            QCOMPARE(e.message(), QStringLiteral("Sequence VALTO_VEN.SQ_NAO_EXISTE não existe!"));
        }
        // This relation exists but is not a sequence, so existence alone is not enough to be
        // accepted.
        QVERIFY_THROWS_EXCEPTION(Error, m_db->ProximoSequencial(QStringLiteral("valto.clausula_in")));
        QVERIFY_THROWS_EXCEPTION(Error, m_db->ProximoSequencial(QStringLiteral("x'); drop table x; --")));
        // The transaction is still usable after the failures.
        QVERIFY(m_db->ProximoSequencial(QStringLiteral("VALTO_VEN.SQ_ROMANEIO")) > 0);
        transaction.commit();
    }

    void singleValueLookupBindsTheKey()
    {
        m_testDb->exec(QStringLiteral("INSERT INTO valto_fis.empresa (codigo_empresa, razao_social) VALUES "
                                      "(1, 'Um'), (2, 'Dois')"));
        // The arguments are table, wanted field, key field and key value. Capitals find the
        // lower-case names, as PostgreSQL folds unquoted identifiers; key 2 gives "Dois".
        QCOMPARE(m_db->ConsultaValor(QStringLiteral("VALTO_FIS.EMPRESA"),
                                     QStringLiteral("RAZAO_SOCIAL"),
                                     QStringLiteral("CODIGO_EMPRESA"),
                                     2)
                     .toString(),
                 QStringLiteral("Dois"));
        // No matching row gives a null value, not an error, so a caller has to test for null.
        QVERIFY(m_db->ConsultaValor(QStringLiteral("VALTO_FIS.EMPRESA"),
                                    QStringLiteral("RAZAO_SOCIAL"),
                                    QStringLiteral("CODIGO_EMPRESA"),
                                    3)
                    .isNull());
        // The optional fifth argument is a condition in SQL that narrows the key's match further.
        // Unlike the key value it is part of the statement's text, so data does not belong in it.
        QCOMPARE(m_db->ConsultaValor(QStringLiteral("VALTO_FIS.EMPRESA"),
                                     QStringLiteral("RAZAO_SOCIAL"),
                                     QStringLiteral("RAZAO_SOCIAL"),
                                     QStringLiteral("Um"),
                                     QStringLiteral("CODIGO_EMPRESA > 0"))
                     .toString(),
                 QStringLiteral("Um"));
        // A key value is data, whatever it holds.
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                 m_db->ConsultaValor(QStringLiteral("VALTO_FIS.EMPRESA"),
                                                     QStringLiteral("RAZAO_SOCIAL"),
                                                     QStringLiteral("CODIGO_EMPRESA"),
                                                     QStringLiteral("1 OR 1=1")));
    }

    void singleValueLookupRefusesOddIdentifiers_data()
    {
        // Table and field names cannot be bound the way a key value can: they become part of the
        // statement. Names of an odd form are therefore refused, even a quoted name, which
        // PostgreSQL itself would accept.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("field");
        QTest::newRow("table with a statement") << "VALTO_FIS.EMPRESA; DELETE FROM X"
                                                << "RAZAO_SOCIAL";
        QTest::newRow("field with an expression") << "VALTO_FIS.EMPRESA"
                                                  << "(SELECT 1)";
        QTest::newRow("quoted") << "\"empresa\""
                                << "RAZAO_SOCIAL";
        QTest::newRow("empty") << ""
                               << "RAZAO_SOCIAL";
    }
    void singleValueLookupRefusesOddIdentifiers()
    {
        QFETCH(QString, table);
        QFETCH(QString, field);
        QVERIFY_THROWS_EXCEPTION(Error, m_db->ConsultaValor(table, field, QStringLiteral("CODIGO_EMPRESA"), 1));
    }

    void keyListColumnFollowsTheValueType_data()
    {
        // The column is the one that must receive the value; an empty column means that the type
        // is refused.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("column");
        QTest::newRow("int") << QVariant(42) << "numero";
        // fromValue keeps the exact type. A plain QVariant(7) would be an int and test the first
        // row again.
        QTest::newRow("short") << QVariant::fromValue<short>(7) << "numero";
        QTest::newRow("byte") << QVariant::fromValue<uchar>(200) << "numero";
        QTest::newRow("double") << QVariant(1234.5) << "numero";
        QTest::newRow("float") << QVariant(2.5f) << "numero";
        QTest::newRow("date") << QVariant(QDate(2026, 12, 1)) << "data";
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2026, 12, 1), QTime(10, 30))) << "data";
        QTest::newRow("text") << QVariant(QStringLiteral("São Paulo")) << "caracter";
        QTest::newRow("bool") << QVariant(true) << "";
        // Accepting follows the type, not the size of the number: 5 is refused as a 64-bit, an
        // unsigned or a signed byte value, although it would fit. Callers have to convert to a
        // type listed above first.
        QTest::newRow("int64") << QVariant(qlonglong(5)) << "";
        QTest::newRow("uint") << QVariant(5u) << "";
        QTest::newRow("ushort") << QVariant::fromValue<ushort>(5) << "";
        QTest::newRow("signed byte") << QVariant::fromValue<signed char>(5) << "";
    }
    void keyListColumnFollowsTheValueType()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, column);
        // Clearing a key that has no rows is allowed.
        m_db->LimpaClausulaIn(3);
        if (column.isEmpty()) {
            try {
                m_db->InsereClausulaIn(3, value);
                QFAIL("accepted");
            } catch (const Error& e) {
                QCOMPARE(e.message(), QStringLiteral("Tipo de dado inválido!"));
            }
            // A refused value must leave no row behind, not even one with three null columns.
            QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM valto.clausula_in")).toInt(), 0);
            return;
        }
        m_db->InsereClausulaIn(3, value);
        Rows row = m_db->run(QStringLiteral("SELECT numero, data, caracter FROM valto.clausula_in WHERE chave = 3"));
        QVERIFY(row.next());
        // In the order of the SELECT above, so that index i names the column that value(i) reads.
        // Exactly one of the three may be filled; for 42 that is numero, with data and caracter
        // null.
        const QStringList columns{QStringLiteral("numero"), QStringLiteral("data"), QStringLiteral("caracter")};
        for (int i = 0; i < columns.size(); ++i)
            QCOMPARE(row.value(i).isNull(), columns[i] != column);
        // Compared as double, date-time or text, since the column's type need not be the one sent:
        // a date, for example, comes back as that day's midnight.
        if (column == QLatin1String("numero"))
            QCOMPARE(row.value(0).toDouble(), value.toDouble());
        else if (column == QLatin1String("data"))
            QCOMPARE(row.value(1).toDateTime(), value.toDateTime());
        else
            QCOMPARE(row.value(2).toString(), value.toString());
        QVERIFY(!row.next());
    }

    void clearingAKeyLeavesTheOthers()
    {
        m_db->InsereClausulaIn(1, 10);
        m_db->InsereClausulaIn(1, 11);
        m_db->InsereClausulaIn(2, 20);
        // Key 1 loses both its rows. One number is left, so the string_agg below needs no ORDER BY
        // to give a fixed text.
        m_db->LimpaClausulaIn(1);
        QCOMPARE(m_db->value(QStringLiteral("SELECT string_agg(CAST(numero AS text), ',') FROM valto.clausula_in"))
                     .toString(),
                 QStringLiteral("20"));
    }

    // A key list replaced in one statement holds the new numbers alone; the other keys stay.
    void replacingAKeyLeavesTheOthers()
    {
        m_db->InsereClausulaInNumeros(1, {10, 11});
        m_db->InsereClausulaIn(2, 20);
        // Gives the whole key list as sorted "key:number" pairs, so one comparison shows missing,
        // extra and doubled rows alike.
        const auto keys = [this] {
            return m_db
                ->value(QStringLiteral("SELECT string_agg(chave || ':' || numero, ',' ORDER BY chave, numero) "
                                       "FROM valto.clausula_in"))
                .toString();
        };
        // 10 is gone, 11 is in both the old and the new list and appears once, and the million
        // arrives as plain digits. Key 2 is untouched.
        m_db->SubstituiClausulaInNumeros(1, {11, 1000000});
        QCOMPARE(keys(), QStringLiteral("1:11,1:1000000,2:20"));
        // An empty list is not an error: it leaves the key without rows.
        m_db->SubstituiClausulaInNumeros(1, {});
        QCOMPARE(keys(), QStringLiteral("2:20"));
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every occurrence") << "a;b;c"
                                          << ";"
                                          << ","
                                          << "a,b,c";
        // After a match the search goes on behind it: "aaaa" holds "aa" at 0 and at 2, which gives
        // "bb". The match at 1 overlaps and does not count.
        QTest::newRow("no overlap, left to right") << "aaaa"
                                                   << "aa"
                                                   << "b"
                                                   << "bb";
        QTest::newRow("case matters") << "Rua rua"
                                      << "rua"
                                      << "R."
                                      << "Rua R.";
        // An empty substring leaves the text as it is. QString::replace would instead put the "x"
        // around every character.
        QTest::newRow("empty substring") << "abc"
                                         << ""
                                         << "x"
                                         << "abc";
        // The replacement is not searched again. Otherwise the "a" in each new "aa" would match
        // once more and the work would not end.
        QTest::newRow("replacement holds the substring") << "ab"
                                                         << "a"
                                                         << "aa"
                                                         << "aab";
    }
    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, expected);
        QCOMPARE(SubstituiTexto(text, from, to), expected);
    }

    void fallbackConnectionPreparesTheSession_data()
    {
        // The parameters are NAME=value strings. A company that is missing or is not a number
        // falls back to 1.
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<int>("company");
        QTest::newRow("default company given") << QStringList{"SERVER NAME=erp", "DEFAULT COMPANY=3"} << 3;
        QTest::newRow("not a number") << QStringList{"DEFAULT COMPANY=três"} << 1;
        QTest::newRow("missing") << QStringList() << 1;
    }
    void fallbackConnectionPreparesTheSession()
    {
        QFETCH(QStringList, parameters);
        QFETCH(int, company);
        // The connection settings come from the settings file, never from the code.
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("routing.ini"));
        {
            // The block ends the QSettings, which writes the file, before the Database below has
            // to read it.
            QSettings settings(ini, QSettings::IniFormat);
            settings.setValue(QStringLiteral("fallback/host"), qEnvironmentVariable("PGHOST"));
            settings.setValue(QStringLiteral("fallback/port"), qEnvironmentVariable("PGPORT"));
            // The same server the tests use, and the database of this very test, so the objects
            // that EmpresaAtual() needs are there.
            settings.setValue(QStringLiteral("fallback/database"), m_testDb->name());
            settings.setValue(QStringLiteral("fallback/user"), qEnvironmentVariable("PGUSER"));
        }
        qputenv("ROUTING_SETTINGS", ini.toUtf8());
        Database own;
        own.setParameters(parameters);
        // Setting the parameters opens nothing. The connection is made by the first call that
        // needs it, here EmpresaAtual(), which already sees the default company.
        QVERIFY(!own.isOpen());
        QCOMPARE(own.EmpresaAtual(), company);
        QVERIFY(own.isOpen());
        // Open but not attached: the connection is the module's own and not one handed over by a
        // host.
        QVERIFY(!own.isAttached());
        // The session's date order is set when the fallback connection is made; this test asks for
        // no such thing itself.
        QCOMPARE(own.value(QStringLiteral("SHOW DateStyle")).toString(), QStringLiteral("ISO, DMY"));
        // detach() also ends a connection the module opened for itself.
        own.detach();
        QVERIFY(!own.isOpen());
    }

    void boundValuesReachTheServerAsGiven_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected"); // the value as text on the server; "<null>" for NULL
        QTest::newRow("quote") << QVariant(QStringLiteral("O'Brien'; DROP TABLE valto.clausula_in; --"))
                               << "O'Brien'; DROP TABLE valto.clausula_in; --";
        QTest::newRow("backslash") << QVariant(QStringLiteral("C:\\pasta\\'x")) << "C:\\pasta\\'x";
        // The value looks like the placeholder it replaces. It must not be searched for
        // placeholders once it is in.
        QTest::newRow("placeholder inside the value") << QVariant(QStringLiteral(":v")) << ":v";
        QTest::newRow("accents") << QVariant(QStringLiteral("São João ç")) << "São João ç";
        QTest::newRow("exact decimal") << QVariant(11.7495) << "11.7495";
        // 2^53 + 1, the first whole number a double cannot hold. A detour through double would
        // give 9007199254740992.
        QTest::newRow("whole number") << QVariant(qint64(9007199254740993)) << "9007199254740993";
        QTest::newRow("null text") << QVariant(QMetaType::fromType<QString>()) << "<null>";
        // A null QString is sent as NULL, while the empty but non-null one in the next row stays
        // an empty text. In Qt 6 a QVariant holding a null QString is not itself null, so the
        // string has to be looked at.
        QTest::newRow("null string") << QVariant(QString()) << "<null>";
        QTest::newRow("empty string") << QVariant(QStringLiteral("")) << "";
        QTest::newRow("invalid date") << QVariant(QDate()) << "<null>";
        QTest::newRow("negative") << QVariant(-5) << "-5";
        QTest::newRow("date") << QVariant(QDate(2026, 11, 30)) << "2026-11-30";
        // Six digits are the most that the default number format of Qt writes out: 999999 still
        // comes as digits, but a million would become "1e+06". This row and the next two hold the
        // two sides of that limit.
        QTest::newRow("999,999 as a double") << QVariant(999999.0) << "999999";
        QTest::newRow("1,000,000 as a double") << QVariant(1000000.0) << "1000000";
        QTest::newRow("12,000,000 as a double") << QVariant(12000000.0) << "12000000";
        QTest::newRow("a fraction stays exact") << QVariant(1234567.25) << "1234567.25";
        QTest::newRow("true") << QVariant(true) << "true";
        // The date and time are sent as they read, milliseconds included, with no shift to another
        // time zone.
        QTest::newRow("a moment, as the wall clock shows it")
            << QVariant(QDateTime(QDate(2026, 12, 1), QTime(23, 59, 58, 250))) << "2026-12-01 23:59:58.250";
        // A type without a rule of its own goes as its text. A list of one string converts to that
        // string, quotes and all, and still has to arrive as data.
        QTest::newRow("another kind of value is text")
            << QVariant(QStringList{QStringLiteral("'x'); DROP TABLE valto.clausula_in; --'")})
            << "'x'); DROP TABLE valto.clausula_in; --'";
    }
    void boundValuesReachTheServerAsGiven()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        // A placeholder in a literal or a quoted name and a "::" cast are left alone.
        Rows row = m_db->run(QStringLiteral("SELECT COALESCE(CAST(:v AS text), '<null>'), ':v', \"a:v\", "
                                            "'1'::integer, CAST(:v AS text) IS NOT DISTINCT FROM :v::text "
                                            "FROM (SELECT 1 AS \"a:v\") t"),
                             {{QStringLiteral("v"), value}});
        // The result stands before its first row, so next() is needed even for a single one.
        QVERIFY(row.next());
        QCOMPARE(row.value(0).toString(), expected);
        QCOMPARE(row.value(1).toString(), QStringLiteral(":v"));
        QCOMPARE(row.value(2).toInt(), 1);
        QCOMPARE(row.value(3).toInt(), 1);
        // The same name is used more than once, also right before a "::" cast, and each use must
        // get the same value. IS NOT DISTINCT FROM holds for two NULLs too, where "=" would give
        // NULL.
        QVERIFY(row.value(4).toBool());
        // The table can still be counted, so the DROP TABLE carried by some of the values was not
        // run.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM valto.clausula_in")).toInt(), 0);
    }

    // Whatever the session says about backslashes by now, a value stays a value.
    void escapingFollowsTheSessionAsItIsNow()
    {
        // The text is x\' OR 1=1 --. With the setting off, a backslash escapes inside a plain
        // literal: if only the quote were doubled, \' would be read as a quote character, the
        // second quote would close the literal and OR 1=1 would become SQL.
        const QString hostile = QStringLiteral("x\\' OR 1=1 --");
        m_db->run(QStringLiteral("SET standard_conforming_strings = off"));
        const QVariant off = m_db->value(QStringLiteral("SELECT CAST(:v AS text)"), {{QStringLiteral("v"), hostile}});
        m_db->run(QStringLiteral("SET standard_conforming_strings = on"));
        QCOMPARE(off.toString(), hostile);
        QCOMPARE(m_db->value(QStringLiteral("SELECT CAST(:v AS text)"), {{QStringLiteral("v"), hostile}}).toString(),
                 hostile);
    }

    void aSequenceReachesAMillion()
    {
        // The next value is the first with seven digits. It comes back as a double, and written as
        // "1e+06" it would fail the cast to bigint below; as 1000000 it gives 1000001.
        m_db->run(QStringLiteral("SELECT setval('valto_ven.sq_romaneio', 999999)"));
        const double next = m_db->ProximoSequencial(QStringLiteral("VALTO_VEN.SQ_ROMANEIO"));
        QCOMPARE(
            m_db->value(QStringLiteral("SELECT CAST(:n AS bigint) + 1"), {{QStringLiteral("n"), next}}).toLongLong(),
            qint64(1000001));
    }

    void aNulIsRefusedClearly()
    {
        try {
            // libpq takes text values as C strings, so one with a NUL inside would end there and
            // "a" would be stored without a word. The value is refused instead.
            m_db->run(QStringLiteral("SELECT CAST(:v AS text)"),
                      {{QStringLiteral("v"), QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"))}});
            QFAIL("a text with a NUL was sent");
        } catch (const DatabaseError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("O texto contém um caractere nulo (NUL), que o banco de dados não aceita."));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT 1")).toInt(), 1); // the session goes on
    }

    void droppedConnectionIsNoticedAndNamed()
    {
        QVERIFY(!m_db->connectionLost());
        // The server process of m_db's session, asked for while the session still lives, so that
        // another session can end it.
        const int pid = m_db->value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        {
            Database other;
            other.attach(m_testDb->openSession(QStringLiteral("other")));
            other.run(QStringLiteral("SELECT pg_terminate_backend(:p)"), {{QStringLiteral("p"), pid}});
        }
        // Ending a session takes the server a moment. QTRY_VERIFY keeps the event loop running and
        // asks again until the loss is seen or its time is up.
        QTRY_VERIFY(m_db->connectionLost()); // noticed while nothing runs
        try {
            m_db->run(QStringLiteral("SELECT 1"));
            QFAIL("a statement ran on a dropped connection");
        } catch (const ConnectionLost& e) {
            // Only the start of the message is fixed; more detail may follow it.
            QVERIFY2(e.message().startsWith(lostConnectionText), qPrintable(e.message()));
        }
        // Told as what it is, not as a missing sequence.
        QVERIFY_THROWS_EXCEPTION(ConnectionLost, m_db->ProximoSequencial(QStringLiteral("valto.seq_teste")));
    }

    void placeholdersOnlyInTheStatementItself()
    {
        // A negative value next to a minus, a placeholder in comments, dollar quotes and escaped strings.
        Rows row = m_db->run(QStringLiteral("SELECT 10-:n /* :n, it's a comment */, $$ :n $$, E'\\' :n', :n::text "
                                            "-- :n and 'an apostrophe\n"
                                            ", :t = 'a', $f1$ :n $f1$"),
                             {{QStringLiteral("n"), -5}, {QStringLiteral("t"), QStringLiteral("a")}});
        QVERIFY(row.next());
        // 10 minus -5 is 15. Pasted in bare, the value would make "10--5", where the two dashes
        // start a comment and the rest of the line is lost.
        QCOMPARE(row.value(0).toInt(), 15);
        QCOMPARE(row.value(1).toString(), QStringLiteral(" :n "));
        // In an E'' string \' is a quote and does not end the literal, so the :n behind it is
        // still text.
        QCOMPARE(row.value(2).toString(), QStringLiteral("' :n"));
        QCOMPARE(row.value(3).toString(), QStringLiteral("-5"));
        // The :t stands after a line comment with a lone apostrophe. Taken as the start of a
        // literal, that apostrophe would hide the placeholder.
        QVERIFY(row.value(4).toBool());
        QCOMPARE(row.value(5).toString(), QStringLiteral(" :n "));
    }

    // What a column gives back, in the types the screens and files have always read.
    void valuesComeBackTyped_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("integer") << "CAST(-7 AS integer)" << QVariant(-7);
        // The type of a bigint depends on its sign: unsigned from zero up, signed below. A
        // count(*) is a bigint and so comes as unsigned too.
        QTest::newRow("bigint") << "CAST(9007199254740993 AS bigint)" << QVariant(qulonglong(9007199254740993));
        QTest::newRow("negative bigint") << "CAST(-3 AS bigint)" << QVariant(qlonglong(-3));
        QTest::newRow("count") << "(SELECT count(*) FROM (VALUES (1), (2)) v)" << QVariant(qulonglong(2));
        QTest::newRow("numeric") << "CAST(1000000.25 AS numeric(15,2))" << QVariant(1000000.25);
        // A NULL still carries its column's type, so the expected value is a null double and not
        // an empty QVariant.
        QTest::newRow("null numeric") << "CAST(NULL AS numeric)" << QVariant(QMetaType(QMetaType::Double));
        QTest::newRow("boolean") << "true" << QVariant(true);
        QTest::newRow("text") << "'São João d''Aliança'" << QVariant(QStringLiteral("São João d'Aliança"));
        QTest::newRow("null text") << "CAST(NULL AS text)" << QVariant(QMetaType(QMetaType::QString));
        QTest::newRow("date") << "DATE '2026-02-28'" << QVariant(QDate(2026, 2, 28));
        QTest::newRow("timestamp") << "TIMESTAMP '2026-02-28 13:14:15.5'"
                                   << QVariant(QDateTime(QDate(2026, 2, 28), QTime(13, 14, 15, 500)));
        // The length is given because the bytes begin with a NUL, where a C string would end at
        // once. The literal is split before the A, which would otherwise be read as another digit
        // of the hex escape.
        QTest::newRow("bytes") << "CAST('\\x00ff41' AS bytea)"
                               << QVariant(QByteArray("\x00\xff"
                                                      "A",
                                                      3));
    }
    void valuesComeBackTyped()
    {
        QFETCH(QString, expression);
        QFETCH(QVariant, expected);
        Rows row = m_db->run(QStringLiteral("SELECT ") + expression + QStringLiteral(" AS \"Valor\""));
        QVERIFY(row.next());
        // The column is named "Valor" in the statement and asked for as VALOR: capitals do not
        // matter in the lookup.
        const QVariant value = row.value(QStringLiteral("VALOR"));
        // Types are compared apart from values, since two QVariants holding numbers of different
        // types can still be equal.
        QCOMPARE(value.typeId(), expected.typeId());
        QCOMPARE(value.isNull(), expected.isNull());
        QCOMPARE(value, expected);
        QVERIFY(!row.next());
        QVERIFY(!row.value(0).isValid()); // past the last row
    }

    // A statement the session repeats is prepared once; a new session starts without them and still runs it.
    void preparedStatementsFollowTheSession()
    {
        // A statement is prepared when it comes a second time in a session, as the counts after
        // the reopening below show: 0 after one run, 1 after two. Here n = 1 runs plain, n = 2
        // prepares it and n = 3 uses it.
        const QString sql = QStringLiteral("SELECT CAST(:n AS integer) * 2");
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), n}}).toInt(), 2 * n);
        QCOMPARE(m_db->preparedCount(), 1);
        // The server's own list agrees. This counting statement runs once, so it is not in the
        // list itself.
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM pg_prepared_statements")).toInt(), 1);

        const int pid = m_db->value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        {
            Database other;
            other.attach(m_testDb->openSession(QStringLiteral("other")));
            other.run(QStringLiteral("SELECT pg_terminate_backend(:p)"), {{QStringLiteral("p"), pid}});
        }
        QTRY_VERIFY(m_db->connectionLost());
        // A QSqlDatabase copy refers to the same connection. Closing and opening it gives m_db a
        // new server session without a new attach(), so the module has to find out by itself that
        // its prepared statements are gone.
        QSqlDatabase connection = m_testDb->connection();
        connection.close();
        QVERIFY(connection.open());
        QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), 21}}).toInt(), 42);
        QCOMPARE(m_db->preparedCount(), 0);
        QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), 5}}).toInt(), 10);
        QCOMPARE(m_db->preparedCount(), 1);

        // Statements dropped behind the module's back are prepared again.
        m_db->run(QStringLiteral("DEALLOCATE ALL"));
        // The module still counts the statement as prepared, but the server has dropped it. The
        // run must recover and give 12, not fail on an unknown statement.
        QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), 6}}).toInt(), 12);
        for (int n = 7; n <= 8; ++n)
            QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), n}}).toInt(), 2 * n);
        QCOMPARE(m_db->preparedCount(), 1);

        // Another session attached: its own statements, none of the earlier one's.
        m_db->attach(m_testDb->openSession(QStringLiteral("third")));
        // Zero right after attach(), before anything has run on the new session.
        QCOMPARE(m_db->preparedCount(), 0);
        QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), 4}}).toInt(), 8);
    }

    // "Cancelar" while a statement waits: the server stops it, the transaction is rolled back, and the
    // statements after it are refused until the next operation begins.
    void aCancelledStatementStopsTheWork()
    {
        QStringList waits;
        // The hook is called with true when a wait begins and with false when it ends. The cancel
        // comes from a timer, so it works only because the event loop runs while the statement
        // waits; with m_db as context the timer dies with it.
        m_db->setWaitHook([&](bool waiting) {
            waits << (waiting ? QStringLiteral("on") : QStringLiteral("off"));
            if (waiting)
                QTimer::singleShot(100, m_db.get(), [this] { m_db->cancel(); });
        });
        QElapsedTimer clock;
        clock.start();
        try {
            // Inside the try block, so the transaction is destroyed, and rolled back, before the
            // catch block runs. The insert is there for the count at the end to show that
            // rollback.
            Database::Transaction transaction(*m_db);
            m_db->InsereClausulaIn(9, 1);
            m_db->run(QStringLiteral("SELECT pg_sleep(20)"));
            transaction.commit();
            QFAIL("the statement was not cancelled");
        } catch (const StatementCancelled& e) {
            QCOMPARE(e.message(), QStringLiteral("Operação cancelada pelo usuário."));
        }
        // The sleep is 20 seconds long; finishing in under 10 shows that the server stopped it and
        // that it was not merely waited out.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        // One pair for the whole transaction: the sleep was reported, while the quick begin,
        // insert and rollback around it were not.
        QCOMPARE(waits, (QStringList{QStringLiteral("on"), QStringLiteral("off")}));
        // The cancel stays in force after the statement it stopped. Without resetCancel() the
        // count below would be refused as well.
        QVERIFY_THROWS_EXCEPTION(StatementCancelled, m_db->run(QStringLiteral("SELECT 1")));
        m_db->setWaitHook({});
        m_db->resetCancel();
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM valto.clausula_in")).toInt(), 0);
    }

    // The lock a cancelled run held goes back with it: another session takes it at once.
    void aCancelledRunGivesItsLockBack()
    {
        m_db->setWaitHook([this](bool waiting) {
            if (waiting)
                QTimer::singleShot(50, m_db.get(), [this] { m_db->cancel(); });
        });
        {
            // The two numbers are the key pair of a PostgreSQL advisory lock, the same pair the
            // other session asks for below.
            const Database::SessionLock lock(*m_db, 7, 20);
            QVERIFY(lock.acquired());
            // The lock leaves its scope with the cancel still in force, as nothing has reset it.
            // Giving the lock back must work all the same, though ordinary statements are refused
            // by then.
            QVERIFY_THROWS_EXCEPTION(StatementCancelled, m_db->run(QStringLiteral("SELECT pg_sleep(20)")));
        }
        // The question needs a different session: an advisory lock can be taken again by the
        // session that already holds it, which would prove nothing.
        Database other;
        other.attach(m_testDb->openSession(QStringLiteral("other")));
        QVERIFY(other.value(QStringLiteral("SELECT pg_try_advisory_lock(7, 20)")).toBool());
    }

    // The host puts another connection in place while a statement waits: the statement ends as a lost
    // connection, and the transaction it was in neither commits nor confuses the next one.
    void aConnectionSwappedDuringAWaitIsALostConnection()
    {
        const QSqlDatabase replacement = m_testDb->openSession(QStringLiteral("replacement"));
        // The swap comes from inside the wait, so the running statement and the open transaction
        // both belong to a connection that m_db no longer has when they end.
        m_db->setWaitHook([&](bool waiting) {
            if (waiting)
                QTimer::singleShot(50, m_db.get(), [&] { m_db->attach(replacement); });
        });
        try {
            // This object outlives the swap. What it does on leaving its scope must not touch the
            // replacement's session, which never saw its begin.
            Database::Transaction transaction(*m_db);
            m_db->InsereClausulaIn(8, 1);
            m_db->run(QStringLiteral("SELECT pg_sleep(2)"));
            transaction.commit();
            QFAIL("the statement went on after its connection was swapped");
        } catch (const ConnectionLost& e) {
            QVERIFY2(e.message().startsWith(lostConnectionText), qPrintable(e.message()));
        }
        m_db->setWaitHook({});
        {
            // If the state of the earlier transaction had stayed behind, this one would count as
            // nested in it and its insert would not be undone. The count of 0 shows that it began
            // and rolled back by itself.
            Database::Transaction transaction(*m_db);
            m_db->InsereClausulaIn(9, 1);
        } // rolled back: a real transaction of its own
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM valto.clausula_in")).toInt(), 0);
    }

    // A read sent ahead runs once: its run() takes the server's answer; any other statement first waits
    // for it and drops it; inside a transaction nothing is sent ahead.
    void aStatementSentAheadRunsOnce_data()
    {
        QTest::addColumn<bool>("otherStatementFirst");
        QTest::addColumn<bool>("inTransaction");
        // The sequence counts the runs: each one draws a value, so a statement that ran twice
        // gives 2.
        QTest::addColumn<int>("drawn"); // the sequence value the run gets
        QTest::newRow("its run takes it") << false << false << 1;
        QTest::newRow("another statement first") << true << false << 2;
        QTest::newRow("inside a transaction: not sent") << true << true << 1;
    }
    void aStatementSentAheadRunsOnce()
    {
        QFETCH(bool, otherStatementFirst);
        QFETCH(bool, inTransaction);
        QFETCH(int, drawn);
        m_db->run(QStringLiteral("CREATE TEMP SEQUENCE ahead_seq"));
        // The ":n * 0" gives the statement a parameter without changing the number, and the short
        // sleep keeps it under way when the next call comes.
        const QString next = QStringLiteral("SELECT nextval('ahead_seq') + :n * 0, pg_sleep(0.1)");
        const QVariantMap params{{QStringLiteral("n"), 1}};
        // Optional, so that only one row opens a transaction; it then stays open to the end of the
        // test.
        std::optional<Database::Transaction> transaction;
        if (inTransaction)
            transaction.emplace(*m_db);
        m_db->sendAhead(next, params);
        // What was sent ahead has drawn 1 by now, and this statement drops that answer. The later
        // run has to ask again and gets 2. Inside the transaction nothing was sent, so the run
        // draws 1.
        if (otherStatementFirst)
            QCOMPARE(m_db->value(QStringLiteral("SELECT 42")).toInt(), 42);
        QCOMPARE(m_db->value(next, params).toInt(), drawn);
        // currval is the last value drawn in this session. It shows that no further run followed
        // the one whose answer was taken.
        QCOMPARE(m_db->value(QStringLiteral("SELECT currval('ahead_seq')")).toInt(), drawn);
    }

    void aFailureSentAheadIsItsRunsFailure()
    {
        const QString sql = QStringLiteral("SELECT 1 / :zero");
        // Outside the try block on purpose: sending must not throw. The division by zero is raised
        // by the run() that takes the answer.
        m_db->sendAhead(sql, {{QStringLiteral("zero"), 0}});
        try {
            m_db->run(sql, {{QStringLiteral("zero"), 0}});
            QFAIL("the failure sent ahead was lost");
        } catch (const DatabaseError& e) {
            // 22012 is PostgreSQL's code for division by zero; the error keeps the server's own
            // code although it was fetched later.
            QCOMPARE(e.sqlState(), QByteArray("22012"));
        }
        QCOMPARE(m_db->value(QStringLiteral("SELECT 7")).toInt(), 7);
    }

    // A cancel or a detach stops what was sent ahead at once, and leaves the connection free.
    void aStatementSentAheadIsStopped_data()
    {
        QTest::addColumn<bool>("detach");
        QTest::newRow("cancel") << false;
        QTest::newRow("detach") << true;
    }
    void aStatementSentAheadIsStopped()
    {
        QFETCH(bool, detach);
        QElapsedTimer clock;
        clock.start();
        // A sleep of 20 seconds, far beyond the limit checked at the end, so that waiting for it
        // to finish would fail the test.
        m_db->sendAhead(QStringLiteral("SELECT pg_sleep(:s)"), {{QStringLiteral("s"), 20}});
        if (detach) {
            m_db->detach();
            // The host asks on the very connection the module has let go. libpq refuses a new
            // query while another one's result is pending, so detach() must have cleared it.
            QSqlQuery host(m_testDb->connection());
            QVERIFY2(host.exec(QStringLiteral("SELECT 1")), qPrintable(host.lastError().text()));
        } else {
            m_db->cancel();
            // The cancel also holds for the statements after the one sent ahead, until
            // resetCancel().
            QVERIFY_THROWS_EXCEPTION(StatementCancelled, m_db->run(QStringLiteral("SELECT 1")));
            m_db->resetCancel();
            QCOMPARE(m_db->value(QStringLiteral("SELECT 3")).toInt(), 3);
        }
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    // A write sent ahead inside a transaction counts only when its run() takes it: anything else first
    // stops it and leaves the transaction nothing but a rollback; outside a transaction it is not sent.
    void aWriteSentAheadCountsOnlyWhenTaken_data()
    {
        // The number of rows tells what happened: 1 when the insert counted once, 0 when it was
        // undone, and 2 would mean that it ran both ahead and in run().
        QTest::addColumn<QString>("then"); // what follows the sending
        QTest::addColumn<int>("kept");     // rows left in the key list
        QTest::newRow("its run takes it, then commit") << "take" << 1;
        QTest::newRow("another statement first") << "other" << 0;
        QTest::newRow("commit without its run") << "commit" << 0;
        QTest::newRow("left without commit") << "leave" << 0;
        QTest::newRow("outside a transaction: not sent") << "outside" << 1;
    }
    void aWriteSentAheadCountsOnlyWhenTaken()
    {
        QFETCH(QString, then);
        QFETCH(int, kept);
        // The sleep keeps the insert under way for 0.3 seconds, so the step that follows meets it
        // still running.
        const QString insert =
            QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) SELECT :key, 1 FROM pg_sleep(0.3)");
        const QVariantMap params{{QStringLiteral("key"), 8}};
        QElapsedTimer clock;
        clock.start();
        if (then == QLatin1String("outside")) {
            // With no transaction to roll back, a write could not be taken back, so nothing is
            // sent here. The run() after it does the one insert.
            m_db->sendWriteAhead(insert, params);
            m_db->run(insert, params);
        } else {
            Database::Transaction transaction(*m_db);
            m_db->sendWriteAhead(insert, params);
            if (then == QLatin1String("take")) {
                // The same text and the same values: that is how run() knows the answer sent ahead
                // is its own.
                m_db->run(insert, params);
                transaction.commit();
            } else if (then == QLatin1String("other")) {
                // Stopped under way: the transaction is aborted, and what follows says so.
                QVERIFY_THROWS_EXCEPTION(DatabaseError, m_db->run(QStringLiteral("SELECT 1")));
                QVERIFY_THROWS_EXCEPTION(DatabaseError, transaction.commit());
            } else if (then == QLatin1String("commit")) {
                // A commit does not quietly take the write along. Its outcome was never fetched,
                // so the commit fails and the transaction is rolled back.
                QVERIFY_THROWS_EXCEPTION(DatabaseError, transaction.commit());
            }
        }
        // Whichever way the block was left, the Transaction's destructor has ended the
        // transaction.
        QVERIFY(!m_db->inTransaction());
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM valto.clausula_in WHERE chave = 8")).toInt(), kept);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    void nestedTransactionLeavesTheDecisionToTheOuterOne()
    {
        {
            Database::Transaction outer(*m_db);
            {
                Database::Transaction inner(*m_db);
                m_db->InsereClausulaIn(5, 1);
                // The inner commit decides nothing: the transaction is still open afterwards, and
                // its row disappears with the outer one.
                inner.commit();
            }
            QVERIFY(m_db->inTransaction());
        } // outer left without commit: rolled back
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM valto.clausula_in")).toInt(), 0);
    }

    // A result that came is a result: a cancel asked as the answer arrives stops the work at its next
    // statement, and a write that was done is not told as cancelled.
    void aResultThatCameIsKeptDespiteACancel()
    {
        // Cancels when the wait ends, not when it begins: the answer is already there, and the run
        // must return it without throwing.
        m_db->setWaitHook([this](bool waiting) {
            if (!waiting)
                m_db->cancel();
        });
        // The sleep makes the insert last long enough for the wait hook to be called.
        const Rows written = m_db->run(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) "
                                                      "SELECT 6, 1 FROM pg_sleep(0.2)"));
        Q_UNUSED(written);
        m_db->setWaitHook({});
        // Asked on another session, which shows the row as committed; m_db itself refuses
        // statements at this point, as the next line checks.
        QCOMPARE(rowsOfKey(*m_testDb, 6), 1);
        QVERIFY_THROWS_EXCEPTION(StatementCancelled, m_db->run(QStringLiteral("SELECT 1")));
    }

    // A time-out the server set itself is its own error, not the user's cancel.
    void aServerTimeOutIsNotACancel()
    {
        // In milliseconds: the two-second sleep is stopped by the server after a tenth of a
        // second.
        m_db->run(QStringLiteral("SET statement_timeout = 100"));
        try {
            m_db->run(QStringLiteral("SELECT pg_sleep(2)"));
            QFAIL("the statement outlived its time-out");
        } catch (const StatementCancelled&) {
            QFAIL("a time-out was told as the user's cancel");
        } catch (const DatabaseError& e) {
            // 57014 is the code for a cancelled query, and the server sends it for a time-out and
            // for a cancel on request alike. The code cannot tell them apart; what differs is that
            // nobody called cancel() here.
            QCOMPARE(e.sqlState(), QByteArray("57014"));
        }
    }

    // The host called in with its own transaction open: the module's transaction joins it and neither
    // commits nor rolls back the host's work (a failure takes back only the module's part); the host's
    // decision holds for the rest.
    void theHostsTransactionIsJoined_data()
    {
        QTest::addColumn<bool>("moduleCommits");
        QTest::addColumn<bool>("hostCommits");
        // The host writes one row and the module one. Both stay only if both commit; if the module
        // leaves without committing, the host's row remains alone; if the host rolls back, nothing
        // does.
        QTest::addColumn<int>("kept");
        QTest::newRow("module commits, host rolls back") << true << false << 0;
        QTest::newRow("module fails, host commits: the module's part is taken back") << false << true << 1;
        QTest::newRow("module commits, host commits") << true << true << 2;
    }
    void theHostsTransactionIsJoined()
    {
        QFETCH(bool, moduleCommits);
        QFETCH(bool, hostCommits);
        QFETCH(int, kept);
        QSqlDatabase host = m_testDb->connection();
        // Begun through Qt, past m_db, so the module has to learn from the connection that a
        // transaction is already open.
        QVERIFY(host.transaction());
        QSqlQuery(QStringLiteral("INSERT INTO valto.clausula_in (chave, numero) VALUES (4, 1)"), host);
        {
            Database::Transaction transaction(*m_db);
            m_db->InsereClausulaIn(4, 2);
            if (moduleCommits)
                transaction.commit();
        }
        QCOMPARE(PQtransactionStatus(libpqOf(host)), PQTRANS_INTRANS); // still the host's, and open
        QCOMPARE(rowsOfKey(*m_testDb, 4), 0);                          // nothing committed by the module
        QVERIFY(hostCommits ? host.commit() : host.rollback());
        QCOMPARE(m_db->value(QStringLiteral("SELECT count(*) FROM valto.clausula_in WHERE chave = 4")).toInt(), kept);
    }

    // A COMMIT whose answer never comes is asked about on a connection of its own: work the server kept
    // is a success; work it did not keep is a lost connection, nothing in doubt.
    void aCommitWhoseAnswerIsLostIsAskedAbout_data()
    {
        QTest::addColumn<bool>("serverEndsTheSession");
        // The rows kept by the server, which is also what commit() must tell: 1 means that it
        // returned, 0 that it threw.
        QTest::addColumn<int>("kept");
        QTest::newRow("the answer lost, the work kept") << false << 1;
        QTest::newRow("the session ended during the commit") << true << 0;
    }
    void aCommitWhoseAnswerIsLostIsAskedAbout()
    {
        QFETCH(bool, serverEndsTheSession);
        QFETCH(int, kept);
        // The commit takes a second: a deferred trigger sleeps.
        m_testDb->exec(QStringLiteral(
            "CREATE TABLE public.slow_commit (id integer);"
            "CREATE FUNCTION public.slow_commit() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN PERFORM pg_sleep(1); RETURN NULL; END$$;"
            "CREATE CONSTRAINT TRIGGER slow_commit AFTER INSERT ON public.slow_commit DEFERRABLE INITIALLY DEFERRED "
            "FOR EACH ROW EXECUTE FUNCTION public.slow_commit();"));
        // Asked for before the commit, since m_db is busy, and in the end cut off, while the hook
        // runs.
        const int pid = m_db->value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        Database other;
        other.attach(m_testDb->openSession(QStringLiteral("other")));
        // The raw connection is needed to reach the socket underneath, which Qt does not offer.
        PGconn* connection = libpqOf(m_testDb->connection());
        m_db->setWaitHook([&](bool waiting) {
            if (!waiting)
                return;
            // The hook fires while the deferred trigger sleeps, before the work is committed.
            // Ending the session then undoes it. Shutting only the socket lets the server finish
            // the commit with no way to answer.
            if (serverEndsTheSession)
                other.run(QStringLiteral("SELECT pg_terminate_backend(:p)"), {{QStringLiteral("p"), pid}});
            else
                ::shutdown(PQsocket(connection), SHUT_RDWR); // the server commits, its answer cannot arrive
        });
        bool committed = false;
        try {
            Database::Transaction transaction(*m_db);
            m_db->run(QStringLiteral("INSERT INTO public.slow_commit VALUES (1)"));
            transaction.commit();
            // Reached only if commit() returned, so the flag is what the module told its caller.
            committed = true;
        } catch (const CommitInDoubt& e) {
            QFAIL(qPrintable(QStringLiteral("in doubt although the server can tell: ") + e.message()));
        } catch (const ConnectionLost&) {
        }
        m_db->setWaitHook({});
        // What the caller was told has to agree with what the server kept, which the next line
        // asks on the other session.
        QCOMPARE(committed, kept == 1);
        QCOMPARE(other.value(QStringLiteral("SELECT count(*) FROM public.slow_commit")).toInt(), kept);
    }

    // A statement that does not stop when told (it catches the cancel) is given up after a few seconds:
    // the connection is closed from this side and said lost, not left busy behind a "fine" connection.
    void aStatementThatIgnoresTheCancelIsGivenUp()
    {
        // Fetched first: m_db will have lost its connection by the time the session has to be
        // ended.
        const int pid = m_db->value(QStringLiteral("SELECT pg_backend_pid()")).toInt();
        m_db->setWaitHook([this](bool waiting) {
            if (waiting)
                QTimer::singleShot(50, m_db.get(), [this] { m_db->cancel(); });
        });
        QElapsedTimer clock;
        clock.start();
        // The loop catches each cancel as an exception and sleeps on, so the statement has no end
        // of its own. The module can only give up the connection, hence ConnectionLost and not
        // StatementCancelled.
        QVERIFY_THROWS_EXCEPTION(
            ConnectionLost,
            m_db->run(QStringLiteral("DO $$BEGIN LOOP BEGIN PERFORM pg_sleep(1); "
                                     "EXCEPTION WHEN query_canceled THEN NULL; END; END LOOP; END$$")));
        // The cancel goes out after 50 ms; the rest of the time is the module's own patience with
        // the server.
        QVERIFY2(clock.elapsed() < 9000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_db->connectionLost());
        m_db->setWaitHook({});
        Database other; // the server's side of the session loops on: it is ended
        other.attach(m_testDb->openSession(QStringLiteral("other")));
        other.run(QStringLiteral("SELECT pg_terminate_backend(:p)"), {{QStringLiteral("p"), pid}});
    }

    // Another user of the connection reads the module's result while the module waits for it: the
    // module says so, rather than failing with an empty message or taking someone else's rows.
    void aResultReadByAnotherUserIsSaidSo()
    {
        PGconn* connection = libpqOf(m_testDb->connection());
        // Plays the other user: it fetches results until PQgetResult gives null, which is how
        // libpq says that the statement is finished. Nothing is left for the module to read when
        // the hook returns.
        m_db->setWaitHook([connection](bool waiting) {
            if (!waiting)
                return;
            PQconsumeInput(connection);
            while (PGresult* result = PQgetResult(connection)) // blocks until the statement ends
                PQclear(result);
        });
        try {
            m_db->run(QStringLiteral("SELECT pg_sleep(0.2)"));
            QFAIL("a result read by someone else was taken as the statement's");
        } catch (const DatabaseError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("lido por outro usuário")), qPrintable(e.message()));
        }
        // Taken away before the next statement, which would otherwise lose its result the same way
        // if it had to wait.
        m_db->setWaitHook({});
        QCOMPARE(m_db->value(QStringLiteral("SELECT 3")).toInt(), 3); // the connection goes on
    }

    // The host left a query of its own running on the connection: it is read to its end, and the
    // module's statement runs on the freed connection.
    void aQueryTheHostLeftOpenIsDrained()
    {
        PGconn* connection = libpqOf(m_testDb->connection());
        // PQsendQuery returns at once and leaves the result unread; until it has been read, libpq
        // accepts no other query on the connection.
        QVERIFY(PQsendQuery(connection, "SELECT pg_sleep(0.3), 42"));
        // 7 and not 42: the host's rows are dropped, not taken for the module's own.
        QCOMPARE(m_db->value(QStringLiteral("SELECT 7")).toInt(), 7);
        QVERIFY(!m_db->connectionLost());
    }

    // The host dropped the session's prepared statements between two transactions: the next transaction
    // prepares them again instead of failing inside, where a statement cannot be sent twice.
    void aStatementTheHostDroppedIsPreparedAgainInATransaction()
    {
        const QString sql = QStringLiteral("SELECT CAST(:n AS integer) + 1");
        // Two runs, because a statement is prepared at its second one.
        for (int n = 0; n < 2; ++n)
            QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), n}}).toInt(), n + 1);
        QCOMPARE(m_db->preparedCount(), 1);
        // Sent straight through libpq, so m_db knows nothing of it and still counts the statement
        // as prepared.
        PQclear(PQexec(libpqOf(m_testDb->connection()), "DEALLOCATE ALL"));
        Database::Transaction transaction(*m_db);
        // Running a statement the server no longer has would abort the transaction, and a retry
        // inside it would be refused. The loss must be noticed without such a failure; 5 + 1 then
        // gives 6.
        QCOMPARE(m_db->value(sql, {{QStringLiteral("n"), 5}}).toInt(), 6);
        transaction.commit();
    }
};

// No GUI is needed, but an application object is: the timers that cancel or swap during a wait
// depend on its event loop.
QTEST_GUILESS_MAIN(TestSharedServices)
#include "tst_shared_services.moc"
