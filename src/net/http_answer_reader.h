#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

namespace routing {

// Reads one HTTP/1.x answer to a GET as its bytes come off the wire: the status line and headers
// (interim 1xx answers skipped), then a body framed by its length, by chunks, or by the server's close.
// What the server sends is held to fixed limits: a status, header or chunk line of 8 KB, 64 KB of
// headers and trailers in all, 200 headers. The body is handed on as it comes; its cap is the caller's.
class HttpAnswerReader {
public:
    static constexpr qint64 maxLineBytes = 8 * 1024;
    static constexpr qint64 maxHeaderBytes = 64 * 1024;
    static constexpr int maxHeaderCount = 200;

    struct Head {
        int status = 0;
        QByteArray reason;
        QList<std::pair<QByteArray, QByteArray>> headers; // a repeated name once, its values joined with ", "
        qint64 announced = -1;                            // Content-Length, when the body is framed by it
        QByteArray header(const char* name) const;
    };

    // Takes what it can read from the front of input (what is left waits for more); false once the
    // answer is found malformed (error() says why).
    bool read(QByteArray& input);
    // The server closed the connection: a body framed by the close ends here; anything else unfinished
    // is left incomplete.
    void endOfInput();

    bool headRead() const { return m_part > Part::Headers && m_part != Part::Failed; }
    const Head& head() const { return m_head; }
    // The body's bytes read since the last call.
    QByteArray takeBody() { return std::exchange(m_body, {}); }
    bool complete() const { return m_part == Part::Done; }
    bool failed() const { return m_part == Part::Failed; }
    const QString& error() const { return m_error; }
    // Whether the connection may carry another request once the answer is complete.
    bool keepAlive() const { return m_keepAlive; }

private:
    enum class Part { Status, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done, Failed };

    bool step();
    bool line(QByteArrayView& text, bool isHeader);
    bool readStatus();
    bool readHeaderLine();
    bool headersRead();
    bool readBody();
    bool readChunkSize();
    bool readChunkEnd();
    bool fail(const QString& why);

    QByteArrayView m_input; // what read() was given and has not yet taken
    Part m_part = Part::Status;
    Head m_head;
    qint64 m_headerBytes = 0;
    bool m_keepAlive = true;
    qint64 m_left = -1; // bytes of the body or chunk still to come; -1: until the server closes
    QByteArray m_body;
    QString m_error;
};

} // namespace routing
