#pragma once

#include <QByteArray>
#include <QString>

namespace routing {

// Text as the planners read it: Windows-1252, a character outside that code page written as "?".
QByteArray encodeWindows1252(const QString& text);
// The same, added to the end of bytes (no array of its own for each piece of a long file).
void appendWindows1252(QByteArray& bytes, QStringView text);

// Text as the planners write it. The bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the control characters of the same number, as Windows reads them; a NUL makes the text
// unreadable: ok is set to false and its position is kept in badAt.
QString decodeWindows1252(const QByteArray& bytes, bool* ok = nullptr, qsizetype* badAt = nullptr);

} // namespace routing
