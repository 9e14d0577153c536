// Connections kept open between requests, against a server on 127.0.0.1 that misbehaves on an idle
// one: it writes an answer nobody asked for, answers 408 and closes, or just closes. The next request
// gets its own answer every time, never the bytes left on the idle connection.

#include "net/http_transport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using namespace routing;

namespace {

QByteArray answerWith(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Answers each request with its path's last letter as the body; after each answer it does what the
// case says on the connection, once it is idle.
class MisbehavingServer : public QObject {
public:
    explicit MisbehavingServer(QByteArray onIdle, bool closeAfter)
        : m_onIdle(std::move(onIdle))
        , m_closeAfter(closeAfter)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int connections() const { return m_connections; }

private:
    void answer(QTcpSocket* socket)
    {
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray requestLine = pending.left(pending.indexOf("\r\n"));
        pending.remove(0, end + 4);
        const QByteArray path = requestLine.split(' ').value(1);
        socket->write(answerWith(path.right(1)));
        QTimer::singleShot(50, socket, [this, socket] {
            socket->write(m_onIdle);
            if (m_closeAfter)
                socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QByteArray m_onIdle;
    bool m_closeAfter;
    QHash<QTcpSocket*, QByteArray> m_pending;
    int m_connections = 0;
};

} // namespace

class TestKeptConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theNextRequestGetsItsOwnAnswer_data()
    {
        QTest::addColumn<QByteArray>("onIdle");
        QTest::addColumn<bool>("closeAfter");
        QTest::newRow("an answer nobody asked for") << answerWith("STRAY") << false;
        QTest::newRow("two answers nobody asked for") << answerWith("STRAY") + answerWith("ALSO") << false;
        QTest::newRow("408, then closed")
            << QByteArray("HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n") << true;
        QTest::newRow("closed") << QByteArray() << true;
        QTest::newRow("kept quietly") << QByteArray() << false;
    }
    void theNextRequestGetsItsOwnAnswer()
    {
        QFETCH(QByteArray, onIdle);
        QFETCH(bool, closeAfter);
        MisbehavingServer server(onIdle, closeAfter);
        HttpTransport transport;
        for (const char* letter : {"a", "b", "c"}) {
            HttpRequest request;
            request.url = server.url(QStringLiteral("/") + QLatin1String(letter));
            const HttpResponse response = transport.send(request);
            QVERIFY2(response.ok(), qPrintable(response.error));
            QCOMPARE(response.body, QByteArray(letter));
            QTest::qWait(200); // the server misbehaves on the idle connection meanwhile
        }
        // A connection that stayed sound is kept for the next request.
        if (onIdle.isEmpty() && !closeAfter)
            QCOMPARE(server.connections(), 1);
    }
};

QTEST_GUILESS_MAIN(TestKeptConnections)
#include "tst_kept_connections.moc"
