#pragma once

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QString>

class QTcpSocket;

namespace routing {

// Qt's network access with plain-http GETs answered over connections of its own, kept open between
// requests to the same server. Qt's HTTP client reads an answer's status line and headers one byte per
// system call: on a batch of thousands of small answers (the registration queries) that was most of the
// process's work. Everything else (https, a body, a proxy, a header that would not go on the wire as
// given) goes through Qt's own client. Replies behave as Qt's do: finished comes later than the call
// that made them, abort() finishes them at once, and a server's answer is read within the limits of
// HttpAnswerReader; the body's cap is the caller's.
class PlainHttpAccessManager : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

    // An open connection to host:port left by an earlier answer, or nullptr; the caller owns it.
    QTcpSocket* takeIdle(const QString& endpoint);
    // Keeps a connection whose answer was read to its end for the next request to that host:port.
    void keepIdle(const QString& endpoint, QTcpSocket* socket);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;

private:
    QHash<QString, QList<QTcpSocket*>> m_idle;
};

} // namespace routing
