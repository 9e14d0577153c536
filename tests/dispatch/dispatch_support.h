#pragma once

// What the dispatch tests share: company 20 of fixture.sql with a layout and an export folder of the test's
// own, and no marks left in the key lists.

#include "support/test_database.h"

#include <QDir>

namespace routing::test {

inline void loadDispatchCompany(const TestDatabase& testDb, int layout, const QString& folder)
{
    testDb.execScript(QStringLiteral(ROUTING_SOURCE_DIR "/tests/dispatch/fixture.sql"));
    testDb.exec(QStringLiteral("DELETE FROM valto.clausula_in"));
    testDb.exec(QStringLiteral("UPDATE valto_ven.parametros SET layout_exportacao_dados = :l, "
                               "caminho_gravacao_arquivo_exp = :f"),
                {{QStringLiteral("l"), layout}, {QStringLiteral("f"), folder}});
    QDir().mkpath(folder); // the generic planner's and Visilog's files need it to exist
}

} // namespace routing::test
