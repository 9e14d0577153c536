/*
 * Brings the module's tables up to the version this build needs. The installed version is first
 * read without a lock, so a database that is already current costs only queries; otherwise the
 * check is repeated under an advisory lock, and the script runs only if the version still falls
 * short.
 */
#include "shell/core/module_schema.h"

#include "shell/core/database.h"
#include "shell/core/module_schema_sql.h"

#include <QStringList>

namespace routing {

namespace {

// The kind of work the installer's lock is taken for.
constexpr int lockSpace = 0x4D4F4453;

// Every table db/module_schema.sql makes.
const QStringList moduleTables{QStringLiteral("valto_mat.integracao_log_reenvio"),
                               QStringLiteral("valto_mat.integracao_execucao"),
                               QStringLiteral("valto_mat.integracao_execucao_arquivo"),
                               QStringLiteral("valto_mat.integracao_pedido_envio"),
                               QStringLiteral("valto_mat.integracao_execucao_publicacao"),
                               QStringLiteral("valto_mat.integracao_modulo_versao")};

bool schemaCurrent(Database& db)
{
    // A newer schema also counts as current: with moduleSchemaVersion at 4, an installed 5 is left
    // alone and a 3 runs the script.
    return installedModuleSchemaVersion(db) >= moduleSchemaVersion;
}

} // namespace

const QStringList& moduleTableNames()
{
    return moduleTables;
}

int installedModuleSchemaVersion(Database& db)
{
    // to_regclass gives NULL for a name it does not find instead of raising an error, so one
    // missing table is enough to make bool_and false.
    const bool tablesThere =
        db.value(QStringLiteral(
                     "SELECT bool_and(to_regclass(T) IS NOT NULL) FROM unnest(string_to_array(:tables, ',')) T"),
                 {{QStringLiteral("tables"), moduleTables.join(QLatin1Char(','))}})
            .toBool();
    // The version table may itself be missing, so it is queried only past this point. When it
    // exists but is empty, coalesce gives 0 as well.
    if (!tablesThere)
        return 0;
    return db.value(QStringLiteral("SELECT coalesce(max(versao), 0) FROM valto_mat.integracao_modulo_versao")).toInt();
}

void ensureModuleSchema(Database& db)
{
    try {
        if (schemaCurrent(db))
            return;
        Database::Transaction transaction(db);
        // Two sessions that find the tables missing: the second waits for the first, then finds them made.
        db.run(QStringLiteral("SELECT pg_advisory_xact_lock(:space, 0)"), {{QStringLiteral("space"), lockSpace}});
        if (!schemaCurrent(db))
            db.run(QString::fromUtf8(moduleSchemaSql));
        transaction.commit();
    } catch (const DatabaseError& e) {
        // 42501 is PostgreSQL's insufficient_privilege; other database errors pass on unchanged.
        // The first version check is inside the try too, because reading the tables can be refused
        // just as creating them can.
        if (e.sqlState() != "42501")
            throw;
        throw Error(QStringLiteral("As tabelas do módulo de integração (valto_mat.integracao_*) não existem, são de "
                                   "uma versão anterior ou não estão liberadas para este usuário: peça ao "
                                   "administrador do banco de dados que execute db/module_schema.sql. (%1)")
                        .arg(e.message()));
    }
}

} // namespace routing
