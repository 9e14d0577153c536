#pragma once

#include <QString>
#include <exception>

namespace routing {

class Database;

// Errors raised by the host's online accounting carry this marker (compared with case).
bool isAccountingError(const QString& text);

// The server's message for the user for an error's text. When the server cannot be asked (the
// connection is gone, say), the original text with a note saying so: never an empty message.
QString translatedMessage(Database& db, const QString& text);
// The user's text of an error: a database error as the server translates it, any other as it is.
QString userMessage(Database& db, const std::exception& error);

// The online accounting's inconsistencies: recorded into VALTO_FIS.INCONSISTENCIA_CONTABILIZACAO,
// listed, then cleared again.
namespace accounting {
void recordInconsistencies(Database& db);
void clearInconsistencies(Database& db);
QString listSql();
} // namespace accounting

} // namespace routing
