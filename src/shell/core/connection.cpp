#include "shell/core/connection.h"

#include "shell/core/database.h"
#include "shell/core/error.h"

#include <QSqlError>
#include <QUrl>

namespace routing {

QSqlDatabase openConnection(const QString& url, const QString& connectionName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    if (!url.isEmpty()) {
        const QUrl parsed(url, QUrl::StrictMode);
        if (!parsed.isValid() ||
            (parsed.scheme() != QLatin1String("postgresql") && parsed.scheme() != QLatin1String("postgres")))
            throw Error(QStringLiteral(
                "Endereço de banco de dados inválido: use postgresql://usuario:senha@servidor:porta/banco"));
        db.setHostName(parsed.host());
        if (parsed.port() > 0)
            db.setPort(parsed.port());
        db.setDatabaseName(parsed.path().mid(1));
        db.setUserName(parsed.userName());
        db.setPassword(parsed.password());
    }
    if (!db.open()) {
        const QString reason = db.lastError().databaseText().trimmed();
        throw DatabaseError(QStringLiteral("Não foi possível conectar ao banco de dados: ") + reason);
    }
    return db;
}

void startHostSession(Database& db, int company)
{
    // A database without the host's schema says so in words, with the way to load it.
    if (db.value(QStringLiteral("SELECT to_regnamespace('valto') IS NOT NULL")).toBool() == false)
        throw Error(
            QStringLiteral("O banco de dados %1 não é um banco do ERP: falta o esquema \"valto\". Carregue-o com "
                           "psql -v ON_ERROR_STOP=1 -d %1 -f db/host_schema.sql (e db/demo_data.sql para os "
                           "dados de demonstração).")
                .arg(db.value(QStringLiteral("SELECT current_database()")).toString()));
    // The rows of ended sessions go, and this one gets its regional parameters: one round trip.
    db.run(QStringLiteral("SELECT valto.limpa_sessoes_encerradas(), valto.set_nls_parameters()"));
    const QVariantMap params{{QStringLiteral("empresa"), company}};
    if (db.value(QStringLiteral("SELECT valto.permissao_empresa(:empresa)"), params).toInt() != 1)
        throw Error(QStringLiteral("Usuário sem permissão para a empresa %1.").arg(company));
    db.run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(:empresa)"), params);
}

QString urlPasswordWarning(const QString& url)
{
    if (url.isEmpty() || QUrl(url).password().isEmpty())
        return {};
    return QStringLiteral("aviso: a senha informada em --db fica visível a outros usuários desta máquina; use "
                          "PGPASSWORD ou o arquivo ~/.pgpass.");
}

} // namespace routing
