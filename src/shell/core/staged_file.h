#pragma once

#include <QFile>
#include <QString>
#include <functional>

namespace routing {

// A file that is complete or absent: it is written under a hidden name beside its final one, every
// write is checked as it happens (no buffer that fails later, unseen), it is synced to the disk and
// only then given its final name. Failures throw an Error naming the operation and the final path.
class StagedFile {
public:
    // Reserves the hidden file in the folder of intendedPath and opens it for writing.
    explicit StagedFile(const QString& intendedPath);
    // Removes the hidden file unless it was published.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void write(const QByteArray& bytes);

    // Gives the file the first name nameFor(0), nameFor(1), ... that no file holds, never replacing
    // one; returns that name.
    QString publishNew(const std::function<QString(int)>& nameFor);
    // Gives the file the target name, replacing a file already there in one step.
    void publishReplacing(const QString& target);

private:
    void finish();
    [[noreturn]] void fail(const QString& operation, const QString& reason) const;

    QString m_intendedPath;
    QString m_stagingPath;
    QFile m_file;
    bool m_published = false;
};

// "name.ext", then "name_1.ext", "name_2.ext", ...: the counter the planners' files carry when a
// name is taken.
QString numberedName(const QString& stem, const QString& extension, int counter);

} // namespace routing
