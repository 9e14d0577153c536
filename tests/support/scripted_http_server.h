#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <functional>

namespace routing::test {

// A raw HTTP server on 127.0.0.1, for the tests that need a server to send exact bytes (or misbehave): told
// each request's first line and the connection it came on, the test writes what it likes there.
class ScriptedHttpServer : public QObject {
public:
    using Answer = std::function<void(QTcpSocket* connection, const QByteArray& requestLine)>;

    explicit ScriptedHttpServer(Answer answer)
        : m_answer(std::move(answer))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    int port() const { return m_server.serverPort(); }
    QUrl url(const QString& pathAndQuery) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(pathAndQuery));
    }
    // How many connections clients opened.
    int connections() const { return m_connections; }

private:
    // Requests without a body, one after another on a connection.
    void read(QTcpSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
            const QByteArray requestLine = pending.left(pending.indexOf("\r\n"));
            pending.remove(0, end + 4);
            m_answer(socket, requestLine);
        }
    }

    Answer m_answer;
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_connections = 0;
};

} // namespace routing::test
