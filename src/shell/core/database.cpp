#include "shell/core/database.h"

#include "shell/core/logging.h"
#include "shell/core/run_aside.h"
#include "shell/core/settings.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUuid>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace routing {

const QString lostConnectionText = QStringLiteral("A conexão com o banco de dados foi perdida: ");

namespace {

// How the log names a statement: its first words. Values are bound, never in the text, so none shows.
QString statementLabel(const QString& sql)
{
    const QString text = sql.simplified();
    return text.size() <= 72 ? text : text.left(72) + QStringLiteral("...");
}

// The rows a query returned, or those a command changed.
qint64 rowCount(const Rows& rows)
{
    return rows.columnCount() > 0 ? rows.size() : rows.affectedRows();
}

// Statement texts whose placeholders are remembered, and statements a session keeps prepared, at most.
constexpr qsizetype maxNumberedTexts = 2000;
constexpr qsizetype maxPreparedStatements = 500;
// A statement waits this long before the wait hook is called and window messages start to run, then
// looks at them this often; without a hook it still looks now and then for a cancel.
constexpr qint64 hookAfterMs = 10;
constexpr int pollWhileHookedMs = 15;
constexpr int pollMs = 200;
// How long a cancelled statement may take to say so before the connection is given up.
constexpr qint64 cancelAnswerMs = 5000;
// A cancel that reaches the server before the statement does (or after it) finds the session idle and
// is dropped there: it is said again this often until the statement ends.
constexpr int cancelRepeatMs = 200;
// How often, and how far apart, the outcome of a COMMIT whose answer was lost is asked.
constexpr int inDoubtAttempts = 8;
constexpr int inDoubtPauseMs = 500;

// The statement of any Database waiting for its answer, for a signal handler to cancel; and whether one
// did, after which every statement is refused.
std::atomic<PGcancel*> runningCanceller{nullptr};
std::atomic<bool> signalCancelled{false};

QString databaseErrorText(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

double defaultCompany(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? value : 1;
}

// A value the database must see as NULL: as the driver judged it for a prepared statement (a null text
// or byte array, a date or time that is not valid, besides a null variant).
bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().isNull();
    case QMetaType::QByteArray:
        return value.toByteArray().isNull();
    case QMetaType::QDate:
        return !value.toDate().isValid();
    case QMetaType::QTime:
        return !value.toTime().isValid();
    case QMetaType::QDateTime:
        return !value.toDateTime().isValid();
    default:
        return false;
    }
}

// Dates travel as the wall-clock text the workstation shows: the host's columns carry no time zone,
// and the driver would otherwise send a moment converted to UTC.
QVariant boundValue(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return value;
    }
}

// A prepared statement the server no longer has, or whose plan no longer fits its tables.
bool isStalePreparedStatement(const PGresult* result)
{
    if (PQresultStatus(result) != PGRES_FATAL_ERROR)
        return false;
    const QByteArray state(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    return state == "26000" || state == "0A000";
}

// The server could not read a name as one.
bool isNameError(const QByteArray& state)
{
    return state.startsWith("42") || state == "3F000" || state == "3D000" || state == "0A000";
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The session's libpq connection, when the driver is PostgreSQL's.
PGconn* libpqConnection(const QSqlDriver& driver)
{
    const QVariant handle = driver.handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.data());
}

// A number as the server reads it back exactly: whole values as integers (a double's own text would
// say "1e+06"), others in their shortest exact form.
QByteArray numberText(const QVariant& value)
{
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return value.toString().toLatin1();
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw DatabaseError(QStringLiteral("Valor numérico inválido para o banco de dados: %1").arg(number));
    if (number == std::trunc(number) && std::fabs(number) < 9.0e15)
        return QByteArray::number(qint64(number));
    return QString::number(number, 'f', QLocale::FloatingPointShortest).toLatin1();
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QByteArray textValue(const QString& text)
{
    if (text.contains(QChar(0)))
        throw DatabaseError(QStringLiteral("O texto contém um caractere nulo (NUL), que o banco de dados não aceita."));
    return text.toUtf8();
}

// The parameters of a statement as libpq takes them: every value as text of unknown type, so that the
// server gives it the type the statement asks for, except bytes, which go as they are.
class Parameters {
public:
    Parameters(const QStringList& names, const QVariantMap& params)
    {
        for (const QString& name : names)
            add(boundValue(params.value(name)));
        for (const QByteArray& value : std::as_const(m_values)) {
            m_pointers << (value.isNull() ? nullptr : value.constData());
            m_lengths << int(value.size());
        }
    }
    int count() const { return int(m_values.size()); }
    const char* const* values() const { return m_pointers.constData(); }
    const int* lengths() const { return m_lengths.constData(); }
    const int* formats() const { return m_formats.constData(); }

private:
    void add(const QVariant& value)
    {
        m_formats << (value.typeId() == QMetaType::QByteArray ? 1 : 0);
        if (!value.isValid())
            m_values << QByteArray();
        else if (isNumber(value))
            m_values << numberText(value);
        else if (value.typeId() == QMetaType::Bool)
            m_values << QByteArray(value.toBool() ? "true" : "false");
        else if (value.typeId() == QMetaType::QByteArray)
            m_values << value.toByteArray();
        else
            m_values << textValue(value.toString());
    }

    QList<QByteArray> m_values;
    QList<const char*> m_pointers;
    QList<int> m_lengths;
    QList<int> m_formats;
};

// A statement sent once, without being prepared.
bool sendUnprepared(PGconn* connection, const QByteArray& text, const Parameters& values)
{
    return PQsendQueryParams(connection,
                             text.constData(),
                             values.count(),
                             nullptr,
                             values.values(),
                             values.lengths(),
                             values.formats(),
                             0) != 0;
}

// Where a region of text the placeholders must not be looked for in ends, or -1 when none starts at i:
// quoted text and names, escaped strings, dollar-quoted bodies and comments.
qsizetype skipNonCode(const QString& sql, qsizetype i)
{
    const QChar c = sql.at(i);
    const auto next = [&](qsizetype at) { return at < sql.size() ? sql.at(at) : QChar(); };
    if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
        // An E'...' string takes backslash escapes.
        const bool escapes =
            c == QLatin1Char('\'') && i > 0 && (sql.at(i - 1) == QLatin1Char('E') || sql.at(i - 1) == QLatin1Char('e'));
        for (qsizetype j = i + 1; j < sql.size(); ++j) {
            if (escapes && sql.at(j) == QLatin1Char('\\'))
                ++j;
            else if (sql.at(j) == c)
                return j + 1;
        }
        return sql.size();
    }
    if (c == QLatin1Char('-') && next(i + 1) == QLatin1Char('-')) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
        return end < 0 ? sql.size() : end;
    }
    if (c == QLatin1Char('/') && next(i + 1) == QLatin1Char('*')) {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    // A "$" inside a name (a$b) opens nothing.
    if (c == QLatin1Char('$') && (i == 0 || !isNameChar(sql.at(i - 1)))) {
        static const QRegularExpression tag(QStringLiteral("\\$(?:[A-Za-z_][A-Za-z0-9_]*)?\\$"));
        const QRegularExpressionMatch open =
            tag.match(sql, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (open.hasMatch()) {
            const qsizetype end = sql.indexOf(open.captured(0), open.capturedEnd());
            return end < 0 ? sql.size() : end + open.capturedLength();
        }
    }
    return -1;
}

} // namespace

StatementCancelled::StatementCancelled()
    : Error(QStringLiteral("Operação cancelada pelo usuário."))
{}

FallbackSettings FallbackSettings::fromSettings()
{
    auto settings = openSettings();
    settings->beginGroup(QStringLiteral("fallback"));
    FallbackSettings result;
    result.host = settings->value(QStringLiteral("host")).toString();
    result.port = settings->value(QStringLiteral("port"), 0).toInt();
    result.databaseName = settings->value(QStringLiteral("database")).toString();
    result.userName = settings->value(QStringLiteral("user")).toString();
    result.password = settings->value(QStringLiteral("password")).toString();
    return result;
}

Database::Database(QObject* parent)
    : QObject(parent)
    , m_fallbackName(QStringLiteral("Data_Base#") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_fallback(FallbackSettings::fromSettings())
    // The host's connection may be shared by several instances (the host's and the module's own copies
    // of this class among them): each names its prepared statements apart.
    , m_statementPrefix("routing_" + QUuid::createUuid().toRfc4122().toHex().left(12) + '_')
{}

Database::~Database()
{
    detach();
    if (m_canceller)
        PQfreeCancel(m_canceller);
}

void Database::attach(const QSqlDatabase& host)
{
    if (!host.isValid() || !host.driver())
        throw DatabaseError(QStringLiteral("Invalid database handle"));
    if (host.driver()->thread() != QThread::currentThread())
        throw DatabaseError(QStringLiteral("Database handle owned by a different session"));
    detach();
    m_db = host;
    m_attached = true;
    ++m_sessionNumber;
    m_heldLocks.clear();
}

void Database::detach()
{
    Q_EMIT aboutToDetach();
    dropAhead(true);
    const bool ownConnection = m_db.isValid() && !m_attached;
    m_db = QSqlDatabase();
    m_attached = false;
    m_transactionDepth = 0;
    m_writeAheadLost = false;
    m_prepared.clear();
    m_preparedConnection = nullptr;
    if (ownConnection)
        QSqlDatabase::removeDatabase(m_fallbackName);
}

bool Database::isOpen() const
{
    return m_db.isValid() && m_db.isOpen();
}

bool Database::connectionLost()
{
    if (!m_db.isValid() || !m_db.driver())
        return false;
    PGconn* connection = libpqConnection(*m_db.driver());
    if (!connection)
        return !m_db.isOpen();
    // The first read may take the server's farewell message, the next one meets the closed socket.
    for (int read = 0; read < 2 && PQstatus(connection) == CONNECTION_OK; ++read)
        PQconsumeInput(connection);
    return PQstatus(connection) == CONNECTION_BAD;
}

QString Database::parameter(const QString& key) const
{
    const QString prefix = key + QLatin1Char('=');
    for (const QString& line : m_parameters) {
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    }
    return {};
}

QSqlDatabase Database::connection()
{
    if (!m_db.isValid())
        openFallback();
    return m_db;
}

// The host has not attached its connection yet: connect with our own settings, then prepare the
// session the way the host would (role, regional parameters, current company).
void Database::openFallback()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_fallbackName);
    db.setHostName(m_fallback.host);
    if (m_fallback.port > 0)
        db.setPort(m_fallback.port);
    db.setDatabaseName(m_fallback.databaseName);
    db.setUserName(m_fallback.userName);
    db.setPassword(m_fallback.password);
    if (!db.open()) {
        const QString text = databaseErrorText(db.lastError());
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_fallbackName);
        throw DatabaseError(text);
    }
    m_db = db;
    m_attached = false;
    if (value(QStringLiteral("SELECT pg_has_role(current_user, r.oid, 'MEMBER') FROM pg_roles r "
                             "WHERE r.rolname = 'valto_user'"))
            .toBool())
        run(QStringLiteral("SET ROLE valto_user"));
    run(QStringLiteral("SELECT valto.set_nls_parameters()"));
    run(QStringLiteral("SELECT valto.pkg_valto_set_empresa(:empresa)"),
        {{QStringLiteral("empresa"), defaultCompany(parameter(QStringLiteral("DEFAULT COMPANY")))}});
}

Rows Database::run(const QString& sql, const QVariantMap& params)
{
    PGconn* connection = liveConnection();
    if (m_waiting)
        throw DatabaseError(QStringLiteral("O banco de dados ainda está executando outra instrução desta sessão."));
    if (m_cancelled || signalCancelled.load()) {
        dropAhead(true);
        throw StatementCancelled();
    }
    QElapsedTimer clock;
    clock.start();
    const auto logged = [&](Rows rows) {
        qCDebug(lcDb).noquote() << "statement" << statementLabel(sql) << "-" << rowCount(rows) << "rows in"
                                << clock.elapsed() << "ms";
        return rows;
    };
    if (PGresult* ahead = takeAhead(connection, sql, params))
        return logged(rowsOf(connection, ahead));
    drainForeign(connection);
    followSession(connection);
    return logged(rowsOf(connection, execute(connection, sql, params)));
}

// Someone else's statement (the host's, say) still holds the connection: its answer is read to the end
// and dropped, so the module's statement goes to a free connection.
void Database::drainForeign(PGconn* connection)
{
    while (PQtransactionStatus(connection) == PQTRANS_ACTIVE) {
        waitUntilReady(connection);
        PGresult* result = PQgetResult(connection);
        if (!result && PQtransactionStatus(connection) == PQTRANS_ACTIVE && PQstatus(connection) != CONNECTION_OK)
            break;
        PQclear(result);
    }
    if (PQstatus(connection) != CONNECTION_OK)
        throw ConnectionLost(lostConnectionText + QString::fromUtf8(PQerrorMessage(connection)).trimmed());
}

// A result that came is the statement's result, even when a cancel was asked meanwhile: the cancel
// stops the work at its next statement.
Rows Database::rowsOf(PGconn* connection, PGresult* result)
{
    switch (PQresultStatus(result)) {
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_EMPTY_QUERY:
        return Rows(result);
    default:
        fail(connection, result);
    }
}

void Database::sendAhead(const QString& sql, const QVariantMap& params)
{
    if (m_transactionDepth == 0)
        send(sql, params, false);
}

void Database::sendWriteAhead(const QString& sql, const QVariantMap& params)
{
    if (m_transactionDepth > 0)
        send(sql, params, true);
}

void Database::send(const QString& sql, const QVariantMap& params, bool write)
{
    if (m_ahead || m_waiting || m_cancelled)
        return;
    PGconn* connection = liveConnection();
    if (PQtransactionStatus(connection) != (write ? PQTRANS_INTRANS : PQTRANS_IDLE))
        return;
    followSession(connection);
    const Numbered& statement = numbered(sql);
    const Parameters values(statement.names, params);
    if (!sendUnprepared(connection, statement.text, values))
        fail(connection, nullptr);
    m_ahead = Ahead{sql, params, connection, m_sessionNumber, write};
    runningCanceller.store(m_canceller); // a signal meanwhile stops it, as it stops a statement waited for
}

PGresult* Database::takeAhead(PGconn* connection, const QString& sql, const QVariantMap& params)
{
    if (!m_ahead)
        return nullptr;
    if (m_ahead->connection != connection || m_ahead->session != m_sessionNumber || m_ahead->sql != sql ||
        m_ahead->params != params) {
        dropAhead(m_ahead->write); // a read is let finish; a write is not let count
        return nullptr;
    }
    m_ahead.reset();
    const auto taken = qScopeGuard([] { runningCanceller.store(nullptr); });
    return awaitResult(connection); // null when the connection broke, which rowsOf() then says
}

void Database::dropAhead(bool stop)
{
    if (!m_ahead)
        return;
    const Ahead ahead = *std::exchange(m_ahead, std::nullopt);
    runningCanceller.store(nullptr);
    m_writeAheadLost = m_writeAheadLost || ahead.write;
    if (ahead.session != m_sessionNumber || !isOpen() || libpqConnection(*m_db.driver()) != ahead.connection)
        return;
    if (!stop) {
        PQclear(awaitResult(ahead.connection));
        return;
    }
    pollfd socket{PQsocket(ahead.connection), POLLIN, 0};
    QElapsedTimer clock;
    clock.start();
    while (PQisBusy(ahead.connection) && clock.elapsed() < cancelAnswerMs) {
        requestCancel();
        if (::poll(&socket, 1, cancelRepeatMs) > 0 && !PQconsumeInput(ahead.connection))
            break;
    }
    while (PGresult* result = PQgetResult(ahead.connection))
        PQclear(result);
}

QVariant Database::value(const QString& sql, const QVariantMap& params)
{
    Rows rows = run(sql, params);
    return rows.next() ? rows.value(0) : QVariant();
}

PGconn* Database::liveConnection()
{
    QSqlDatabase db = connection();
    // Said here, once, rather than by a libpq error on every statement tried after the loss.
    if (!db.driver() || !db.driver()->isOpen())
        throw ConnectionLost(lostConnectionText + QStringLiteral("a conexão está fechada."));
    PGconn* handle = libpqConnection(*db.driver());
    if (!handle)
        throw DatabaseError(QStringLiteral("A conexão não é uma conexão PostgreSQL."));
    if (PQstatus(handle) != CONNECTION_OK)
        throw ConnectionLost(lostConnectionText + QString::fromUtf8(PQerrorMessage(handle)).trimmed());
    return handle;
}

// The statement with each ":name" placeholder numbered, the same name keeping its number; worked out
// once per text.
const Database::Numbered& Database::numbered(const QString& sql)
{
    const auto found = m_numbered.constFind(sql);
    if (found != m_numbered.constEnd())
        return *found;
    if (m_numbered.size() >= maxNumberedTexts)
        m_numbered.clear();
    Numbered statement;
    QString text;
    text.reserve(sql.size());
    for (qsizetype i = 0; i < sql.size();) {
        if (const qsizetype end = skipNonCode(sql, i); end > i) {
            text += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char(':') && (i == 0 || sql.at(i - 1) != QLatin1Char(':')) && i + 1 < sql.size() &&
            isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            const QString name = sql.mid(i + 1, end - i - 1);
            qsizetype number = statement.names.indexOf(name);
            if (number < 0) {
                number = statement.names.size();
                statement.names << name;
            }
            text += QLatin1Char('$') + QString::number(number + 1);
            i = end;
        } else {
            text += c;
            ++i;
        }
    }
    statement.text = text.toUtf8();
    return *m_numbered.insert(sql, statement);
}

// Statements prepared on one session mean nothing to another: the cache follows the server process
// behind the connection.
void Database::followSession(PGconn* connection)
{
    const int backend = PQbackendPID(connection);
    if (connection == m_preparedConnection && backend == m_preparedBackend)
        return;
    m_prepared.clear();
    if (m_canceller)
        PQfreeCancel(m_canceller);
    m_canceller = PQgetCancel(connection);
    m_preparedConnection = connection;
    m_preparedBackend = backend;
}

int Database::preparedCount() const
{
    int count = 0;
    for (const Prepared& prepared : m_prepared)
        count += prepared.ready ? 1 : 0;
    return count;
}

// A statement is prepared the second time the session runs it; texts made for one use (with values
// written into them) are never asked twice and cost no preparation.
const Database::Prepared* Database::preparedFor(PGconn* connection, const QString& sql, const Numbered& statement)
{
    auto entry = m_prepared.find(sql);
    if (entry == m_prepared.end()) {
        // Full: the texts seen once make room; the prepared ones stay.
        if (m_prepared.size() >= maxPreparedStatements)
            m_prepared.removeIf([](const auto& seen) { return !seen.value().ready; });
        if (m_prepared.size() >= maxPreparedStatements)
            return nullptr;
        entry = m_prepared.insert(sql, {});
    }
    if (entry->ready)
        return &*entry;
    if (++entry->uses < 2)
        return nullptr;
    const QByteArray name = m_statementPrefix + QByteArray::number(++m_preparedSerial);
    if (!PQsendPrepare(connection, name.constData(), statement.text.constData(), int(statement.names.size()), nullptr))
        fail(connection, nullptr);
    PGresult* result = awaitResult(connection);
    if (PQresultStatus(result) != PGRES_COMMAND_OK)
        fail(connection, result);
    PQclear(result);
    // Looked up again: the wait ran window messages.
    entry = m_prepared.find(sql);
    if (entry == m_prepared.end())
        return nullptr;
    entry->name = name;
    entry->ready = true;
    return &*entry;
}

PGresult* Database::execute(PGconn* connection, const QString& sql, const QVariantMap& params)
{
    if (params.isEmpty()) {
        if (!PQsendQuery(connection, sql.toUtf8().constData()))
            fail(connection, nullptr);
        return awaitResult(connection);
    }
    const Numbered& statement = numbered(sql);
    const Parameters values(statement.names, params);
    if (const Prepared* prepared = preparedFor(connection, sql, statement)) {
        if (!PQsendQueryPrepared(connection,
                                 prepared->name.constData(),
                                 values.count(),
                                 values.values(),
                                 values.lengths(),
                                 values.formats(),
                                 0))
            fail(connection, nullptr);
        PGresult* result = awaitResult(connection);
        // Someone dropped the session's prepared statements (DISCARD ALL, DEALLOCATE) or changed a table
        // the statement reads: they are prepared again, and the statement is sent as it is when no
        // transaction is left broken by the failure.
        if (!isStalePreparedStatement(result))
            return result;
        m_prepared.clear();
        if (PQtransactionStatus(connection) != PQTRANS_IDLE)
            return result;
        PQclear(result);
    }
    if (!sendUnprepared(connection, statement.text, values))
        fail(connection, nullptr);
    return awaitResult(connection);
}

// The statement's result: the first failure among its commands' results, else the last result; null
// when the connection broke.
PGresult* Database::awaitResult(PGconn* connection)
{
    PGresult* kept = nullptr;
    const auto dropKept = qScopeGuard([&kept] { PQclear(kept); });
    for (;;) {
        waitUntilReady(connection);
        PGresult* result = PQgetResult(connection);
        // Every statement has a result: none at all, on a sound connection, means another user of the
        // connection read it during the wait.
        if (!result && !kept && PQstatus(connection) == CONNECTION_OK)
            throw DatabaseError(QStringLiteral("O resultado da instrução foi lido por outro usuário da conexão com "
                                               "o banco de dados; não se sabe se ela foi concluída."));
        if (!result)
            return std::exchange(kept, nullptr);
        const bool keptFailed = kept && PQresultStatus(kept) == PGRES_FATAL_ERROR;
        if (keptFailed) {
            PQclear(result);
        } else {
            PQclear(kept);
            kept = result;
        }
    }
}

// Waits for the server's answer on the socket. With a wait hook, window messages run every few
// milliseconds once the statement has taken longer than a moment, so the screen stays painted.
void Database::waitUntilReady(PGconn* connection)
{
    if (!PQisBusy(connection))
        return;
    m_waiting = true;
    runningCanceller.store(m_canceller);
    // The hook of the wait's start is the one told of its end, whatever happens meanwhile.
    const std::function<void(bool)> hook = m_waitHook;
    const int session = m_sessionNumber;
    bool hooked = false;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceCancel;
    QElapsedTimer lastCancel;
    const auto done = qScopeGuard([&] {
        runningCanceller.store(nullptr);
        m_waiting = false;
        if (hooked)
            hook(false);
    });
    pollfd socket{PQsocket(connection), POLLIN, 0};
    while (PQisBusy(connection)) {
        if (m_cancelled && (!lastCancel.isValid() || lastCancel.elapsed() >= cancelRepeatMs)) {
            requestCancel();
            if (!sinceCancel.isValid())
                sinceCancel.start();
            lastCancel.start();
        }
        // A server that cannot even be told to stop is as good as gone.
        if (sinceCancel.isValid() && sinceCancel.elapsed() > cancelAnswerMs)
            giveUp(connection);
        const int ready = ::poll(&socket, 1, hook ? pollWhileHookedMs : pollMs);
        if ((ready > 0 && !PQconsumeInput(connection)) || (ready < 0 && errno != EINTR))
            return; // the connection broke: PQgetResult says how
        if (hook && clock.elapsed() >= hookAfterMs) {
            if (!hooked)
                hook(true);
            hooked = true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, pollWhileHookedMs);
            // The messages may have closed the connection or put another one in its place.
            if (m_sessionNumber != session || !isOpen() || libpqConnection(*m_db.driver()) != connection)
                throw ConnectionLost(lostConnectionText + QStringLiteral("a conexão foi trocada durante a instrução."));
        }
    }
}

// The server does not even answer the cancel: the connection is closed from this side, so that the
// server ends the statement and its transaction, and everyone using the connection sees it lost.
void Database::giveUp(PGconn* connection)
{
    ::shutdown(PQsocket(connection), SHUT_RDWR);
    PQconsumeInput(connection);
    throw ConnectionLost(lostConnectionText + QStringLiteral("o servidor não respondeu ao cancelamento."));
}

void Database::fail(PGconn* connection, PGresult* result)
{
    const QByteArray state = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    QString text = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection));
    if (!state.isEmpty())
        text += QLatin1Char('(') + QString::fromLatin1(state) + QLatin1Char(')');
    PQclear(result);
    // Only the server's word that it stopped the statement makes it cancelled (a time-out it set itself
    // is its own error); a statement that failed otherwise failed for that.
    if (state == "57014" && (m_cancelled || signalCancelled.load()))
        throw StatementCancelled();
    if (connectionLost())
        throw ConnectionLost(lostConnectionText + text.trimmed(), state);
    throw DatabaseError(text.trimmed(), state);
}

Rows Database::runDespiteCancel(const QString& sql, const QVariantMap& params)
{
    const DespiteCancel bookkeeping(*this);
    return run(sql, params);
}

Database::DespiteCancel::DespiteCancel(Database& db)
    : m_db(db)
{
    if (m_db.m_cancelled || signalCancelled.load())
        m_db.dropAhead(true); // what was sent ahead is not waited for
    m_cancelled = std::exchange(m_db.m_cancelled, false);
    m_signalled = signalCancelled.exchange(false);
}

Database::DespiteCancel::~DespiteCancel()
{
    m_db.m_cancelled = m_db.m_cancelled || m_cancelled;
    if (m_signalled)
        signalCancelled.store(true);
}

void Database::requestCancel()
{
    char reason[256];
    PQcancel(m_canceller, reason, sizeof reason);
}

void Database::cancel()
{
    m_cancelled = true;
}

void Database::cancelFromSignal()
{
    signalCancelled.store(true);
    if (PGcancel* canceller = runningCanceller.load()) {
        char reason[256];
        PQcancel(canceller, reason, sizeof reason);
    }
}

QDateTime Database::DataHoraServidor()
{
    return value(QStringLiteral("SELECT valto.sysdate() AS \"Data\"")).toDateTime();
}

int Database::EmpresaAtual()
{
    return value(QStringLiteral("SELECT valto.pkg_valto_get_empresa() AS \"EMPRESA\"")).toInt();
}

QString Database::NomeEmpresa(double empresa)
{
    if (empresa <= 0)
        return QStringLiteral("<Todas>");
    QString name = value(QStringLiteral("SELECT RAZAO_SOCIAL AS \"NOME\" FROM VALTO_FIS.EMPRESA "
                                        "WHERE CODIGO_EMPRESA = :empresa"),
                         {{QStringLiteral("empresa"), empresa}})
                       .toString();
    // Only a to z are raised, as the host does; accented letters keep their case.
    for (QChar& c : name) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return name;
}

QString Database::UsuarioBanco()
{
    return value(QStringLiteral("SELECT CAST(current_user AS text) AS \"USER\"")).toString();
}

int Database::CodigoUsuarioBanco()
{
    return value(QStringLiteral("SELECT CAST(oid AS integer) AS \"CODIGO_USER\" FROM pg_roles "
                                "WHERE rolname = current_user"))
        .toInt();
}

double Database::ProximoSequencial(const QString& sequence)
{
    return double(ProximosSequenciais(sequence, 1).constFirst());
}

QList<qint64> Database::ProximosSequenciais(const QString& sequence, int count)
{
    const QString name = sequence.trimmed();
    const Error missing(QStringLiteral("Sequence ") + name + QStringLiteral(" não existe!"));
    // Checked first, so that a wrong name does not abort an open transaction.
    if (!isIdentifier(name))
        throw missing;
    if (count <= 0)
        return {};
    QList<qint64> values;
    values.reserve(count);
    try {
        Rows query = run(QStringLiteral("SELECT nextval(c.oid) AS \"SEQUENCIAL\" FROM pg_class c "
                                        "CROSS JOIN generate_series(1, :count) "
                                        "WHERE c.oid = to_regclass(:name) AND c.relkind = 'S'"),
                         {{QStringLiteral("name"), name}, {QStringLiteral("count"), count}});
        while (query.next())
            values << query.value(0).toLongLong();
    } catch (const DatabaseError& e) {
        // A name the server cannot read as one (another database's, too many parts) names no sequence;
        // any other failure is told as it is.
        if (dynamic_cast<const ConnectionLost*>(&e) || !isNameError(e.sqlState()))
            throw;
        throw missing;
    }
    if (values.size() != count)
        throw missing;
    return values;
}

QVariant Database::ConsultaValor(const QString& table,
                                 const QString& field,
                                 const QString& keyField,
                                 const QVariant& keyValue,
                                 const QString& condition)
{
    QString sql = QStringLiteral("SELECT ") + checkedIdentifier(field) + QStringLiteral(" FROM ") +
                  checkedIdentifier(table) + QStringLiteral(" WHERE ") + checkedIdentifier(keyField) +
                  QStringLiteral(" = :valor");
    if (!condition.isEmpty())
        sql += QStringLiteral("\nAND (") + condition + QLatin1Char(')');
    return value(sql, {{QStringLiteral("valor"), keyValue.toString()}});
}

void Database::LimpaClausulaIn(int key)
{
    run(QStringLiteral("DELETE FROM VALTO.CLAUSULA_IN WHERE CHAVE = :Chave"), {{QStringLiteral("Chave"), key}});
}

void Database::InsereClausulaIn(int key, const QVariant& value)
{
    // Each value is bound in the plain type of its column (the driver would write a byte as a character).
    QString column;
    QVariant data;
    switch (value.typeId()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::UChar:
    case QMetaType::Float:
    case QMetaType::Double:
        column = QStringLiteral("NUMERO");
        data = value.toDouble();
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        column = QStringLiteral("DATA");
        data = value.toDateTime();
        break;
    case QMetaType::QString:
        column = QStringLiteral("CARACTER");
        data = value;
        break;
    default:
        throw Error(QStringLiteral("Tipo de dado inválido!"));
    }
    run(QStringLiteral("INSERT INTO VALTO.CLAUSULA_IN ( CHAVE , ") + column +
            QStringLiteral(" ) VALUES ( :CHAVE , :DADOS )"),
        {{QStringLiteral("CHAVE"), key}, {QStringLiteral("DADOS"), data}});
}

namespace {

QString numericArray(const QList<double>& values)
{
    QStringList numbers;
    numbers.reserve(values.size());
    for (double value : values)
        numbers << QString::number(value, 'g', 15);
    return QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

void Database::InsereClausulaInNumeros(int key, const QList<double>& values)
{
    if (values.isEmpty())
        return;
    run(QStringLiteral("INSERT INTO VALTO.CLAUSULA_IN ( CHAVE , NUMERO ) "
                       "SELECT :CHAVE , UNNEST(CAST(:DADOS AS numeric[]))"),
        {{QStringLiteral("CHAVE"), key}, {QStringLiteral("DADOS"), numericArray(values)}});
}

void Database::SubstituiClausulaInNumeros(int key, const QList<double>& values)
{
    run(QStringLiteral("WITH LIMPA AS (DELETE FROM VALTO.CLAUSULA_IN WHERE CHAVE = :CHAVE)\n"
                       "INSERT INTO VALTO.CLAUSULA_IN ( CHAVE , NUMERO ) "
                       "SELECT :CHAVE , UNNEST(CAST(:DADOS AS numeric[]))"),
        {{QStringLiteral("CHAVE"), key}, {QStringLiteral("DADOS"), numericArray(values)}});
}

bool Database::isIdentifier(const QString& name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$.]*$"));
    return identifier.match(name).hasMatch();
}

QString Database::checkedIdentifier(const QString& name)
{
    if (!isIdentifier(name))
        throw Error(QStringLiteral("Nome inválido para o banco de dados: ") + name);
    return name;
}

Database::Transaction::Transaction(Database& db)
    : m_db(db)
    , m_session(db.sessionNumber())
{
    if (m_db.m_transactionDepth == 0) {
        PGconn* connection = m_db.liveConnection();
        // A read of our own sent ahead is let finish (its run() sends it again), so that the connection's
        // state below is the host's, not ours.
        if (m_db.m_ahead)
            m_db.dropAhead(m_db.m_ahead->write);
        m_db.drainForeign(connection);
        // A transaction the host left open is joined: its work is the host's to commit or roll back. The
        // module's own part of it is a savepoint, so that a failure takes back only what the module did.
        m_owner = PQtransactionStatus(connection) == PQTRANS_IDLE;
        if (m_owner)
            m_db.beginTransaction();
        else
            m_db.run(QStringLiteral("SAVEPOINT routing_joined"));
        m_joined = !m_owner;
    }
    ++m_db.m_transactionDepth;
}

Database::Transaction::~Transaction()
{
    // A transaction of a session that is gone went with it (and the count began again).
    if (m_done || m_session != m_db.sessionNumber())
        return;
    --m_db.m_transactionDepth;
    if (!m_db.isOpen())
        return;
    if (m_owner) {
        m_db.rollbackTransaction();
    } else if (m_joined) {
        try {
            m_db.runDespiteCancel(
                QStringLiteral("ROLLBACK TO SAVEPOINT routing_joined; RELEASE SAVEPOINT routing_joined"));
        } catch (const std::exception&) {
            // The host's transaction failed as a whole: the host rolls it back.
        }
    }
}

void Database::Transaction::commit()
{
    if (m_session != m_db.sessionNumber())
        throw ConnectionLost(lostConnectionText + QStringLiteral("a conexão foi trocada durante a transação."));
    if (m_owner)
        m_db.commitTransaction(); // when it throws, the transaction is left to roll back
    else if (m_joined)
        m_db.run(QStringLiteral("RELEASE SAVEPOINT routing_joined"));
    m_done = true;
    --m_db.m_transactionDepth;
}

// A statement prepared before and dropped since behind the module's back (the host's DISCARD ALL or
// DEALLOCATE) would fail inside the transaction, where it cannot be sent again: the server says which
// are left in the BEGIN's own round trip, and the others are prepared anew when next used.
void Database::beginTransaction()
{
    if (preparedCount() == 0) {
        run(QStringLiteral("BEGIN"));
        return;
    }
    std::optional<Rows> found;
    try {
        found.emplace(run(QStringLiteral("BEGIN; SELECT name FROM pg_prepared_statements")));
    } catch (const std::exception&) {
        // The BEGIN may have been done before the rest failed: no transaction of ours is left behind.
        rollbackTransaction();
        throw;
    }
    Rows& left = *found;
    QSet<QByteArray> names;
    while (left.next())
        names.insert(left.value(0).toByteArray());
    for (Prepared& prepared : m_prepared) {
        if (prepared.ready && !names.contains(prepared.name)) {
            prepared.ready = false;
            prepared.uses = 1;
        }
    }
}

void Database::commitTransaction()
{
    dropAhead(true); // a write sent ahead and never run() does not count
    if (std::exchange(m_writeAheadLost, false))
        throw DatabaseError(QStringLiteral("Uma gravação enviada ao banco de dados não foi concluída; "
                                           "a transação foi desfeita."));
    // Read first, so that a COMMIT whose answer is lost can be asked about afterwards (null: the
    // transaction wrote nothing). In an aborted transaction this fails, and nothing is committed.
    const QByteArray id =
        value(QStringLiteral("SELECT CAST(txid_current_if_assigned() AS text)")).toString().toLatin1();
    // Taken now: the connection may be closed or replaced while the COMMIT waits.
    const ConnectionOptions options = connectionOptions(liveConnection());
    try {
        run(QStringLiteral("COMMIT"));
    } catch (const DatabaseError& e) {
        // The server's refusal (it names a SQLSTATE) is an answer; a lost one, or one taken by another
        // user of the connection, is not.
        const bool answered = !e.sqlState().isEmpty() && !dynamic_cast<const ConnectionLost*>(&e);
        if (answered || id.isEmpty())
            throw;
        std::optional<bool> kept;
        runAside([&] { kept = committedElsewhere(options, id); }); // the windows stay painted meanwhile
        if (kept == true)
            return;
        if (kept == false)
            throw;
        throw CommitInDoubt(lostConnectionText + QStringLiteral("a resposta ao COMMIT não chegou e não foi possível "
                                                                "saber se a transação foi gravada."));
    }
}

void Database::rollbackTransaction() noexcept
{
    try {
        dropAhead(true);
        m_writeAheadLost = false;
        runDespiteCancel(QStringLiteral("ROLLBACK"));
    } catch (const std::exception&) {
        // A connection that is gone took its transaction with it.
    }
}

Database::ConnectionOptions Database::connectionOptions(PGconn* connection)
{
    ConnectionOptions options;
    if (PQconninfoOption* all = PQconninfo(connection)) {
        for (const PQconninfoOption* option = all; option->keyword; ++option) {
            if (option->val && *option->val)
                options.emplace_back(option->keyword, option->val);
        }
        PQconninfoFree(all);
    }
    return options;
}

std::optional<bool> Database::committedElsewhere(const ConnectionOptions& options, const QByteArray& transactionId)
{
    // The same server, database and user as the connection that was lost.
    QList<QByteArray> keys;
    QList<QByteArray> values;
    for (const auto& [key, value] : options) {
        keys << key;
        values << value;
    }
    keys << "connect_timeout";
    values << "3";
    QList<const char*> keyPointers;
    QList<const char*> valuePointers;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        keyPointers << keys.at(i).constData();
        valuePointers << values.at(i).constData();
    }
    keyPointers << nullptr;
    valuePointers << nullptr;
    // The lost session may still be ending on the server (or the server restarting): asked again a
    // few times while it says "in progress" or cannot be reached.
    for (int attempt = 0; attempt < inDoubtAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(inDoubtPauseMs);
        PGconn* check = PQconnectdbParams(keyPointers.constData(), valuePointers.constData(), 0);
        const auto finish = qScopeGuard([check] { PQfinish(check); });
        if (PQstatus(check) != CONNECTION_OK)
            continue;
        const char* parameter = transactionId.constData();
        PGresult* result =
            PQexecParams(check, "SELECT txid_status(CAST($1 AS bigint))", 1, nullptr, &parameter, nullptr, nullptr, 0);
        const auto clear = qScopeGuard([result] { PQclear(result); });
        if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1 || PQgetisnull(result, 0, 0))
            return std::nullopt;
        const QByteArray status(PQgetvalue(result, 0, 0));
        if (status == "committed")
            return true;
        if (status == "aborted")
            return false;
    }
    return std::nullopt;
}

Database::SessionLock::SessionLock(Database& db, int space, int key)
    : m_db(db)
    , m_key{{QStringLiteral("space"), space}, {QStringLiteral("key"), key}}
{
    const std::pair<int, int> lock{space, key};
    if (m_db.m_heldLocks.contains(lock))
        return;
    m_acquired = m_db.value(QStringLiteral("SELECT pg_try_advisory_lock(:space, :key)"), m_key).toBool();
    qCInfo(lcDb, "lock %08x/%d %s", unsigned(space), key, m_acquired ? "taken" : "held by another session");
    if (m_acquired) {
        m_db.m_heldLocks.insert(lock);
        m_session = m_db.sessionNumber();
    }
}

Database::SessionLock::~SessionLock()
{
    if (!m_acquired || m_session != m_db.sessionNumber())
        return; // a lock of a session that is gone went with it
    m_db.m_heldLocks.remove({m_key.value(QStringLiteral("space")).toInt(), m_key.value(QStringLiteral("key")).toInt()});
    try {
        // A cancelled run still gives its lock back.
        m_db.runDespiteCancel(QStringLiteral("SELECT pg_advisory_unlock(:space, :key)"), m_key);
    } catch (const std::exception&) {
        // The session is gone, and its locks with it.
    }
}

} // namespace routing
