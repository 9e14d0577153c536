#include "dispatch/core/text_output.h"

#include "shell/core/error.h"

#include <QHash>
#include <QIODevice>

namespace routing {

namespace {

// The code points Windows-1252 places at 0x80-0x9F; the five holes of that range stay unmapped.
constexpr char16_t cp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char encodeChar(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (int i = 0; i < 32; ++i) {
        if (cp1252High[i] == c)
            return char(0x80 + i);
    }
    return '?';
}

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

bool isRemoved(QChar c)
{
    const char16_t u = c.unicode();
    const bool punctuation = (u >= 0x21 && u <= 0x26) || (u >= 0x28 && u <= 0x2C) || (u >= 0x3A && u <= 0x40) ||
                             u == 0x5B || (u >= 0x5D && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
    static const QString others = QStringLiteral("¨´æÆø£Øƒªº¿®½¼ßµþýÝ");
    return punctuation || others.contains(c);
}

} // namespace

QByteArray encodeWindows1252(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane is one "?", not two.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        bytes.append(c.isSurrogate() ? '?' : encodeChar(c.unicode()));
    }
    return bytes;
}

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
        if (device.write(bytes) != bytes.size())
            throw Error(device.errorString());
    })
{}

void DispatchTextWriter::write(const QString& text)
{
    m_buffer += encodeWindows1252(text);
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
    m_sink(m_buffer);
    m_buffer.clear();
}

} // namespace routing
