#include "shell/core/database.h"

#include "shell/core/settings.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <libpq-fe.h>

namespace routing {

const QString lostConnectionText = QStringLiteral("A conexão com o banco de dados foi perdida: ");

namespace {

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

// Dates travel as the wall-clock text the workstation shows: the host's columns carry no time zone,
// and the driver would otherwise send a moment converted to UTC.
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
QString numberText(const QVariant& value)
{
    if (value.typeId() != QMetaType::Double && value.typeId() != QMetaType::Float)
        return value.toString();
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw DatabaseError(QStringLiteral("Valor numérico inválido para o banco de dados: %1").arg(number));
    if (number == std::trunc(number) && std::fabs(number) < 9.0e15)
        return QString::number(qint64(number));
    return QString::number(number, 'f', QLocale::FloatingPointShortest);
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

// A text escaped by the live connection itself, so that what the session says now about backslashes
// (standard_conforming_strings) is what counts, not what was true when it opened.
QString textLiteral(const QString& text, const QSqlDriver& driver)
{
    if (text.contains(QChar(0)))
        throw DatabaseError(QStringLiteral("O texto contém um caractere nulo (NUL), que o banco de dados não aceita."));
    PGconn* connection = libpqConnection(driver);
    if (!connection) {
        QSqlField field(QString(), QMetaType(QMetaType::QString));
        field.setValue(text);
        return driver.formatValue(field);
    }
    const QByteArray utf8 = text.toUtf8();
    char* escaped = PQescapeLiteral(connection, utf8.constData(), size_t(utf8.size()));
    if (!escaped)
        throw DatabaseError(QString::fromUtf8(PQerrorMessage(connection)).trimmed());
    const QString result = QString::fromUtf8(escaped);
    PQfreemem(escaped);
    return result;
}

// The literal of a value, always quoted, so that the server gives it the type the statement asks for, as
// it did for a prepared statement's parameter, and no neighbouring sign can change what it says.
QString literal(const QVariant& value, const QSqlDriver& driver)
{
    if (isNullValue(value))
        return QStringLiteral("NULL");
    if (isNumber(value))
        return QLatin1Char('\'') + numberText(value) + QLatin1Char('\'');
    // Only the types the driver writes as literals of its own; anything else is text, escaped as text.
    if (value.typeId() != QMetaType::QByteArray && value.typeId() != QMetaType::Bool)
        return textLiteral(value.toString(), driver);
    QSqlField field(QString(), value.metaType());
    field.setValue(value);
    const QString text = driver.formatValue(field);
    if (text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')) && text.size() >= 2)
        return text;
    return textLiteral(text, driver);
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
    if (c == QLatin1Char('$')) {
        static const QRegularExpression tag(QStringLiteral("\\$[A-Za-z_]*\\$"));
        const QRegularExpressionMatch open =
            tag.match(sql, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (open.hasMatch()) {
            const qsizetype end = sql.indexOf(open.captured(0), open.capturedEnd());
            return end < 0 ? sql.size() : end + open.capturedLength();
        }
    }
    return -1;
}

// The statement with each ":name" placeholder replaced by its value's literal. The PostgreSQL driver
// put the same literals into the EXECUTE of a prepared statement; sending them in one statement spares
// the PREPARE and DEALLOCATE round trips that every bound statement would otherwise cost.
QString withValues(const QString& sql, const QVariantMap& params, const QSqlDriver& driver)
{
    QString result;
    result.reserve(sql.size() + 16 * params.size());
    for (qsizetype i = 0; i < sql.size();) {
        if (const qsizetype end = skipNonCode(sql, i); end > i) {
            result += QStringView(sql).mid(i, end - i);
            i = end;
            continue;
        }
        const QChar c = sql.at(i);
        if (c == QLatin1Char(':') && (i == 0 || sql.at(i - 1) != QLatin1Char(':')) && i + 1 < sql.size() &&
            isNameChar(sql.at(i + 1))) {
            qsizetype end = i + 2;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            // An unbound placeholder reads as NULL, as it did for a prepared statement.
            result += literal(boundValue(params.value(sql.mid(i + 1, end - i - 1))), driver);
            i = end;
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

} // namespace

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
{}

Database::~Database()
{
    detach();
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
    const bool ownConnection = m_db.isValid() && !m_attached;
    m_db = QSqlDatabase();
    m_attached = false;
    m_transactionDepth = 0;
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
    const QVariant handle = m_db.driver()->handle();
    // The PostgreSQL driver hands out its libpq connection (typed by libpq's struct name).
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return !m_db.isOpen();
    PGconn* connection = libpqConnection(*m_db.driver());
    if (!connection)
        return true;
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

QSqlQuery Database::run(const QString& sql, const QVariantMap& params)
{
    // Whole results, not streamed rows: a streamed result is lost as soon as another statement runs on
    // the shared connection, and its size is unknown.
    QSqlQuery query(connection());
    query.setNumericalPrecisionPolicy(QSql::LowPrecisionDouble);
    // Said here, once, rather than by Qt's own warning on every statement tried after the loss.
    if (!query.driver() || !query.driver()->isOpen())
        throw DatabaseError(lostConnectionText + QStringLiteral("a conexão está fechada."));
    if (!query.exec(params.isEmpty() ? sql : withValues(sql, params, *query.driver()))) {
        if (connectionLost())
            throw DatabaseError(lostConnectionText + databaseErrorText(query.lastError()));
        throw DatabaseError(databaseErrorText(query.lastError()));
    }
    return query;
}

QVariant Database::value(const QString& sql, const QVariantMap& params)
{
    QSqlQuery query = run(sql, params);
    return query.next() ? query.value(0) : QVariant();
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
        QSqlQuery query = run(QStringLiteral("SELECT nextval(c.oid) AS \"SEQUENCIAL\" FROM pg_class c "
                                             "CROSS JOIN generate_series(1, :count) "
                                             "WHERE c.oid = to_regclass(:name) AND c.relkind = 'S'"),
                              {{QStringLiteral("name"), name}, {QStringLiteral("count"), count}});
        while (query.next())
            values << query.value(0).toLongLong();
    } catch (const DatabaseError&) {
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

void Database::InsereClausulaInNumeros(int key, const QList<double>& values)
{
    if (values.isEmpty())
        return;
    QStringList numbers;
    numbers.reserve(values.size());
    for (double value : values)
        numbers << QString::number(value, 'g', 15);
    run(QStringLiteral("INSERT INTO VALTO.CLAUSULA_IN ( CHAVE , NUMERO ) "
                       "SELECT :CHAVE , UNNEST(CAST(:DADOS AS numeric[]))"),
        {{QStringLiteral("CHAVE"), key},
         {QStringLiteral("DADOS"), QString(QLatin1Char('{') + numbers.join(QLatin1Char(',')) + QLatin1Char('}'))}});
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
{
    if (m_db.m_transactionDepth == 0 && !m_db.connection().transaction())
        throw DatabaseError(databaseErrorText(m_db.connection().lastError()));
    m_owner = m_db.m_transactionDepth == 0;
    ++m_db.m_transactionDepth;
}

Database::Transaction::~Transaction()
{
    if (m_done)
        return;
    --m_db.m_transactionDepth;
    if (m_owner && m_db.isOpen())
        m_db.connection().rollback();
}

void Database::Transaction::commit()
{
    m_done = true;
    --m_db.m_transactionDepth;
    if (m_owner && !m_db.connection().commit())
        throw DatabaseError(databaseErrorText(m_db.connection().lastError()));
}

} // namespace routing

namespace routing {

Database::SessionLock::SessionLock(Database& db, int space, int key)
    : m_db(db)
    , m_key{{QStringLiteral("space"), space}, {QStringLiteral("key"), key}}
{
    const std::pair<int, int> lock{space, key};
    if (m_db.m_heldLocks.contains(lock))
        return;
    m_acquired = m_db.value(QStringLiteral("SELECT pg_try_advisory_lock(:space, :key)"), m_key).toBool();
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
        m_db.run(QStringLiteral("SELECT pg_advisory_unlock(:space, :key)"), m_key);
    } catch (const std::exception&) {
        // The session is gone, and its locks with it.
    }
}

} // namespace routing
