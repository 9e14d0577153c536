// Connections kept open between requests, against a server on 127.0.0.1 that misbehaves on an idle
// one: it writes an answer nobody asked for, answers 408 and closes, or just closes. The next request
// gets its own answer every time, never the bytes left on the idle connection.

#include "net/http_transport.h"
#include "support/scripted_http_server.h"

#include <QTimer>
#include <QtTest>

using namespace routing;
using routing::test::ScriptedHttpServer;

namespace {

QByteArray answerWith(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Answers each request with its path's last letter as the body; after each answer it does what the
// case says on the connection, once it is idle.
ScriptedHttpServer::Answer misbehaving(const QByteArray& onIdle, bool closeAfter)
{
    return [onIdle, closeAfter](QTcpSocket* socket, const QByteArray& requestLine) {
        socket->write(answerWith(requestLine.split(' ').value(1).right(1)));
        QTimer::singleShot(50, socket, [socket, onIdle, closeAfter] {
            socket->write(onIdle);
            if (closeAfter)
                socket->disconnectFromHost();
        });
    };
}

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
        ScriptedHttpServer server(misbehaving(onIdle, closeAfter));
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
