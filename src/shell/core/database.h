#pragma once

#include "shell/core/error.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantMap>

namespace routing {

// How a statement's error begins when the server has dropped the connection.
extern const QString lostConnectionText;

// How the module connects by itself when a query runs before the host attached its connection.
struct FallbackSettings {
    QString host;
    int port = 0;
    QString databaseName;
    QString userName;
    QString password;
    // Reads the [fallback] group of the module's settings file (never built in).
    static FallbackSettings fromSettings();
};

// The module's one database ("Data_Base"): the host's open connection when attached, otherwise a
// connection of its own opened on first use. Every value is bound; identifiers that must be put into
// a statement are checked first.
class Database : public QObject {
    Q_OBJECT
public:
    explicit Database(QObject* parent = nullptr);
    ~Database() override;

    // Uses the host's connection; refuses one that lives in another thread.
    void attach(const QSqlDatabase& host);
    // Drops the connection without closing the host's; a fallback connection of our own is closed.
    void detach();
    bool isAttached() const { return m_attached; }
    bool isOpen() const;
    // Whether the server has dropped the connection (restarted, or the session was ended); reads what
    // the server may have sent, so it notices a drop while nothing runs.
    bool connectionLost();

    // Connection parameters as "KEY=value" lines (from the host's session hand-over).
    void setParameters(const QStringList& lines) { m_parameters = lines; }
    const QStringList& parameters() const { return m_parameters; }
    // Value of a parameter, key looked up without regard to case; null when missing.
    QString parameter(const QString& key) const;
    void setFallbackSettings(const FallbackSettings& settings) { m_fallback = settings; }

    QSqlDatabase connection();

    // Runs a statement with its ":name" placeholders bound from params (as the driver's own literals, in one
    // round trip); throws DatabaseError.
    QSqlQuery run(const QString& sql, const QVariantMap& params = {});
    // First column of the first row, or a null value when there is no row.
    QVariant value(const QString& sql, const QVariantMap& params = {});

    // Shared services.
    QDateTime DataHoraServidor();
    int EmpresaAtual();
    QString NomeEmpresa(double empresa);
    QString UsuarioBanco();
    int CodigoUsuarioBanco();
    double ProximoSequencial(const QString& sequence);
    // The next count values of a sequence, in the order drawn.
    QList<qint64> ProximosSequenciais(const QString& sequence, int count);
    // The condition, when given, is program text (never user input) and is added as "AND (condition)".
    QVariant ConsultaValor(const QString& table,
                           const QString& field,
                           const QString& keyField,
                           const QVariant& keyValue,
                           const QString& condition = {});
    void LimpaClausulaIn(int key);
    // Numbers go to NUMERO, dates to DATA, text to CARACTER; any other type is refused.
    void InsereClausulaIn(int key, const QVariant& value);
    // Adds many numbers to a key list in one statement.
    void InsereClausulaInNumeros(int key, const QList<double>& values);

    // A plain, optionally schema-qualified, identifier.
    static bool isIdentifier(const QString& name);
    // Throws when name is not a plain (optionally schema-qualified) identifier.
    static QString checkedIdentifier(const QString& name);

    // A transaction that commits on commit() and rolls back when left without it; inside one that is
    // already open it does nothing, so the outer one decides.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

    private:
        Database& m_db;
        bool m_owner = false;
        bool m_done = false;
    };
    bool inTransaction() const { return m_transactionDepth > 0; }
    // Changes whenever another database session is attached, so long work can tell that the session it
    // began in (its locks, its key lists) is gone.
    int sessionNumber() const { return m_sessionNumber; }

    // A lock every session of the database sees, taken without waiting and held until it goes away or
    // the session ends (a lost connection frees it). space names the kind of work, key its object. The
    // same session asking again (a second screen, a click during the work) is refused too.
    class SessionLock {
    public:
        SessionLock(Database& db, int space, int key);
        ~SessionLock();
        SessionLock(const SessionLock&) = delete;
        SessionLock& operator=(const SessionLock&) = delete;
        // False when another session holds it.
        bool acquired() const { return m_acquired; }

    private:
        Database& m_db;
        QVariantMap m_key;
        bool m_acquired = false;
        int m_session = 0;
    };

Q_SIGNALS:
    // Screens close their lists when the connection is about to change.
    void aboutToDetach();

private:
    void openFallback();
    QString m_fallbackName;
    QSqlDatabase m_db;
    bool m_attached = false;
    QStringList m_parameters;
    FallbackSettings m_fallback;
    int m_transactionDepth = 0;
    int m_sessionNumber = 0;
    QSet<std::pair<int, int>> m_heldLocks;
};

} // namespace routing
