#include "shell/core/staged_file.h"

#include "shell/core/error.h"
#include "shell/core/run_aside.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace routing {

namespace {

constexpr int maxNameAttempts = 100000;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Renames without ever replacing: where the file system cannot do that in one step, a hard link
// (which refuses an existing name just the same) followed by removing the hidden name.
bool renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    // Neither (exFAT, some network and FUSE mounts): the name is claimed by creating it exclusively,
    // then the file takes the place of that empty claim.
    const int claim = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (claim < 0)
        return false;
    ::close(claim);
    if (::rename(from.constData(), to.constData()) == 0)
        return true;
    const int failure = errno;
    ::unlink(to.constData());
    errno = failure;
    return false;
}

// fsync of a large file on a busy disk takes a while: the windows stay painted meanwhile.
int fsyncKeepingWindowsPainted(int fd)
{
    int result = 0;
    runAside([&] { result = ::fsync(fd) == 0 ? 0 : errno; });
    return result;
}

// Syncs a file or a folder; a folder is synced so that the new name itself survives a crash.
int syncPath(const QString& path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int result = fsyncKeepingWindowsPainted(fd);
    ::close(fd);
    return result;
}

} // namespace

QString numberedName(const QString& stem, const QString& extension, int counter)
{
    if (counter == 0)
        return stem + extension;
    return stem + QLatin1Char('_') + QString::number(counter) + extension;
}

QString hiddenPattern(const QString& tag)
{
    return QStringLiteral(".~export-") + tag + QStringLiteral("-*.tmp");
}

StagedFile::StagedFile(const QString& intendedPath, const QString& tag)
    : m_intendedPath(intendedPath)
{
    const QDir folder = QFileInfo(intendedPath).absoluteDir();
    const QString token = QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    m_stagingPath = folder.filePath(QStringLiteral(".~export-") + (tag.isEmpty() ? QString() : tag + QLatin1Char('-')) +
                                    token + QStringLiteral(".tmp"));
    m_file.setFileName(m_stagingPath);
    // Unbuffered: a full disk or a size limit shows on the write that meets it.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("criar"), m_file.errorString());
}

StagedFile::~StagedFile()
{
    if (m_published)
        return;
    m_file.close();
    if (!m_kept)
        QFile::remove(m_stagingPath);
}

void StagedFile::write(const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const qint64 written = m_file.write(data, left);
        if (written <= 0)
            fail(QStringLiteral("gravar"), m_file.errorString());
        data += written;
        left -= written;
    }
}

void StagedFile::complete()
{
    finish();
}

void StagedFile::finish()
{
    if (m_completed)
        return;
    m_completed = true;
    if (m_file.isOpen()) {
        m_file.close();
        if (m_file.error() != QFileDevice::NoError)
            fail(QStringLiteral("gravar"), m_file.errorString());
    }
    if (const int error = syncPath(m_stagingPath, O_RDONLY))
        fail(QStringLiteral("gravar"), systemError(error));
}

QString StagedFile::publishNew(const std::function<QString(int)>& nameFor)
{
    finish();
    const QByteArray from = QFile::encodeName(m_stagingPath);
    for (int counter = 0; counter < maxNameAttempts; ++counter) {
        const QString target = nameFor(counter);
        if (renameNoReplace(from, QFile::encodeName(target))) {
            m_published = true;
            syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
            return target;
        }
        if (errno != EEXIST) {
            m_intendedPath = target;
            fail(QStringLiteral("gravar"), systemError(errno));
        }
    }
    fail(QStringLiteral("gravar"), QStringLiteral("nenhum nome livre"));
}

void StagedFile::publishReplacing(const QString& target)
{
    finish();
    m_intendedPath = target;
    if (std::rename(QFile::encodeName(m_stagingPath).constData(), QFile::encodeName(target).constData()) != 0)
        fail(QStringLiteral("gravar"), systemError(errno));
    m_published = true;
}

void StagedFile::publishAs(const QString& target)
{
    finish();
    m_intendedPath = target;
    publishHidden(m_stagingPath, target);
    m_published = true;
}

void publishHidden(const QString& stagingPath, const QString& target)
{
    if (!renameNoReplace(QFile::encodeName(stagingPath), QFile::encodeName(target))) {
        const QString reason =
            errno == EEXIST ? QStringLiteral("já existe um arquivo com esse nome") : systemError(errno);
        throw Error(
            QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(QDir::toNativeSeparators(target), reason));
    }
    syncPath(QFileInfo(target).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void StagedFile::fail(const QString& operation, const QString& reason) const
{
    throw Error(QStringLiteral("Não foi possível %1 o arquivo %2: %3")
                    .arg(operation, QDir::toNativeSeparators(m_intendedPath), reason));
}

} // namespace routing
