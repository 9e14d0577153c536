/*
 * Answers plain-http GETs over sockets kept open between requests. createRequest picks the way; a
 * PlainHttpReply then takes an idle socket from the manager or connects a new one, writes the
 * prepared request and feeds what arrives through HttpAnswerReader into m_body, from which the
 * caller reads. A socket has one owner at a time, the reply while its answer runs and the manager
 * while idle, and the old owner's signals are cut at each handover. A reply ends through complete
 * or fail; since the caller's slots may abort it, isFinished is checked again after
 * metaDataChanged and readyRead.
 */
#include "net/plain_http.h"

#include "net/http_answer_reader.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <cstring>

namespace routing {

namespace {

// What the socket holds unread: the rest waits in the system's buffers until the answer is read on.
constexpr qint64 socketBufferBytes = 1024 * 1024;
constexpr int maxIdlePerServer = 16;

QString endpointOf(const QUrl& url)
{
    // The key of the idle list: the same host in any letter case, with port 80 given or left out,
    // yields one key such as "srv:80".
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(80));
}

// Closes a connection for good; its signals to owner are cut first, so that its end tells nobody.
void discard(QTcpSocket* socket, const QObject* owner)
{
    socket->disconnect(owner);
    socket->abort();
    // Deleted later, as this can run inside one of the socket's own signals.
    socket->deleteLater();
}

bool fitsOnTheWire(const QByteArray& text)
{
    return !text.contains('\r') && !text.contains('\n') && !text.contains('\0');
}

bool isPlainGet(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    const QUrl url = request.url();
    if (op != QNetworkAccessManager::GetOperation || outgoingData || url.scheme() != QLatin1String("http") ||
        url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    // The sockets here connect directly, so a request that the application's proxy settings send
    // elsewhere is left to Qt.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy)
        return false;
    for (const QByteArray& name : request.rawHeaderList()) {
        if (name.isEmpty() || name.contains(':') || !fitsOnTheWire(name) || !fitsOnTheWire(request.rawHeader(name)))
            return false;
    }
    return true;
}

QByteArray requestBytes(const QNetworkRequest& request)
{
    const QUrl url = request.url();
    // Path /a with query b=1 and a fragment gives /a?b=1. With an empty path it would be ?b=1, so
    // the slash is put in front.
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // A colon in the host means an IPv6 address, which the Host header takes in brackets: ::1
    // becomes [::1].
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());
    QByteArray bytes = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    const QList<QByteArray> names = request.rawHeaderList();
    for (const QByteArray& name : names)
        bytes += name + ": " + request.rawHeader(name) + "\r\n";
    const auto given = [&names](const char* wanted) {
        return std::any_of(names.cbegin(), names.cend(), [wanted](const QByteArray& name) {
            return name.compare(wanted, Qt::CaseInsensitive) == 0;
        });
    };
    // What Qt's client sends, so a server sees the same request either way (no compression is asked for).
    if (!given("User-Agent"))
        bytes += "User-Agent: Mozilla/5.0\r\n";
    if (!given("Connection"))
        bytes += "Connection: Keep-Alive\r\n";
    return bytes + "\r\n";
}

// One GET on a connection of the manager's: the request written, the answer read as it arrives.
class PlainHttpReply : public QNetworkReply {
public:
    PlainHttpReply(PlainHttpAccessManager& manager, const QNetworkRequest& request)
        : QNetworkReply(&manager)
        , m_manager(&manager)
        , m_endpoint(endpointOf(request.url()))
        , m_request(requestBytes(request))
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // As with Qt's replies, nothing is told before the caller has had the reply in hand.
        QMetaObject::invokeMethod(
            this, [this] { start(true); }, Qt::QueuedConnection);
    }
    ~PlainHttpReply() override { dropSocket(); }
    PlainHttpReply(const PlainHttpReply&) = delete;
    PlainHttpReply& operator=(const PlainHttpReply&) = delete;

    void abort() override { fail(OperationCanceledError, QStringLiteral("Operation canceled")); }
    qint64 bytesAvailable() const override { return m_body.size() + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min<qint64>(maxSize, m_body.size());
        std::memcpy(data, m_body.constData(), size_t(count));
        m_body.remove(0, count);
        return count;
    }

private:
    void start(bool reuse)
    {
        // The caller may have aborted between getting the reply and this queued call.
        if (isFinished())
            return;
        m_socket = reuse && m_manager ? m_manager->takeIdle(m_endpoint) : nullptr;
        m_reused = m_socket != nullptr;
        if (!m_socket) {
            m_socket = new QTcpSocket;
            m_socket->setProxy(QNetworkProxy::NoProxy);
        }
        // A socket from the idle list still has the manager as its parent; from here on it belongs
        // to the reply.
        m_socket->setParent(this);
        m_socket->setReadBufferSize(socketBufferBytes);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { closed(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            socketFailed(error);
        });
        // An idle socket is already connected and will not emit connected again, so the request
        // goes out at once.
        if (m_reused) {
            m_socket->write(m_request);
            return;
        }
        connect(m_socket, &QTcpSocket::connected, this, [this] {
            m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_socket->write(m_request);
        });
        m_socket->connectToHost(url().host(), quint16(url().port(80)));
    }

    void socketFailed(QAbstractSocket::SocketError error)
    {
        switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            // Qt reports a close by the server both as this error and as disconnected. The first
            // to arrive ends the reply or replaces the socket, which cuts the old socket's
            // signals.
            closed();
            return;
        case QAbstractSocket::ConnectionRefusedError:
            fail(ConnectionRefusedError, m_socket->errorString());
            return;
        case QAbstractSocket::HostNotFoundError:
            fail(HostNotFoundError, m_socket->errorString());
            return;
        default:
            // A connection kept from an earlier answer may have been reset by the server meanwhile.
            if (retriesOnAFreshConnection())
                return;
            fail(UnknownNetworkError, m_socket->errorString());
        }
    }

    void closed()
    {
        if (isFinished())
            return;
        readMore(); // what came with the close
        if (isFinished())
            return;
        // An answer without a stated length ends with the connection, so the reader can call it
        // complete only now. The socket is closed by then, hence no reuse.
        m_reader.endOfInput();
        if (m_reader.complete()) {
            complete(false);
            return;
        }
        if (!retriesOnAFreshConnection())
            fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
    }

    // A server may close a connection it kept open just as the next request goes out: the request, which
    // changes nothing, is sent once more on a new one.
    bool retriesOnAFreshConnection()
    {
        // No second retry can follow, as start(false) clears m_reused. With m_answered still false
        // nothing has reached m_input or the reader, so both serve the new connection as they are.
        if (!m_reused || m_answered)
            return false;
        dropSocket();
        start(false);
        return true;
    }

    void readMore()
    {
        if (!m_socket || isFinished())
            return;
        m_input += m_socket->readAll();
        if (m_input.isEmpty())
            return;
        m_answered = true;
        // Remembered so that publishHead runs once, on the read that completes the head.
        const bool headKnown = m_reader.headRead();
        if (!m_reader.read(m_input)) {
            fail(ProtocolFailure, m_reader.error());
            return;
        }
        if (!headKnown && m_reader.headRead() && !publishHead())
            return;
        const QByteArray body = m_reader.takeBody();
        if (!body.isEmpty()) {
            m_body += body;
            Q_EMIT readyRead();
            if (isFinished())
                return; // stopped by the caller (too large)
        }
        // Bytes left in m_input after the end belong to no request. On a kept connection they
        // would pass for the start of the next answer, so it is dropped.
        if (m_reader.complete())
            complete(m_reader.keepAlive() && m_input.isEmpty());
    }

    // False when the caller stopped the reply on reading the head.
    bool publishHead()
    {
        const HttpAnswerReader::Head& head = m_reader.head();
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, head.status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(head.reason));
        for (const auto& [name, value] : head.headers)
            setRawHeader(name, value);
        if (head.announced >= 0)
            setHeader(QNetworkRequest::ContentLengthHeader, head.announced);
        const QByteArray location = head.header("Location");
        // The target is only recorded here; this reply does not follow it.
        if (head.status >= 300 && head.status < 400 && !location.isEmpty())
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
        Q_EMIT metaDataChanged();
        return !isFinished();
    }

    void complete(bool reusable)
    {
        // Checked again at the socket, which may have closed or received more since the last read.
        if (reusable && m_manager && m_socket->state() == QAbstractSocket::ConnectedState &&
            m_socket->bytesAvailable() == 0) {
            m_socket->disconnect(this);
            // Clearing m_socket keeps the destructor from discarding a connection the manager now
            // owns. The handover comes before finished, so a request started by its handler can
            // already use it.
            m_manager->keepIdle(m_endpoint, std::exchange(m_socket, nullptr));
        } else {
            dropSocket();
        }
        setFinished(true);
        Q_EMIT finished();
    }

    void fail(NetworkError code, const QString& text)
    {
        // A reply ends once: abort on a finished one does nothing, also when called from a slot of
        // the signals below. Those go out last, so that slots see the final state.
        if (isFinished())
            return;
        dropSocket();
        setError(code, text);
        setFinished(true);
        Q_EMIT errorOccurred(code);
        Q_EMIT finished();
    }

    void dropSocket()
    {
        if (m_socket)
            discard(std::exchange(m_socket, nullptr), this);
    }

    QPointer<PlainHttpAccessManager> m_manager;
    QString m_endpoint;
    QByteArray m_request;
    QTcpSocket* m_socket = nullptr;
    bool m_reused = false;
    bool m_answered = false; // some byte of an answer came on this connection
    QByteArray m_input;      // come from the socket, not yet read as the answer
    HttpAnswerReader m_reader;
    QByteArray m_body; // come, not yet read by the caller
};

} // namespace

QTcpSocket* PlainHttpAccessManager::takeIdle(const QString& endpoint)
{
    QList<QTcpSocket*>& idle = m_idle[endpoint];
    while (!idle.isEmpty()) {
        // The newest is taken first, being the least likely to have been timed out by the server.
        QTcpSocket* socket = idle.takeLast();
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
            // Cuts the ended handler of keepIdle, which would otherwise discard the socket when
            // the next answer's first bytes arrive.
            socket->disconnect(this);
            return socket;
        }
        discard(socket, this);
    }
    return nullptr;
}

void PlainHttpAccessManager::keepIdle(const QString& endpoint, QTcpSocket* socket)
{
    QList<QTcpSocket*>& idle = m_idle[endpoint];
    // With 16 already idle for this server, the 17th is closed instead of kept.
    if (idle.size() >= maxIdlePerServer) {
        discard(socket, this);
        return;
    }
    // Its parent was the reply, whose deletion would take the socket along.
    socket->setParent(this);
    idle.append(socket);
    // A server that closes an idle connection, or sends on it unasked, has ended it.
    const auto ended = [this, endpoint, socket] {
        // Off the list first, so that takeIdle cannot hand out a socket about to be deleted.
        m_idle[endpoint].removeOne(socket);
        discard(socket, this);
    };
    connect(socket, &QTcpSocket::readyRead, this, ended);
    connect(socket, &QTcpSocket::disconnected, this, ended);
}

QNetworkReply*
PlainHttpAccessManager::createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData)
{
    if (!isPlainGet(op, request, outgoingData))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    return new PlainHttpReply(*this, request);
}

} // namespace routing
