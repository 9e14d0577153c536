/*
 * Converts between UTF-16 text and Windows-1252 bytes, with one table serving both directions.
 * Encoding replaces what the code page lacks by "?", while decoding yields one character per byte
 * and flags zero bytes.
 */
#include "shell/core/windows1252.h"

namespace routing {

namespace {

// The code points Windows-1252 places at 0x80-0x9F; the five holes of that range (0) read as themselves.
constexpr char16_t cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encodeChar(char16_t c)
{
    // These ranges have the same values in both encodings.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        // The zero entries cannot match, as c is at least 0x80 here; U+20AC matches index 0 and
        // gives 0x80.
        if (cp1252High[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

} // namespace

QByteArray encodeWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    appendWindows1252(bytes, text);
    return bytes;
}

void appendWindows1252(QByteArray& bytes, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane is one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        // After a pair c still holds its high half, so pairs and lone surrogates alike give one
        // "?".
        bytes.append(c.isSurrogate() ? '?' : encodeChar(c.unicode()));
    }
}

QString decodeWindows1252(const QByteArray& bytes, bool* ok, qsizetype* badAt)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    bool readable = true;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        char16_t c = byte;
        // 0x80 becomes U+20AC, while 0x81, a hole, stays U+0081.
        if (byte >= 0x80 && byte < 0xA0 && cp1252High[byte - 0x80] != 0)
            c = cp1252High[byte - 0x80];
        // Only the first zero byte is reported; decoding goes on, so the uninitialized text is
        // filled to its end.
        if (c == 0 && readable) {
            readable = false;
            if (badAt)
                *badAt = i;
        }
        out[i] = QChar(c);
    }
    if (ok)
        *ok = readable;
    return text;
}

} // namespace routing
