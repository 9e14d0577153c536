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
};

// The text of any exception, for the places that present it.
QString errorText(const std::exception& e);

} // namespace routing
