#pragma once

#include <QSqlDatabase>
#include <QString>

namespace routing {

class Database;

// Opens a PostgreSQL connection from "postgresql://user:password@host:port/dbname"; without a URL
// libpq's PG* environment variables apply. Throws with the server's reason when it cannot connect.
QSqlDatabase openConnection(const QString& url, const QString& connectionName);
// The warning for a connection URL that carries a password (anyone on the machine sees a command's
// arguments); empty when it carries none.
QString urlPasswordWarning(const QString& url);

// What the host does for a session it opens: forget the hand-over rows of finished sessions, check
// the user's right to the company and make it the session's current company.
void startHostSession(Database& db, int company);

} // namespace routing
