/*
 * Checks that the module's two tables exist and otherwise runs the schema script in one
 * transaction, turning a database failure into a message the user can act on.
 */
#include "monitoring/core/module_schema.h"

#include "monitoring/core/module_schema_sql.h"
#include "shell/core/database.h"

namespace routing::monitoring {

void ensureModuleSchema(Database& db)
{
    // to_regclass gives null for an unknown name instead of raising an error. One missing table is
    // enough to run the script.
    const bool present =
        db.value(QStringLiteral("SELECT to_regclass('valto_mat.integracao_log_reenvio') IS NOT NULL\n"
                                "   AND to_regclass('valto_mat.integracao_modulo_versao') IS NOT NULL"))
            .toBool();
    if (!present) {
        try {
            Database::Transaction transaction(db);
            db.run(QString::fromUtf8(moduleSchemaSql));
            transaction.commit();
        } catch (const DatabaseError& e) {
            throw Error(QStringLiteral("As tabelas do módulo de integração (valto_mat.integracao_log_reenvio) não "
                                       "existem e não puderam ser criadas por este usuário: peça ao administrador "
                                       "do banco de dados que execute db/module_schema.sql. (%1)")
                            .arg(e.message()));
        }
    }
}

} // namespace routing::monitoring
