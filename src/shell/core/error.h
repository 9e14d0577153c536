#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace routing {

// Every failure the module reports travels as one of these; the text is what the user sees
// (after the server has translated it, for database errors).
class Error : public std::exception {
public:
    explicit Error(const QString& message)
        : m_message(message)
        , m_utf8(message.toUtf8())
    {}
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A statement the database refused; the text is the driver's, untranslated.
class DatabaseError : public Error {
public:
    using Error::Error;
    DatabaseError(const QString& message, const QByteArray& sqlState)
        : Error(message)
        , m_sqlState(sqlState)
    {}
    // The server's SQLSTATE ("42501": no privilege), empty when the server gave none.
    const QByteArray& sqlState() const { return m_sqlState; }

private:
    QByteArray m_sqlState;
};

// The connection to the server is gone (or was given up): nothing more can be read or written on it.
class ConnectionLost : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// A COMMIT whose answer never came, and whose outcome could not be learnt from the server afterwards:
// the work may or may not be kept, so nothing that stands for it may be undone yet.
class CommitInDoubt : public ConnectionLost {
public:
    using ConnectionLost::ConnectionLost;
};

// The text of any exception, for the places that present it.
QString errorText(const std::exception& e);

} // namespace routing
