#include "shell/core/module_schema.h"

#include "shell/core/database.h"
#include "shell/core/module_schema_sql.h"

#include <QStringList>

namespace routing {

namespace {

// Every table db/module_schema.sql makes.
const QStringList moduleTables{QStringLiteral("valto_mat.integracao_log_reenvio"),
                               QStringLiteral("valto_mat.integracao_execucao"),
                               QStringLiteral("valto_mat.integracao_execucao_arquivo"),
                               QStringLiteral("valto_mat.integracao_pedido_envio"),
                               QStringLiteral("valto_mat.integracao_modulo_versao")};

bool schemaCurrent(Database& db)
{
    const bool tablesThere =
        db.value(QStringLiteral(
                     "SELECT bool_and(to_regclass(T) IS NOT NULL) FROM unnest(string_to_array(:tables, ',')) T"),
                 {{QStringLiteral("tables"), moduleTables.join(QLatin1Char(','))}})
            .toBool();
    if (!tablesThere)
        return false;
    return db
        .value(QStringLiteral("SELECT coalesce(max(versao), 0) >= :version FROM valto_mat.integracao_modulo_versao"),
               {{QStringLiteral("version"), moduleSchemaVersion}})
        .toBool();
}

} // namespace

void ensureModuleSchema(Database& db)
{
    if (schemaCurrent(db))
        return;
    try {
        Database::Transaction transaction(db);
        db.run(QString::fromUtf8(moduleSchemaSql));
        transaction.commit();
    } catch (const DatabaseError& e) {
        throw Error(QStringLiteral("As tabelas do módulo de integração (valto_mat.integracao_*) não existem ou "
                                   "são de uma versão anterior e não puderam ser criadas por este usuário: peça "
                                   "ao administrador "
                                   "do banco de dados que execute db/module_schema.sql. (%1)")
                        .arg(e.message()));
    }
}

} // namespace routing
