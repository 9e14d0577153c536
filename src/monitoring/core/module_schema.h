#pragma once

namespace routing {
class Database;
}

namespace routing::monitoring {

// The version of the module's own tables that this build writes.
constexpr int moduleSchemaVersion = 1;

// Makes sure the module's own tables (db/module_schema.sql) exist, creating them when missing (the script
// changes nothing that is there). Without the right to create them, throws an
// Error that says which script the database's administrator must run.
void ensureModuleSchema(Database& db);

} // namespace routing::monitoring
