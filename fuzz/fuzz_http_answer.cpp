// An HTTP answer as the plain-http reader takes it off the wire: the bytes cut into pieces where the
// first byte says, then the server's close. Whatever comes, the reader ends in one state, never hands on
// more body than it was given, and holds no line past its limit.

#include "net/http_answer_reader.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    routing::HttpAnswerReader reader;
    QByteArray waiting;
    qsizetype body = 0;
    for (qsizetype at = 0; at < bytes.size() && !reader.failed() && !reader.complete(); at += piece) {
        waiting += bytes.mid(at, piece);
        reader.read(waiting);
        body += reader.takeBody().size();
        if (!reader.failed() && !reader.complete() && waiting.size() > routing::HttpAnswerReader::maxLineBytes + 2)
            std::abort(); // an unfinished line past the limit must have failed the answer
    }
    if (!reader.failed())
        reader.endOfInput();
    if (body > bytes.size() || (reader.failed() && reader.error().isEmpty()) || (reader.complete() && reader.failed()))
        std::abort();
    return 0;
}
