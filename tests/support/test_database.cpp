/*
 * Gives each test its own PostgreSQL database, cloned from a template and dropped when the
 * TestDatabase goes away. Creating and dropping go through a short-lived connection to the
 * "postgres" database, since a database cannot be dropped from a session inside it. The statement
 * helpers look up the main connection by name and wrap it in a fresh Database for each call, so
 * they share nothing but the session. Failures are thrown, except in the destructor, which only
 * warns.
 */
#include "support/test_database.h"

#include "shell/core/database.h"
#include "shell/core/error.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

namespace routing::test {

namespace {

QAtomicInt counter;

QSqlDatabase openOn(const QString& databaseName, const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setDatabaseName(databaseName);
    if (!db.open())
        throw DatabaseError(QStringLiteral("cannot connect to test database %1: %2 (is scripts/db running and are "
                                           "the PG* variables set?)")
                                .arg(databaseName, db.lastError().text()));
    return db;
}

// Statements of the maintenance connection, which take no values.
void runPlain(QSqlDatabase db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DatabaseError(sql + QStringLiteral(": ") + query.lastError().text());
}

void withAdmin(const std::function<void(QSqlDatabase)>& action)
{
    // The inner scope makes the admin handle die before removeDatabase(), which Qt requires: a
    // connection still held by a QSqlDatabase counts as in use.
    const QString name = QStringLiteral("routing-test-admin");
    {
        QSqlDatabase admin = openOn(QStringLiteral("postgres"), name);
        action(admin);
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

TestDatabase::TestDatabase(const QString& templateName)
{
    const QString source = templateName.isEmpty()
                               ? qEnvironmentVariable("ROUTING_TEST_TEMPLATE", QStringLiteral("routing_template"))
                               : templateName;
    // The process id separates test programs running side by side, the counter separates databases
    // within one. Application "test-foo" with pid 4711 gets t_testfoo_4711_0, then
    // t_testfoo_4711_1. Lower case and no hyphens matter because the SQL below uses the name
    // unquoted.
    m_name = QStringLiteral("t_%1_%2_%3")
                 .arg(QCoreApplication::applicationName().toLower().remove(QLatin1Char('-')))
                 .arg(QCoreApplication::applicationPid())
                 .arg(counter.fetchAndAddRelaxed(1));
    withAdmin([&](QSqlDatabase admin) {
        // Process ids get reused, so a database left by a killed run may already have this name.
        runPlain(admin, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_name));
        runPlain(admin, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_name, source));
    });
    m_connectionName = m_name + QStringLiteral("-main");
    openOn(m_name, m_connectionName);
}

TestDatabase::~TestDatabase()
{
    for (const QString& name : std::as_const(m_extraConnections) + QStringList{m_connectionName}) {
        // The false keeps Qt from reopening a closed connection just to close it.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    try {
        withAdmin([&](QSqlDatabase admin) {
            // FORCE ends sessions still connected to the database, which would otherwise block the
            // drop.
            runPlain(admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
        });
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
    }
}

QSqlDatabase TestDatabase::openSession(const QString& connectionName) const
{
    // Recorded before opening, so the destructor also removes a connection whose open failed.
    const_cast<TestDatabase*>(this)->m_extraConnections << connectionName;
    return openOn(m_name, connectionName);
}

void TestDatabase::exec(const QString& sql, const QVariantMap& params) const
{
    Database db;
    db.attach(connection());
    db.run(sql, params);
}

void TestDatabase::execScript(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("cannot read %1").arg(path));
    exec(QString::fromUtf8(file.readAll()));
}

QVariant TestDatabase::value(const QString& sql, const QVariantMap& params) const
{
    Database db;
    db.attach(connection());
    return db.value(sql, params);
}

void TestDatabase::setServerClockOffset(qint64 seconds) const
{
    // Replaces the offset instead of adding to it: calling with 60 twice leaves 60, not 120.
    exec(QStringLiteral("UPDATE valto.relogio_servidor SET deslocamento = make_interval(secs => :s)"),
         {{QStringLiteral("s"), double(seconds)}});
}

void TestDatabase::grantCompanies(const QList<int>& companies) const
{
    for (int company : companies)
        exec(QStringLiteral("INSERT INTO valto.usuario_empresa (usuario, codigo_empresa) "
                            "VALUES (current_user, :c) ON CONFLICT DO NOTHING"),
             {{QStringLiteral("c"), company}});
}

AttachedDatabase::AttachedDatabase(const QString& fixtureScript)
{
    // testDb is declared before db, so it exists by now and is destroyed after db, once the
    // wrapper is gone.
    db.attach(testDb.connection());
    testDb.execScript(fixtureScript);
}

} // namespace routing::test
