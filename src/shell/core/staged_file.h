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
    // Reserves the hidden file in the folder of intendedPath and opens it for writing. A tag goes into
    // the hidden name, so that whoever knows it can find the file again ("tag" of hiddenPattern()).
    explicit StagedFile(const QString& intendedPath, const QString& tag = {});
    // Removes the hidden file unless it was published or kept.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void write(const QByteArray& bytes);
    // Closes the file and syncs it to the disk (done by the publishing calls when not before).
    void complete();
    const QString& stagingPath() const { return m_stagingPath; }
    // The hidden file stays when this goes: someone else gives it its name later (or removes it).
    void keep() { m_kept = true; }

    // Gives the file the first name nameFor(0), nameFor(1), ... that no file holds, never replacing
    // one; returns that name.
    QString publishNew(const std::function<QString(int)>& nameFor);
    // Gives the file the target name, replacing a file already there in one step.
    void publishReplacing(const QString& target);
    // Gives the file exactly the target name, which no file may hold.
    void publishAs(const QString& target);

private:
    void finish();
    [[noreturn]] void fail(const QString& operation, const QString& reason) const;

    QString m_intendedPath;
    QString m_stagingPath;
    QFile m_file;
    bool m_published = false;
    bool m_kept = false;
    bool m_completed = false;
};

// The hidden names of the files staged with a tag, as a wildcard pattern for QDir.
QString hiddenPattern(const QString& tag);
// Gives a hidden file kept by an earlier process exactly the target name, which no file may hold;
// throws an Error naming the target.
void publishHidden(const QString& stagingPath, const QString& target);

// "name.ext", then "name_1.ext", "name_2.ext", ...: the counter the planners' files carry when a
// name is taken.
QString numberedName(const QString& stem, const QString& extension, int counter);

} // namespace routing
