#pragma once

#include "shell/core/cancellable_wait.h"
#include "shell/core/error.h"
#include "shell/core/rows.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

struct pg_conn;
struct pg_cancel;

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

// What ends a statement the user cancelled (the "Cancelar" of a wait, or SIGINT on the command line).
// A statement whose result came is never one: the cancel stops the work at its next statement.
class StatementCancelled : public Error {
public:
    StatementCancelled();
};

// The module's one database ("Data_Base"): the host's open connection when attached, otherwise a
// connection of its own opened on first use. Statements go to the server through libpq on that
// connection with their values bound as parameters (never written into the text); the statements a
// session repeats are prepared once and reused. Identifiers that must be put into a statement are
// checked first.
class Database : public QObject, public CancellableWait {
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

    // Runs a statement with its ":name" placeholders bound from params (a placeholder without a value is
    // NULL); throws DatabaseError, or StatementCancelled. A statement without params goes as it is and
    // may hold several commands.
    Rows run(const QString& sql, const QVariantMap& params = {});
    // First column of the first row, or a null value when there is no row.
    QVariant value(const QString& sql, const QVariantMap& params = {});
    // Sends a read the caller is about to run(), so that the server works on it while the caller works
    // on what it has: the run() of the same text and values takes its result. Any other statement first
    // waits for it and drops it (its run() then runs it again). Sent only outside a transaction and one
    // at a time (otherwise the run() simply runs it); a cancel or a detach stops it.
    void sendAhead(const QString& sql, const QVariantMap& params);
    // The same for a write inside a transaction, so that the server records while the caller finishes
    // what the write stands for (a file, say); its run() takes the result. Any other statement first
    // stops it, and the transaction can then only roll back: its commit() throws. Outside a transaction
    // nothing is sent.
    void sendWriteAhead(const QString& sql, const QVariantMap& params);
    // run() for the bookkeeping a cancelled run still owes (its lock given back, its journal row ended):
    // runs even when the work was cancelled, and leaves the cancel in place.
    Rows runDespiteCancel(const QString& sql, const QVariantMap& params = {});
    // The same for every statement while it lives: what a run owes after work that is done (a cancel
    // asked as the work's result came stops what follows, not the account of what was done). A cancel
    // asked meanwhile stops these statements too.
    class DespiteCancel {
    public:
        explicit DespiteCancel(Database& db);
        ~DespiteCancel();
        DespiteCancel(const DespiteCancel&) = delete;
        DespiteCancel& operator=(const DespiteCancel&) = delete;

    private:
        Database& m_db;
        bool m_cancelled;
        bool m_signalled;
    };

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
    // The key list then holds these numbers alone: LimpaClausulaIn and InsereClausulaInNumeros in one statement.
    void SubstituiClausulaInNumeros(int key, const QList<double>& values);

    // While a statement waits longer than a moment, hook(true) is called, then window messages run
    // (the hook decides which input gets through), and hook(false) when it ends. Without a hook the
    // wait blocks.
    void setWaitHook(std::function<void(bool waiting)> hook) override { m_waitHook = std::move(hook); }
    std::function<void(bool waiting)> waitHook() const override { return m_waitHook; }
    // Stops the statement under way and refuses every later one until resetCancel(); they end as
    // StatementCancelled.
    void cancel() override;
    void resetCancel() { m_cancelled = false; }
    // For a signal handler: cancels the statement of any Database under way, and refuses every later
    // one as cancelled. Safe inside a signal handler.
    static void cancelFromSignal();

    // How many statements the current session holds prepared.
    int preparedCount() const;

    // A plain, optionally schema-qualified, identifier.
    static bool isIdentifier(const QString& name);
    // Throws when name is not a plain (optionally schema-qualified) identifier.
    static QString checkedIdentifier(const QString& name);

    // A transaction that commits on commit() and rolls back when left without it; inside one that is
    // already open it does nothing, so the outer one decides. A transaction the host left open on the
    // connection is joined the same way: the module never commits or rolls back the host's work. A
    // COMMIT whose answer is lost is asked about on a connection of its own: commit() returns when the
    // server kept the work, and throws CommitInDoubt when it cannot tell.
    class Transaction {
    public:
        explicit Transaction(Database& db);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();
        // Whether this transaction is the module's own, which commit() commits; a joined one of the
        // host's is not done until the host commits it.
        bool owned() const { return m_owner; }

    private:
        Database& m_db;
        int m_session;
        bool m_owner = false;
        bool m_joined = false; // the outermost of the module's inside the host's transaction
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
    struct Prepared {
        QByteArray name;
        int uses = 0;
        bool ready = false;
    };
    // The statement sent ahead of its run().
    struct Ahead {
        QString sql;
        QVariantMap params;
        pg_conn* connection = nullptr;
        int session = 0;
        bool write = false;
    };
    struct Numbered {
        QByteArray text;   // placeholders as $1, $2, ...
        QStringList names; // the placeholder of each number
    };

    void openFallback();
    pg_conn* liveConnection();
    void beginTransaction();
    void commitTransaction();
    void rollbackTransaction() noexcept;
    // A connection's parameters (server, database, user and the rest), for another connection like it.
    using ConnectionOptions = std::vector<std::pair<QByteArray, QByteArray>>;
    static ConnectionOptions connectionOptions(pg_conn* connection);
    // Whether the server committed the transaction, asked on a new connection: nullopt when it cannot say.
    static std::optional<bool> committedElsewhere(const ConnectionOptions& options, const QByteArray& transactionId);
    const Numbered& numbered(const QString& sql);
    void followSession(pg_conn* connection);
    void send(const QString& sql, const QVariantMap& params, bool write);
    const Prepared* preparedFor(pg_conn* connection, const QString& sql, const Numbered& statement);
    struct pg_result* execute(pg_conn* connection, const QString& sql, const QVariantMap& params);
    struct pg_result* awaitResult(pg_conn* connection);
    void drainForeign(pg_conn* connection);
    [[noreturn]] void giveUp(pg_conn* connection);
    void waitUntilReady(pg_conn* connection);
    [[noreturn]] void fail(pg_conn* connection, struct pg_result* result);
    Rows rowsOf(pg_conn* connection, struct pg_result* result);
    // The result sent ahead when it is this statement's; another statement's is dropped.
    struct pg_result* takeAhead(pg_conn* connection, const QString& sql, const QVariantMap& params);
    // Reads the answer of the statement sent ahead (stopping it first when stop) and forgets it.
    void dropAhead(bool stop);
    // Asks the server to stop the statement under way on this session.
    void requestCancel();

    QString m_fallbackName;
    QSqlDatabase m_db;
    bool m_attached = false;
    QStringList m_parameters;
    FallbackSettings m_fallback;
    int m_transactionDepth = 0;
    int m_sessionNumber = 0;
    QSet<std::pair<int, int>> m_heldLocks;

    QHash<QString, Numbered> m_numbered;
    QHash<QString, Prepared> m_prepared;
    QByteArray m_statementPrefix;
    int m_preparedSerial = 0;
    pg_conn* m_preparedConnection = nullptr;
    int m_preparedBackend = 0;
    pg_cancel* m_canceller = nullptr;
    std::optional<Ahead> m_ahead;
    bool m_writeAheadLost = false; // a write sent ahead was stopped: its transaction cannot commit
    std::function<void(bool)> m_waitHook;
    bool m_cancelled = false;
    bool m_waiting = false;
};

} // namespace routing
