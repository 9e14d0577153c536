#pragma once

#include "shell/core/windows1252.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

namespace routing {

// Client texts of the fixed-width files: accented letters become plain ones, then the ASCII
// punctuation (but ' - . / \) and a few other signs are removed.
QString normalizeClientText(const QString& text);

// Fixed-width fields. A (text): trimmed, blanks appended, cut to the width. N (number): trimmed,
// zeros in front, cut to the width (a too long number loses its last digits).
QString fieldA(const QString& value, int width);
QString fieldN(const QString& value, int width);

// Writes lines ended by CR LF in Windows-1252, through a buffer (one write to the sink per 64 KiB).
class DispatchTextWriter {
public:
    // Takes the bytes; throws when they cannot be written.
    using Sink = std::function<void(const QByteArray&)>;
    // What is still buffered when the writer goes away is dropped: flush() ends every complete file.
    explicit DispatchTextWriter(Sink sink);
    explicit DispatchTextWriter(QIODevice& device);
    DispatchTextWriter(const DispatchTextWriter&) = delete;
    DispatchTextWriter& operator=(const DispatchTextWriter&) = delete;

    void write(const QString& text);
    void endLine();
    void writeLine(const QString& line);
    // Hands the buffer to the device; throws when the device refuses it.
    void flush();

private:
    Sink m_sink;
    QByteArray m_buffer;
};

} // namespace routing
