// Plain-http GETs as the transport reads them off the wire, against a server on 127.0.0.1 that sends
// exactly the bytes each case gives: the ways an answer may be framed, answers that are no HTTP or
// pass the reader's limits, and connections kept open, reused, and closed under a request.

#include "net/http_answer_reader.h"
#include "net/http_transport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace routing;

namespace {

// Answers the requests it reads, in order, with the bytes given; an answer marked to close ends its
// connection once written (an empty one closes without answering).
class ScriptedServer : public QObject {
public:
    // Aggregate, so a script entry can be written as {answer}: close then keeps its false and the
    // connection stays open for another request.
    struct Answer {
        QByteArray bytes;
        bool close = false;
    };

    explicit ScriptedServer(QList<Answer> answers)
        : m_answers(std::move(answers))
    {
        // One signal may stand for several waiting sockets, so the loop takes them until
        // nextPendingConnection gives null. Each socket taken counts once, which is how
        // connections() tells a reused connection from a new one. The slots run in the test's own
        // thread, whenever its events are processed.
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            }
        });
        // No port is given, so the system picks a free one and url() reads it back; tests running
        // side by side do not collide.
        m_server.listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int connections() const { return m_connections; }
    const QList<QByteArray>& requests() const { return m_requests; }

private:
    void answer(QTcpSocket* socket)
    {
        // The buffer outlives this call because a request may arrive in pieces; a reference keeps
        // the unread rest in the map for the next readyRead.
        QByteArray& pending = m_pending[socket];
        pending += socket->readAll();
        qsizetype end = 0;
        // A request ends at its blank line, so two requests in one read are answered in turn. A
        // body would be taken for the start of the next request, which is why the script suits
        // only requests without one, as the GETs here.
        while ((end = pending.indexOf("\r\n\r\n")) >= 0) {
            // The blank line is cut off, so the last header is stored without a line end; a check
            // on it must not expect a trailing CRLF.
            m_requests << pending.left(end);
            pending.remove(0, end + 4);
            // Past the end of the script the server answers 500 and closes, so a request the test
            // did not foresee shows as a failure instead of a wait.
            const Answer next =
                m_answers.isEmpty() ? Answer{"HTTP/1.1 500 Out of script\r\n\r\n", true} : m_answers.takeFirst();
            socket->write(next.bytes);
            // disconnectFromHost still sends what write queued before it closes. Returning leaves
            // later requests on this connection unanswered and the script entries for the next
            // one.
            if (next.close) {
                socket->disconnectFromHost();
                return;
            }
        }
    }

    QTcpServer m_server;
    QList<Answer> m_answers;
    // Keyed by socket, so half a request on one connection is not joined to bytes from another.
    QHash<QTcpSocket*, QByteArray> m_pending;
    // In order of arrival over all connections, so a request sent again appears twice.
    QList<QByteArray> m_requests;
    int m_connections = 0;
};

QByteArray repeated(const QByteArray& text, int times)
{
    QByteArray result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}

// An explicit limit of five seconds, so that a case whose answer the reader wrongly keeps waiting
// for ends as a failed check.
HttpRequest getOf(const QUrl& url)
{
    HttpRequest request;
    request.url = url;
    request.timeoutMs = 5000;
    return request;
}

} // namespace

class TestPlainHttp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answersAreReadAsFramed_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("close");
        // 0 means the status is not compared.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body"); // on a failure, what came before it, as Qt's client leaves it
        // A fragment of the expected message; empty means the request must succeed.
        QTest::addColumn<QString>("error");

        const QByteArray ok = "HTTP/1.1 200 OK\r\n";
        QTest::newRow("announced length")
            << ok + "Content-Length: 5\r\n\r\nhello" << false << 200 << QByteArray("hello") << QString();
        // The sizes are hexadecimal: 5 bytes "hello", then 6 bytes " world". What follows the
        // semicolon is dropped, and the zero chunk is followed by a trailer line that must not end
        // up in the body.
        QTest::newRow("chunks, an extension and a trailer")
            << ok + "Transfer-Encoding: chunked\r\n\r\n5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nX-After: 1\r\n\r\n"
            << false << 200 << QByteArray("hello world") << QString();
        // The 100 is passed over and the status comes from the answer after it.
        QTest::newRow("an interim answer first") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok"
                                                 << false << 200 << QByteArray("ok") << QString();
        // With no length and no chunks only the close marks the end, so this case has to close to
        // succeed.
        QTest::newRow("a body ended by the close") << QByteArray("HTTP/1.0 200 OK\r\n\r\nuntil the end") << true << 200
                                                   << QByteArray("until the end") << QString();
        // The answer is well framed and read in full, yet a 404 still counts as an error, whose
        // text names the status.
        QTest::newRow("a status without a reason") << QByteArray("HTTP/1.1 404\r\nContent-Length: 0\r\n\r\n") << false
                                                   << 404 << QByteArray() << QStringLiteral("HTTP 404 em");
        // The connection stays open, so the reader has to refuse from the first line alone and
        // cannot lean on the close.
        QTest::newRow("no HTTP at all") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false << 0 << QByteArray()
                                        << QStringLiteral("Resposta que não é HTTP");
        // 20000 characters and no line end: the refusal must come from the length of the line,
        // since its end never arrives.
        QTest::newRow("an endless status line") << "HTTP/1.1 200 " + QByteArray(20000, 'x') << false << 0
                                                << QByteArray() << QStringLiteral("Linha longa demais");
        // Each filler line is 10 + 1000 + 2 = 1012 bytes, so 70 of them make 70840, past 65536. No
        // single line is long enough to be the reason, as the expected message shows.
        QTest::newRow("headers past 64 KB") << ok + repeated("X-Filler: " + QByteArray(1000, 'y') + "\r\n", 70) << false
                                            << 0 << QByteArray() << QStringLiteral("Cabeçalhos longos demais");
        QTest::newRow("a header line without a name")
            << ok + "no colon here\r\n\r\n"
            << false << 0 << QByteArray() << QStringLiteral("Cabeçalho inválido");
        QTest::newRow("two lengths") << ok + "Content-Length: 5, 6\r\n\r\nhello" << false << 0 << QByteArray()
                                     << QStringLiteral("Tamanho inválido");
        QTest::newRow("a negative length") << ok + "Content-Length: -1\r\n\r\n"
                                           << false << 0 << QByteArray() << QStringLiteral("Tamanho inválido");
        QTest::newRow("a chunk size that is no number")
            << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"
            << false << 0 << QByteArray() << QStringLiteral("Bloco inválido");
        // After the two bytes "he" a line end is due and "ll" comes instead. The expected body is
        // empty, so those two bytes are not handed over either.
        QTest::newRow("a chunk longer than it said") << ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nhello\r\n0\r\n\r\n"
                                                     << false << 0 << QByteArray() << QStringLiteral("Bloco inválido");
        QTest::newRow("a coding it cannot read") << ok + "Transfer-Encoding: gzip\r\n\r\nxx" << false << 0
                                                 << QByteArray() << QStringLiteral("Codificação desconhecida");
        QTest::newRow("a protocol switch nobody asked for")
            << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n") << false << 0
            << QByteArray() << QStringLiteral("Troca de protocolo");
        // Ten bytes are announced and five arrive: the request fails but the five stay in the
        // response.
        QTest::newRow("closed in the middle of the body")
            << ok + "Content-Length: 10\r\n\r\nhello" << true << 0 << QByteArray("hello")
            << QStringLiteral("Conexão encerrada por");
        QTest::newRow("closed in the middle of the headers")
            << ok + "Content-Le" << true << 0 << QByteArray() << QStringLiteral("Conexão encerrada por");
    }

    void answersAreReadAsFramed()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, close);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);

        // One scripted answer only: if a failed answer made the transport ask again, the request
        // count below would be 2.
        ScriptedServer server({{answer, close}});
        HttpTransport transport;
        const HttpResponse response = transport.send(getOf(server.url(QStringLiteral("/path?q=1"))));

        if (status != 0) // a failure after the headers keeps their status, as Qt's client does
            QCOMPARE(response.status, status);
        QCOMPARE(response.body, body);
        if (error.isEmpty())
            QVERIFY2(response.ok(), qPrintable(response.error));
        else
            QVERIFY2(response.error.contains(error), qPrintable(response.error));
        QCOMPARE(server.requests().size(), 1);
        // The match stops before the port, which differs from run to run. It also shows that the
        // query goes out with the path.
        QVERIFY(server.requests().first().startsWith("GET /path?q=1 HTTP/1.1\r\nHost: 127.0.0.1:"));
    }

    // The same answers arriving a byte at a time, as a slow server sends them, read the same.
    void anAnswerReadAByteAtATimeReadsTheSame_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("announced length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << QByteArray("hello");
        QTest::newRow("chunks") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                              "5;x=y\r\nhello\r\n6\r\n world\r\n0\r\nX-After: 1\r\n\r\n")
                                << QByteArray("hello world");
        QTest::newRow("an interim answer first")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")
            << QByteArray("ok");
        // The line ends here are bare LF, which the reader must accept as well as CRLF.
        QTest::newRow("a body ended by the close")
            << QByteArray("HTTP/1.0 200 OK\n\nuntil the end") << QByteArray("until the end");
    }

    // Drives HttpAnswerReader directly, without sockets, so that each possible cut in the answer
    // is tried: after every byte the reader must either use what it has or wait without an error.
    void anAnswerReadAByteAtATimeReadsTheSame()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, body);
        HttpAnswerReader reader;
        QByteArray waiting;
        QByteArray read;
        for (const char byte : answer) {
            // read() removes from waiting what it has used and leaves the rest, so the next byte
            // is added to an unfinished piece.
            waiting += byte;
            QVERIFY2(reader.read(waiting), qPrintable(reader.error()));
            read += reader.takeBody();
        }
        // Needed for the body that ends with the connection: until the end of input is told, the
        // reader cannot know it is complete.
        reader.endOfInput();
        QVERIFY(reader.complete());
        QCOMPARE(read, body);
        QCOMPARE(reader.head().status, 200);
        // Nothing may be left over, the trailer included; on a kept connection a leftover would be
        // read as the start of the next answer.
        QVERIFY(waiting.isEmpty());
    }

    // The two X-Twice lines differ in case and are joined in order as "a, b"; the folded line is
    // joined to its first part by one space.
    void headersArriveWithTheAnswer()
    {
        ScriptedServer server(
            {{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nX-Twice: a\r\nx-twice: b\r\nX-Folded: one\r\n two\r\n\r\n"}});
        HttpTransport transport;
        HttpRequest request = getOf(server.url(QStringLiteral("/")));
        request.headers = {{"grupo", "G1"}};
        const HttpResponse response = transport.send(request);

        QVERIFY2(response.ok(), qPrintable(response.error));
        QCOMPARE(response.header("x-twice"), QByteArray("a, b"));
        QCOMPARE(response.header("X-Folded"), QByteArray("one two"));
        // The leading line end ties the match to the start of a header line.
        QVERIFY(server.requests().first().contains("\r\ngrupo: G1"));
    }

    void aConnectionIsKeptForTheNextRequest()
    {
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        ScriptedServer server({{answer}, {answer}, {answer}});
        // A single transport for all three requests, because the kept connection belongs to it; a
        // new one per request would give three connections.
        HttpTransport transport;
        for (int i = 0; i < 3; ++i)
            QVERIFY(transport.send(getOf(server.url(QStringLiteral("/")))).ok());
        QCOMPARE(server.connections(), 1);
    }

    // The server leaves its side open in both cases, so a second connection can only come from the
    // transport reading the answer as the last one.
    void aConnectionTheServerEndsIsNotKept_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::newRow("Connection: close")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok");
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    }

    void aConnectionTheServerEndsIsNotKept()
    {
        QFETCH(QByteArray, first);
        ScriptedServer server({{first}, {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
        HttpTransport transport;
        QVERIFY(transport.send(getOf(server.url(QStringLiteral("/")))).ok());
        QVERIFY(transport.send(getOf(server.url(QStringLiteral("/")))).ok());
        QCOMPARE(server.connections(), 2);
    }

    // The server closes a kept connection just as the next request arrives on it: that request goes
    // again, once, on a new connection; a new connection closed unanswered is an error.
    void aKeptConnectionClosedUnderARequestIsRetriedOnce()
    {
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // Entry by entry: the first answer opens connection 1; the second request finds it closed
        // and is repeated on connection 2, which answers it and the third request; the fourth
        // request finds that closed, and its repeat on connection 3 is closed too. That gives 1 +
        // 2 + 1 + 2 = 6 requests on 3 connections.
        ScriptedServer server(
            {{answer}, {QByteArray(), true}, {answer}, {answer}, {QByteArray(), true}, {QByteArray(), true}});
        HttpTransport transport;
        QVERIFY(transport.send(getOf(server.url(QStringLiteral("/")))).ok());
        const HttpResponse retried = transport.send(getOf(server.url(QStringLiteral("/"))));
        QVERIFY2(retried.ok(), qPrintable(retried.error));
        QCOMPARE(retried.body, QByteArray("ok"));
        QCOMPARE(server.connections(), 2);

        QVERIFY(transport.send(getOf(server.url(QStringLiteral("/")))).ok());
        // The repeat went out on a new connection, so its close is reported as the error instead
        // of leading to another try.
        const HttpResponse dropped = transport.send(getOf(server.url(QStringLiteral("/"))));
        QVERIFY(dropped.error.contains(QStringLiteral("Conexão encerrada por")));
        QCOMPARE(server.requests().size(), 6); // the last one sent twice, no more
        QCOMPARE(server.connections(), 3);
    }
};

// No window is needed, so the test runs without a display; the application object is there for the
// socket events.
QTEST_GUILESS_MAIN(TestPlainHttp)
#include "tst_plain_http.moc"
