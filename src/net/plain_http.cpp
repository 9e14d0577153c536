#include "net/plain_http.h"

#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <algorithm>
#include <cstring>
#include <optional>

namespace routing {

namespace {

constexpr qint64 maxLineBytes = 8 * 1024;
constexpr qint64 maxHeaderBytes = 64 * 1024;
constexpr int maxHeaderCount = 200;
// What the socket holds unread: the rest waits in the system's buffers until the answer is read on.
constexpr qint64 socketBufferBytes = 1024 * 1024;
constexpr int maxIdlePerServer = 16;

QString endpointOf(const QUrl& url)
{
    return url.host().toLower() + QLatin1Char(':') + QString::number(url.port(80));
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
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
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

bool hasToken(const QByteArray& list, const char* token)
{
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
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
    enum class Part { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    void start(bool reuse)
    {
        if (isFinished())
            return;
        m_socket = reuse && m_manager ? m_manager->takeIdle(m_endpoint) : nullptr;
        m_reused = m_socket != nullptr;
        if (!m_socket) {
            m_socket = new QTcpSocket;
            m_socket->setProxy(QNetworkProxy::NoProxy);
        }
        m_socket->setParent(this);
        m_socket->setReadBufferSize(socketBufferBytes);
        connect(m_socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        connect(m_socket, &QTcpSocket::disconnected, this, [this] { closed(); });
        connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
            socketFailed(error);
        });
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
        if (m_part == Part::Body && m_left < 0) {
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
        if (!m_reused || m_answered)
            return false;
        dropSocket();
        start(false);
        return true;
    }

    void readMore()
    {
        while (m_socket && !isFinished() && m_socket->bytesAvailable() > 0) {
            m_answered = true;
            if (!step())
                return;
        }
    }

    // Reads what the part under way needs; false when it has to wait for more.
    bool step()
    {
        switch (m_part) {
        case Part::Status:
            return readStatus();
        case Part::Headers:
        case Part::Trailers:
            return readHeaderLine();
        case Part::Body:
        case Part::ChunkData:
            return readBody();
        case Part::ChunkSize:
            return readChunkSize();
        case Part::ChunkEnd:
            return readChunkEnd();
        case Part::Done:
            break;
        }
        return false;
    }

    std::optional<QByteArray> line()
    {
        if (!m_socket->canReadLine()) {
            if (m_socket->bytesAvailable() > maxLineBytes)
                fail(ProtocolFailure, QStringLiteral("Linha longa demais na resposta HTTP"));
            return std::nullopt;
        }
        QByteArray text = m_socket->readLine(maxLineBytes + 2);
        if (!text.endsWith('\n')) {
            fail(ProtocolFailure, QStringLiteral("Linha longa demais na resposta HTTP"));
            return std::nullopt;
        }
        m_headerBytes += text.size();
        if (m_headerBytes > maxHeaderBytes) {
            fail(ProtocolFailure, QStringLiteral("Cabeçalhos longos demais na resposta HTTP"));
            return std::nullopt;
        }
        text.chop(text.endsWith("\r\n") ? 2 : 1);
        return text;
    }

    bool readStatus()
    {
        const std::optional<QByteArray> text = line();
        if (!text)
            return false;
        const QList<QByteArray> parts = text->split(' ');
        bool ok = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3;
        const int status = ok ? parts[1].toInt(&ok) : 0;
        if (!ok || status < 100) {
            fail(ProtocolFailure, QStringLiteral("Resposta que não é HTTP"));
            return false;
        }
        m_status = status;
        m_reason = text->mid(parts[0].size() + parts[1].size() + 2);
        m_keepAlive = parts[0] != "HTTP/1.0";
        m_headers.clear();
        m_part = Part::Headers;
        return true;
    }

    bool readHeaderLine()
    {
        const std::optional<QByteArray> text = line();
        if (!text)
            return false;
        if (text->isEmpty())
            return m_part == Part::Trailers ? complete(m_keepAlive) : headersRead();
        if (m_part == Part::Trailers)
            return true;
        if ((text->startsWith(' ') || text->startsWith('\t')) && !m_headers.isEmpty()) {
            m_headers.last().second += ' ' + text->trimmed(); // a value folded onto the next line
            return true;
        }
        const qsizetype colon = text->indexOf(':');
        if (colon <= 0 || m_headers.size() >= maxHeaderCount) {
            fail(ProtocolFailure, QStringLiteral("Cabeçalho inválido na resposta HTTP"));
            return false;
        }
        const QByteArray name = text->left(colon).trimmed();
        const QByteArray value = text->mid(colon + 1).trimmed();
        for (auto& [existing, values] : m_headers) {
            if (existing.compare(name, Qt::CaseInsensitive) == 0) {
                values += ", " + value;
                return true;
            }
        }
        m_headers.append({name, value});
        return true;
    }

    QByteArray header(const char* name) const
    {
        for (const auto& [key, value] : m_headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }

    bool headersRead()
    {
        if (m_status < 200) { // an interim answer: the real one follows
            if (m_status == 101) {
                fail(ProtocolFailure, QStringLiteral("Troca de protocolo não pedida na resposta HTTP"));
                return false;
            }
            m_part = Part::Status;
            return true;
        }
        const QByteArray connection = header("Connection");
        if (hasToken(connection, "close"))
            m_keepAlive = false;
        else if (hasToken(connection, "keep-alive"))
            m_keepAlive = true;
        const QByteArray encoding = header("Transfer-Encoding");
        const QByteArray length = header("Content-Length");
        qint64 announced = -1;
        if (encoding.isEmpty() && !length.isEmpty()) {
            bool ok = !length.contains(',') && !length.startsWith('+') && !length.startsWith('-');
            announced = ok ? length.toLongLong(&ok) : -1;
            if (!ok) {
                fail(ProtocolFailure, QStringLiteral("Tamanho inválido na resposta HTTP"));
                return false;
            }
        }
        if (!encoding.isEmpty() && !encoding.trimmed().toLower().endsWith("chunked")) {
            fail(ProtocolFailure, QStringLiteral("Codificação desconhecida na resposta HTTP"));
            return false;
        }
        publishHeaders(announced);
        if (isFinished())
            return false; // the caller stopped it on reading the headers
        if (m_status == 204 || m_status == 304 || announced == 0)
            return complete(m_keepAlive);
        if (!encoding.isEmpty()) {
            m_part = Part::ChunkSize;
        } else {
            m_part = Part::Body;
            m_left = announced;
            if (announced < 0)
                m_keepAlive = false; // the body ends when the server closes
        }
        return true;
    }

    void publishHeaders(qint64 announced)
    {
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, m_status);
        setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(m_reason));
        for (const auto& [name, value] : std::as_const(m_headers))
            setRawHeader(name, value);
        if (announced >= 0)
            setHeader(QNetworkRequest::ContentLengthHeader, announced);
        const QByteArray location = header("Location");
        if (m_status >= 300 && m_status < 400 && !location.isEmpty())
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(location));
        Q_EMIT metaDataChanged();
    }

    bool readBody()
    {
        const qint64 count = m_left < 0 ? m_socket->bytesAvailable() : std::min(m_left, m_socket->bytesAvailable());
        m_body += m_socket->read(count);
        if (m_left >= 0)
            m_left -= count;
        Q_EMIT readyRead();
        if (isFinished())
            return false; // stopped by the caller (too large)
        if (m_left != 0)
            return true;
        if (m_part == Part::ChunkData) {
            m_part = Part::ChunkEnd;
            return true;
        }
        return complete(m_keepAlive);
    }

    bool readChunkSize()
    {
        const std::optional<QByteArray> text = line();
        if (!text)
            return false;
        const qsizetype extension = text->indexOf(';');
        const QByteArray digits = (extension < 0 ? *text : text->left(extension)).trimmed();
        bool ok = !digits.isEmpty() && digits.size() <= 15;
        const qint64 size = ok ? digits.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0) {
            fail(ProtocolFailure, QStringLiteral("Bloco inválido na resposta HTTP"));
            return false;
        }
        m_part = size == 0 ? Part::Trailers : Part::ChunkData;
        m_left = size;
        return true;
    }

    bool readChunkEnd()
    {
        const std::optional<QByteArray> text = line();
        if (!text)
            return false;
        if (!text->isEmpty()) {
            fail(ProtocolFailure, QStringLiteral("Bloco inválido na resposta HTTP"));
            return false;
        }
        m_part = Part::ChunkSize;
        return true;
    }

    bool complete(bool reusable)
    {
        m_part = Part::Done;
        if (reusable && m_manager && m_socket->state() == QAbstractSocket::ConnectedState &&
            m_socket->bytesAvailable() == 0) {
            m_socket->disconnect(this);
            m_manager->keepIdle(m_endpoint, std::exchange(m_socket, nullptr));
        } else {
            dropSocket();
        }
        setFinished(true);
        Q_EMIT finished();
        return false;
    }

    void fail(NetworkError code, const QString& text)
    {
        if (isFinished())
            return;
        m_part = Part::Done;
        dropSocket();
        setError(code, text);
        setFinished(true);
        Q_EMIT errorOccurred(code);
        Q_EMIT finished();
    }

    void dropSocket()
    {
        if (!m_socket)
            return;
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }

    QPointer<PlainHttpAccessManager> m_manager;
    QString m_endpoint;
    QByteArray m_request;
    QTcpSocket* m_socket = nullptr;
    bool m_reused = false;
    bool m_answered = false; // some byte of an answer came on this connection
    Part m_part = Part::Status;
    qint64 m_headerBytes = 0;
    int m_status = 0;
    QByteArray m_reason;
    QList<std::pair<QByteArray, QByteArray>> m_headers;
    bool m_keepAlive = true;
    qint64 m_left = -1; // bytes of the body or chunk still to come; -1: until the server closes
    QByteArray m_body;  // come, not yet read by the caller
};

} // namespace

QTcpSocket* PlainHttpAccessManager::takeIdle(const QString& endpoint)
{
    QList<QTcpSocket*>& idle = m_idle[endpoint];
    while (!idle.isEmpty()) {
        QTcpSocket* socket = idle.takeLast();
        socket->disconnect(this);
        if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0)
            return socket;
        socket->deleteLater();
    }
    return nullptr;
}

void PlainHttpAccessManager::keepIdle(const QString& endpoint, QTcpSocket* socket)
{
    QList<QTcpSocket*>& idle = m_idle[endpoint];
    if (idle.size() >= maxIdlePerServer) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setParent(this);
    idle.append(socket);
    // A server that closes an idle connection, or sends on it unasked, has ended it.
    const auto ended = [this, endpoint, socket] {
        m_idle[endpoint].removeOne(socket);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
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
