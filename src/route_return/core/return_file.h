#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace routing::route_return {

// One line of a planner's answer file, without its line end.
struct ReturnLine {
    int number = 0; // 1-based
    QString text;
    // False when the line holds a NUL: its text cannot be trusted.
    bool readable = true;
};

// A planner's answer file, read whole: the bytes are stored with the return, the lines are imported.
struct ReturnFile {
    QString path;
    QByteArray bytes;
    QList<ReturnLine> lines;

    // The file's name without its folder.
    QString fileName() const;
    // Reads the file; throws Error when it cannot be opened or read, or holds nothing but blank lines.
    static ReturnFile read(const QString& path);
    // Splits the bytes into lines ended by CR LF, LF or CR; a last line end adds no empty line. A file that is
    // valid UTF-8 (as planners and editors save it) is read as UTF-8, without its byte order mark; any other
    // as Windows-1252.
    static QList<ReturnLine> splitLines(const QByteArray& bytes);
};

// The inconsistency text of a line that cannot be read.
QString unreadableLineMessage(int lineNumber);

} // namespace routing::route_return
