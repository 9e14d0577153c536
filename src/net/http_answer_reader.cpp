/*
 * Parses one HTTP answer piece by piece as a state machine whose state is m_part. read() repeats
 * step(), which calls the reader for the current part; a reader takes bytes off the front of
 * m_input and moves m_part on, or returns false when a line has not all come. The line-based parts
 * share line(), which also keeps the size limits, and headersRead() picks the body's framing.
 * After Done or Failed nothing more is taken, so bytes behind a finished answer stay in the
 * caller's input.
 */
#include "net/http_answer_reader.h"

namespace routing {

namespace {

bool hasToken(const QByteArray& list, const char* token)
{
    for (const QByteArray& item : list.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray HttpAnswerReader::Head::header(const char* name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool HttpAnswerReader::read(QByteArray& input)
{
    m_input = QByteArrayView(input);
    while (!m_input.isEmpty() && m_part != Part::Done && m_part != Part::Failed) {
        if (!step())
            break;
    }
    // What was read goes at once: a server's many small pieces cost no copying of the rest each.
    input.remove(0, input.size() - m_input.size());
    m_input = {};
    return m_part != Part::Failed;
}

void HttpAnswerReader::endOfInput()
{
    if (m_part == Part::Body && m_left < 0)
        m_part = Part::Done;
}

bool HttpAnswerReader::step()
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
    case Part::Failed:
        break;
    }
    return false;
}

bool HttpAnswerReader::fail(const QString& why)
{
    m_part = Part::Failed;
    m_error = why;
    return false;
}

// The next line without its end; false while it has not all come (or is too long: then failed()).
bool HttpAnswerReader::line(QByteArrayView& text, bool isHeader)
{
    // The search covers a full line plus its CR and LF, so a large input is not scanned to its end
    // for one line.
    const qsizetype end = m_input.first(std::min<qsizetype>(m_input.size(), maxLineBytes + 2)).indexOf('\n');
    if (end < 0) {
        if (m_input.size() > maxLineBytes)
            fail(QStringLiteral("Linha longa demais na resposta HTTP"));
        return false;
    }
    if (isHeader) {
        // The count is not reset between interim answers, headers and trailers, so together they
        // share one limit. Chunk lines pass isHeader as false and stay out of it.
        m_headerBytes += end + 1;
        if (m_headerBytes > maxHeaderBytes)
            return fail(QStringLiteral("Cabeçalhos longos demais na resposta HTTP"));
    }
    text = m_input.first(end);
    if (text.endsWith('\r'))
        text.chop(1);
    m_input = m_input.sliced(end + 1);
    return true;
}

bool HttpAnswerReader::readStatus()
{
    QByteArrayView text;
    if (!line(text, true))
        return false;
    const QList<QByteArray> parts = text.toByteArray().split(' ');
    bool ok = parts.size() >= 2 && parts[0].startsWith("HTTP/1.") && parts[1].size() == 3;
    const int status = ok ? parts[1].toInt(&ok) : 0;
    if (!ok || status < 100)
        return fail(QStringLiteral("Resposta que não é HTTP"));
    // A new head also drops the headers of an interim answer read before.
    m_head = Head();
    m_head.status = status;
    // For "HTTP/1.1 200 OK" the cut is at 8 + 3 + 2 = 13, leaving "OK". A line that ends after the
    // status has only 12 characters, and min() keeps the cut inside it.
    m_head.reason = text.sliced(std::min(text.size(), parts[0].size() + parts[1].size() + 2)).toByteArray();
    m_keepAlive = parts[0] != "HTTP/1.0";
    m_part = Part::Headers;
    return true;
}

bool HttpAnswerReader::readHeaderLine()
{
    QByteArrayView text;
    if (!line(text, true))
        return false;
    if (text.isEmpty()) {
        if (m_part == Part::Trailers) {
            m_part = Part::Done;
            return true;
        }
        return headersRead();
    }
    // Trailers are read past and not kept, though their bytes count towards the header limit.
    if (m_part == Part::Trailers)
        return true;
    auto& headers = m_head.headers;
    if ((text.startsWith(' ') || text.startsWith('\t')) && !headers.isEmpty()) {
        headers.last().second += ' ' + text.trimmed().toByteArray(); // a value folded onto the next line
        return true;
    }
    const qsizetype colon = text.indexOf(':');
    // A colon at 0 means an empty name and -1 means no colon; both are refused.
    if (colon <= 0 || headers.size() >= maxHeaderCount)
        return fail(QStringLiteral("Cabeçalho inválido na resposta HTTP"));
    const QByteArray name = text.first(colon).trimmed().toByteArray();
    const QByteArray value = text.sliced(colon + 1).trimmed().toByteArray();
    for (auto& [existing, values] : headers) {
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            values += ", " + value;
            return true;
        }
    }
    headers.append({name, value});
    return true;
}

bool HttpAnswerReader::headersRead()
{
    if (m_head.status < 200) { // an interim answer: the real one follows
        if (m_head.status == 101)
            return fail(QStringLiteral("Troca de protocolo não pedida na resposta HTTP"));
        m_part = Part::Status;
        return true;
    }
    const QByteArray connection = m_head.header("Connection");
    if (hasToken(connection, "close"))
        m_keepAlive = false;
    else if (hasToken(connection, "keep-alive"))
        m_keepAlive = true;
    const QByteArray encoding = m_head.header("Transfer-Encoding");
    const QByteArray length = m_head.header("Content-Length");
    // Chunked framing goes before Content-Length, and announced then stays -1.
    if (!encoding.isEmpty()) {
        if (!encoding.trimmed().toLower().endsWith("chunked"))
            return fail(QStringLiteral("Codificação desconhecida na resposta HTTP"));
        m_part = Part::ChunkSize;
        return true;
    }
    if (!length.isEmpty()) {
        // Repeated lengths arrive here joined, as in "5, 5", so the comma shows them. Signs are
        // ruled out by hand because toLongLong() accepts them.
        bool ok = !length.contains(',') && !length.startsWith('+') && !length.startsWith('-');
        m_head.announced = ok ? length.toLongLong(&ok) : -1;
        if (!ok)
            return fail(QStringLiteral("Tamanho inválido na resposta HTTP"));
    }
    // These answers end with their headers. Going to Body would leave them unfinished, since
    // read() does not call step() on an empty input.
    if (m_head.status == 204 || m_head.status == 304 || m_head.announced == 0) {
        m_part = Part::Done;
        return true;
    }
    m_part = Part::Body;
    m_left = m_head.announced;
    if (m_left < 0)
        m_keepAlive = false; // the body ends when the server closes
    return true;
}

bool HttpAnswerReader::readBody()
{
    // With 10 bytes left and 4 in the input, 4 are taken and m_left becomes 6. A negative m_left
    // takes whatever is there and can't reach 0, so only endOfInput() completes that body.
    const qsizetype count = m_left < 0 ? m_input.size() : qsizetype(std::min<qint64>(m_left, m_input.size()));
    m_body += m_input.first(count);
    m_input = m_input.sliced(count);
    if (m_left >= 0)
        m_left -= count;
    if (m_left == 0)
        m_part = m_part == Part::ChunkData ? Part::ChunkEnd : Part::Done;
    return true;
}

bool HttpAnswerReader::readChunkSize()
{
    QByteArrayView text;
    if (!line(text, false))
        return false;
    const qsizetype extension = text.indexOf(';');
    const QByteArrayView digits = (extension < 0 ? text : text.first(extension)).trimmed();
    // Fifteen hex digits stay below 2^60, so the size fits a qint64. A line "1a;x=1" gives 26.
    bool ok = !digits.isEmpty() && digits.size() <= 15;
    const qint64 size = ok ? digits.toLongLong(&ok, 16) : -1;
    if (!ok || size < 0)
        return fail(QStringLiteral("Bloco inválido na resposta HTTP"));
    // The chunk of size 0 is the last one and has no data, so trailers or the closing blank line
    // come next.
    m_part = size == 0 ? Part::Trailers : Part::ChunkData;
    m_left = size;
    return true;
}

bool HttpAnswerReader::readChunkEnd()
{
    // A line break follows the data of each chunk; anything before it means the announced size was
    // wrong.
    QByteArrayView text;
    if (!line(text, false))
        return false;
    if (!text.isEmpty())
        return fail(QStringLiteral("Bloco inválido na resposta HTTP"));
    m_part = Part::ChunkSize;
    return true;
}

} // namespace routing
