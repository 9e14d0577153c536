#include "shell/core/data_module.h"

namespace routing {

namespace {
const QString sessionMarker = QStringLiteral("*BDE*");
}

TDataModule_Library::TDataModule_Library(QObject* parent)
    : QObject(parent)
{}

void TDataModule_Library::DBSync(const QSqlDatabase& host)
{
    m_database.detach();
    m_database.attach(host);
    m_database.setParameters(LeParametrosSessao());
    bool ok = false;
    const int language = m_database.parameter(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
    m_language = ok ? language : Portuguese;
}

QStringList TDataModule_Library::LeParametrosSessao()
{
    QStringList lines;
    Rows rows = m_database.run(QStringLiteral("SELECT name, c_value FROM valto.valto_session "
                                              "WHERE name LIKE '*BDE*%' ORDER BY n_value"));
    while (rows.next()) {
        QString key = rows.value(0).toString();
        key.remove(sessionMarker);
        lines << key + QLatin1Char('=') + rows.value(1).toString();
    }
    m_database.run(QStringLiteral("DELETE FROM valto.valto_session WHERE name LIKE '*BDE*%'"));
    return lines;
}

} // namespace routing
