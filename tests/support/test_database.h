#pragma once

#include "shell/core/database.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>

namespace routing::test {

// A database of its own for one test, copied from the template that holds the host schema
// (scripts/test builds it), dropped again at the end. Connection settings come from the PG* variables.
class TestDatabase {
public:
    explicit TestDatabase(const QString& templateName = {});
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    const QString& name() const { return m_name; }
    // The main connection (the "host's"), open.
    QSqlDatabase connection() const { return QSqlDatabase::database(m_connectionName); }
    // Another database session on the same database.
    QSqlDatabase openSession(const QString& connectionName) const;
    // Runs a statement on the main connection (through the module's own wrapper); throws routing::DatabaseError.
    void exec(const QString& sql, const QVariantMap& params = {}) const;
    QVariant value(const QString& sql, const QVariantMap& params = {}) const;
    // Runs a file of statements (no psql meta-commands) on the main connection.
    void execScript(const QString& path) const;
    // Moves the server clock (valto.sysdate()) by the given seconds.
    void setServerClockOffset(qint64 seconds) const;
    // Lets the current database user use these companies.
    void grantCompanies(const QList<int>& companies) const;

private:
    QString m_name;
    QString m_connectionName;
    QStringList m_extraConnections;
};

// A test's own database with the module's Database attached to it, loaded with a fixture script.
struct AttachedDatabase {
    explicit AttachedDatabase(const QString& fixtureScript);
    TestDatabase testDb;
    Database db;
};

} // namespace routing::test
