/*
 * Loads an answer file whole and cuts its bytes into numbered, decoded lines. The encoding is
 * decided once for the complete file, then each line is decoded by itself and marked unreadable if
 * need be, so the importer can name the exact line. Reading fails with an Error rather than
 * returning a file with nothing to import.
 */
#include "route_return/core/return_file.h"

#include "shell/core/error.h"
#include "shell/core/windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

namespace routing::route_return {

QString ReturnFile::fileName() const
{
    return QFileInfo(path).fileName();
}

ReturnFile ReturnFile::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(path, file.errorString()));
    ReturnFile result;
    result.path = path;
    result.bytes = file.readAll();
    // readAll reports no failure itself and may return only part of the data, so the error state
    // is checked afterwards.
    if (file.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(path, file.errorString()));
    result.lines = splitLines(result.bytes);
    // A return without routes would sit among the routed ones as if it had brought some.
    if (std::all_of(result.lines.cbegin(), result.lines.cend(), [](const ReturnLine& line) {
            // An unreadable line counts as content, so such a file passes on to the importer,
            // which names the line. A file with no lines at all also meets the condition and
            // throws.
            return line.readable && line.text.trimmed().isEmpty();
        }))
        throw Error(QStringLiteral("O arquivo %1 está vazio: nada foi importado.").arg(result.fileName()));
    return result;
}

namespace {

bool isUtf8(const QByteArray& bytes)
{
    // Stateless makes a character cut off at the end of the bytes an error instead of an
    // unfinished one awaiting more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // The decoder works only when its result is converted to a QString, so this variable is needed
    // before hasError().
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString decodeUtf8(const QByteArray& bytes, bool* readable)
{
    *readable = !bytes.contains('\0');
    return QString::fromUtf8(bytes);
}

} // namespace

QList<ReturnLine> ReturnFile::splitLines(const QByteArray& bytes)
{
    QList<ReturnLine> lines;
    // One invalid byte anywhere sends all lines to Windows-1252, so the encodings are not mixed
    // within a file.
    const bool utf8 = isUtf8(bytes);
    qsizetype start = utf8 && bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const qsizetype size = bytes.size();
    const auto add = [&](qsizetype end) {
        ReturnLine line;
        line.number = int(lines.size()) + 1;
        const QByteArray raw = bytes.mid(start, end - start);
        line.text = utf8 ? decodeUtf8(raw, &line.readable) : decodeWindows1252(raw, &line.readable);
        lines << line;
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n')
            continue;
        add(i);
        // Skips the LF of a CR LF pair, which would otherwise add an empty line and shift the
        // later numbers.
        if (c == '\r' && i + 1 < size && bytes.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last line end: "A\r\nB\n\nC" gives A, B, an empty line and C, numbered 1 to
    // 4.
    if (start < size)
        add(size);
    return lines;
}

QString unreadableLineMessage(int lineNumber)
{
    return QStringLiteral("A linha %1 do arquivo não pôde ser lida: ela contém um caractere nulo (NUL).")
        .arg(lineNumber);
}

} // namespace routing::route_return
