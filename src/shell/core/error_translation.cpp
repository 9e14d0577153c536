/*
 * Turns a caught error into the text the user reads, and keeps the list of accounting
 * inconsistencies on the server. userMessage picks the route by exception type, and
 * translatedMessage queries the database only when the text doesn't already announce a lost
 * connection.
 */
#include "shell/core/error_translation.h"

#include "shell/core/database.h"

namespace routing {

bool isAccountingError(const QString& text)
{
    return text.contains(QLatin1String("CTB_ONLINE"), Qt::CaseSensitive);
}

namespace {
const QString lost = QStringLiteral("\n\nA conexão com o banco de dados foi perdida: nada mais pode ser lido nem "
                                    "gravado. Feche a tela e abra-a de novo quando o servidor voltar a responder.");
} // namespace

QString translatedMessage(Database& db, const QString& text)
{
    // A server that is gone cannot be asked (a text that comes without its error says so by its start).
    if (text.startsWith(lostConnectionText))
        return text + lost;
    try {
        const QString message = db.value(QStringLiteral("SELECT valto.pkg_erro_mensagem_erro(:p1) AS mensagem"),
                                         {{QStringLiteral("p1"), text}})
                                    .toString();
        // A NULL or blank answer counts as no translation, so the original text still reaches the
        // user.
        if (!message.trimmed().isEmpty())
            return message;
    } catch (const std::exception&) {
        // Falls through to the untranslated text below.
    }
    // Asked only after the lookup gave nothing, since the connection may have dropped during it;
    // this chooses which note follows the text.
    if (db.connectionLost())
        return text + lost;
    return text + QStringLiteral("\n\n(Não foi possível consultar o banco de dados para traduzir esta mensagem.)");
}

QString userMessage(Database& db, const std::exception& error)
{
    // ConnectionLost derives from DatabaseError, so it has to be tested first, or the next test
    // would take it.
    if (dynamic_cast<const ConnectionLost*>(&error))
        return errorText(error) + lost;
    if (dynamic_cast<const DatabaseError*>(&error))
        return translatedMessage(db, errorText(error));
    return errorText(error);
}

namespace accounting {

void recordInconsistencies(Database& db)
{
    db.run(QStringLiteral("SELECT valto_fis.pkg_inconsistencia_contabil_grava_inconsistencia()"));
}

void clearInconsistencies(Database& db)
{
    // If either statement throws, commit() is not reached and leaving the scope rolls back; inside
    // a transaction already open, the outer one decides.
    Database::Transaction transaction(db);
    db.run(QStringLiteral("SELECT valto_fis.pkg_inconsistencia_contabil_zera_inconsistencia()"));
    db.run(QStringLiteral("DELETE FROM VALTO_FIS.INCONSISTENCIA_CONTABILIZACAO"));
    transaction.commit();
}

QString listSql()
{
    return QStringLiteral("SELECT I.*, SUBSTR(I.DESCRICAO_ERRO, 1, 250) AS DESCRICAO "
                          "FROM VALTO_FIS.INCONSISTENCIA_CONTABILIZACAO I ORDER BY I.DATA, I.ESPECIE");
}

} // namespace accounting

} // namespace routing
