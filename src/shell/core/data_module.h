#pragma once

#include "shell/core/database.h"

#include <QObject>

namespace routing {

// The module's shared data: the "Data_Base" connection with the host's session parameters and the
// active language.
class TDataModule_Library : public QObject {
    Q_OBJECT
public:
    enum Language { Portuguese = 1, Spanish = 2, English = 3 };

    explicit TDataModule_Library(QObject* parent = nullptr);

    Database& Database1() { return m_database; }
    // Language of siLangDispatcher_Main; captions and messages are Portuguese whatever it is.
    int activeLanguage() const { return m_language; }

    // Attaches the host's connection, takes over the session parameters the host left for this
    // session and picks the language. Errors reach the caller; the state reached so far stays.
    void DBSync(const QSqlDatabase& host);
    // The host's "*BDE*" rows as "KEY=value" lines in n_value order; the rows are deleted.
    QStringList LeParametrosSessao();

private:
    Database m_database;
    int m_language = Portuguese;
};

} // namespace routing
