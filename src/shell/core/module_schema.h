#pragma once

#include <QStringList>

namespace routing {

class Database;

// The version of the module's own tables that this build writes.
constexpr int moduleSchemaVersion = 4;

// Makes sure the module's own tables (db/module_schema.sql) are at this build's version, running the
// script when they are missing or older (it changes nothing that is there). Without the right to create
// them, throws an Error that says which script the database's administrator must run.
void ensureModuleSchema(Database& db);

// The version of the module's tables the database holds; 0 when any of them is missing.
int installedModuleSchemaVersion(Database& db);
// Every table of the module, schema-qualified.
const QStringList& moduleTableNames();

} // namespace routing
