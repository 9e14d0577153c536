#pragma once

#include "shell/core/clock.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace routing {

class Database;

namespace site_check {

enum class Level { Ok, Warning, Error };

// One thing the check looked at: what it found and, when it is not OK, what to do.
struct Finding {
    Level level = Level::Ok;
    QString subject; // "Banco de dados", "Empresa 3: pasta de exportação"
    QString text;
    QString advice;
};

// "OK", "AVISO", "ERRO".
QString levelName(Level level);
// A finding as one line: "ERRO  Empresa 3: pasta de exportação: ... Crie a pasta ...".
QString lineOf(const Finding& finding);

struct Request {
    std::optional<int> company; // every company with sales parameters when none
    bool login = false;         // also ask each monitoring service for a token
    WorkstationClock clock = systemClock();
};

using Report = std::function<void(const Finding&)>;

// The settings files: found, readable, not readable by others when they hold passwords.
void checkSettingsFiles(const Report& report);
// Everything that needs the database, on a session that is open: its server, the module's tables and the
// user's rights on them, each company's settings, export folder and services, the monitoring service,
// the clocks, failed calls waiting and runs that did not end. The session's company is left as it was.
void checkSession(Database& db, const Request& request, const Report& report);
// The whole check the command line runs: the settings files, then the database reached with url (the PG*
// variables when empty) and checkSession() on it.
void checkSite(Database& db, const QString& url, const Request& request, const Report& report);

} // namespace site_check
} // namespace routing
