/*
 * Prepares text for fixed-width files and writes it as Windows-1252 bytes. normalizeClientText,
 * fieldA and fieldN shape single values; DispatchTextWriter collects lines in a buffer and hands
 * them to its sink in large pieces. The last lines reach the sink only through flush().
 */
#include "dispatch/core/text_output.h"

#include "shell/core/error.h"
#include "shell/core/windows1252.h"

#include <QHash>
#include <QIODevice>

namespace routing {

namespace {

// Built on the first call and shared afterwards. A character without an entry is left as it is by
// the lookup in normalizeClientText.
const QHash<QChar, QChar>& plainLetters()
{
    static const QHash<QChar, QChar> letters = [] {
        QHash<QChar, QChar> map;
        const auto add = [&map](const QString& from, QChar to) {
            for (QChar c : from)
                map.insert(c, to);
        };
        add(QStringLiteral("áàãâä"), QLatin1Char('a'));
        add(QStringLiteral("ÁÀÃÂÄ"), QLatin1Char('A'));
        add(QStringLiteral("éè"), QLatin1Char('e'));
        add(QStringLiteral("ÉÈ"), QLatin1Char('E'));
        add(QStringLiteral("íì"), QLatin1Char('i'));
        add(QStringLiteral("ÍÌ"), QLatin1Char('I'));
        add(QStringLiteral("óòöõô"), QLatin1Char('o'));
        add(QStringLiteral("ÓÒÖÕÔ"), QLatin1Char('O'));
        add(QStringLiteral("úùü"), QLatin1Char('u'));
        add(QStringLiteral("ÚÙÜ"), QLatin1Char('U'));
        add(QStringLiteral("ç"), QLatin1Char('c'));
        add(QStringLiteral("Ç"), QLatin1Char('C'));
        add(QStringLiteral("ñ"), QLatin1Char('n'));
        add(QStringLiteral("Ñ"), QLatin1Char('N'));
        return map;
    }();
    return letters;
}

// The gaps between the ranges are deliberate exceptions: apostrophe, hyphen, point, slash and
// backslash stay.
bool isRemoved(QChar c)
{
    const char16_t u = c.unicode();
    const bool punctuation = (u >= 0x21 && u <= 0x26) || (u >= 0x28 && u <= 0x2C) || (u >= 0x3A && u <= 0x40) ||
                             u == 0x5B || (u >= 0x5D && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
    static const QString others = QStringLiteral("¨´æÆø£Øƒªº¿®½¼ßµþýÝ");
    return punctuation || others.contains(c);
}

} // namespace

// Letters are replaced before the removal test. "Açaí & Cia." becomes "Acai  Cia.", with both
// blanks around the dropped sign kept, so the result can be shorter than the input.
QString normalizeClientText(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        const QChar plain = plainLetters().value(c, c);
        if (!isRemoved(plain))
            result.append(plain);
    }
    return result;
}

QString fieldA(const QString& value, int width)
{
    return value.trimmed().leftJustified(width, QLatin1Char(' '), true);
}

// Blanks are trimmed first so that none end up behind the zeros. With width 5, " 42" gives
// "00042", "123456" keeps its first digits as "12345", and an empty value gives "00000".
QString fieldN(const QString& value, int width)
{
    const QString trimmed = value.trimmed();
    return trimmed.size() >= width ? trimmed.left(width) : trimmed.rightJustified(width, QLatin1Char('0'));
}

DispatchTextWriter::DispatchTextWriter(Sink sink)
    : m_sink(std::move(sink))
{
    m_buffer.reserve(1 << 16);
}

DispatchTextWriter::DispatchTextWriter(QIODevice& device)
    : DispatchTextWriter([&device](const QByteArray& bytes) {
        // The device is held by reference and must outlive the writer. A short write is thrown as
        // an Error.
        if (device.write(bytes) != bytes.size())
            throw Error(device.errorString());
    })
{}

void DispatchTextWriter::write(const QString& text)
{
    appendWindows1252(m_buffer, text);
    // Tested after appending, so a piece can be larger than 64 KiB; endLine() leaves the test to
    // the next write.
    if (m_buffer.size() >= (1 << 16))
        flush();
}

void DispatchTextWriter::endLine()
{
    m_buffer += "\r\n";
}

void DispatchTextWriter::writeLine(const QString& line)
{
    write(line);
    endLine();
}

void DispatchTextWriter::flush()
{
    if (m_buffer.isEmpty())
        return;
    // If the sink throws, the buffer is not emptied and still holds these bytes.
    m_sink(m_buffer);
    m_buffer.truncate(0); // the buffer keeps its room for the next lines
}

} // namespace routing
