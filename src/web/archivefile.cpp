#include "web/archivefile.h"

#include "web/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Bytes written between two starts of their way to the disk.
constexpr off_t WriteBackBytes = 8 * 1024 * 1024;

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Moves `from` to `to` unless `to` exists, link or not. False with errno
// EEXIST when it does.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

// The first of the target's name and then "NAME(n).ext" that `take` could
// give the file; empty, with errno, when `take` failed for another reason
// than a name in use, or every name was.
template <class Take>
QString firstFreeName(const QString &target, Take take)
{
    const QFileInfo info(target);
    const QDir folder = info.absoluteDir();
    for (int n = 1; n < 10000; ++n) {
        const QString path = n == 1 ? target : folder.filePath(numberedFileName(info.fileName(), n));
        if (take(QFile::encodeName(path)))
            return path;
        if (errno != EEXIST)
            break;
    }
    return QString();
}

// The named temporary files of this process, removed as it exits: also
// when the window system goes away and Qt ends the program with exit().
class NamedTemporaries
{
public:
    static void add(const QByteArray &path)
    {
        std::lock_guard<std::mutex> lock(mutex());
        static const bool registered = std::atexit(&NamedTemporaries::removeAll) == 0;
        Q_UNUSED(registered)
        paths().insert(path);
    }

    static void remove(const QByteArray &path)
    {
        std::lock_guard<std::mutex> lock(mutex());
        paths().erase(path);
    }

private:
    static void removeAll()
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (const QByteArray &path : paths())
            ::unlink(path.constData());
        paths().clear();
    }

    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }

    static std::set<QByteArray> &paths()
    {
        static std::set<QByteArray> p;
        return p;
    }
};

} // namespace

bool ArchiveFile::s_unnamedFiles = true;
QByteArray ArchiveFile::s_descriptorFolder = "/proc/self/fd";
ArchiveFile::SyncCall ArchiveFile::s_sync = &ArchiveFile::systemSync;

int ArchiveFile::systemSync(Sync what, int fd)
{
    return what == Sync::Data ? ::fdatasync(fd) : ::fsync(fd);
}

ArchiveFile::~ArchiveFile()
{
    discard();
}

bool ArchiveFile::open(const QString &target)
{
    discard();
    m_target = target;
    m_written = m_writtenBack = 0;
    m_hash.reset();
    if (s_unnamedFiles) {
        const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
        // Readable too, so that a continuation can hash what it holds.
        const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_fd = fd;
            return true;
        }
        // File systems without unnamed files: a named one.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return false;
    }
    return openNamed();
}

bool ArchiveFile::openNamed()
{
    const QFileInfo target(m_target);
    const QDir dir = target.absoluteDir();
    for (int tries = 0; tries < 16; ++tries) {
        static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString tag;
        for (int i = 0; i < 8; ++i)
            tag += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
        const QString path = dir.filePath(fitFileName(target.fileName(), QLatin1Char('.') + tag + ".part"));
        // Made new or not at all: never through a file or link already there.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_fd = fd;
            m_temporaryPath = path;
            NamedTemporaries::add(QFile::encodeName(path));
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ArchiveFile::write(const char *data, size_t size)
{
    if (!writeAll(m_fd, data, size))
        return false;
    m_hash.add(data, size);
    m_written += off_t(size);
    if (m_written - m_writtenBack >= WriteBackBytes) {
        // The disk takes the bytes while more come, so that the sync at the
        // end has little left to wait for. Only a start: a failure shows
        // there.
        ::sync_file_range(m_fd, m_writtenBack, m_written - m_writtenBack, SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_written;
    }
    return true;
}

bool ArchiveFile::restart()
{
    if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        return false;
    m_written = m_writtenBack = 0;
    m_hash.reset();
    return true;
}

bool ArchiveFile::rehash(qint64 bytes)
{
    return m_hash.reset() && m_hash.addFile(m_fd, bytes);
}

QString ArchiveFile::place()
{
    if (!m_temporaryPath.isEmpty())
        return placeNamed();
    // The bytes are on the disk before a name points at them.
    if (s_sync(Sync::Data, m_fd) != 0) {
        const int error = errno;
        discardFile();
        errno = error;
        return QString();
    }
    const QByteArray from = s_descriptorFolder + '/' + QByteArray::number(m_fd);
    // A hard link fails on an existing name, link or not.
    const QString placed = firstFreeName(m_target, [&from](const QByteArray &to) {
        return ::linkat(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (!placed.isEmpty()) {
        const int fd = std::exchange(m_fd, -1);
        if (::close(fd) == 0)
            return keepName(placed);
        // The data did not reach the disk: the name goes again.
        const int error = errno;
        ::unlink(QFile::encodeName(placed).constData());
        errno = error;
        return QString();
    }
    int error = errno;
    if (error == ENOENT && ::access(s_descriptorFolder.constData(), F_OK) != 0) {
        // No /proc to link from: the bytes take a name of their own.
        if (copyIntoNamed())
            return placeNamed();
        error = errno;
    }
    discardFile();
    errno = error;
    return QString();
}

bool ArchiveFile::copyIntoNamed()
{
    const int unnamed = std::exchange(m_fd, -1);
    bool copied = openNamed();
    std::vector<char> buffer(256 * 1024);
    for (off_t offset = 0; copied;) {
        const ssize_t n = ::pread(unnamed, buffer.data(), buffer.size(), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            copied = n == 0;
            break;
        }
        copied = writeAll(m_fd, buffer.data(), size_t(n));
        offset += n;
    }
    const int error = errno;
    ::close(unnamed);
    errno = error;
    return copied;
}

QString ArchiveFile::placeNamed()
{
    // Synced and closed first, so that data that did not reach the disk
    // fails it before it has its name.
    const int fd = std::exchange(m_fd, -1);
    int error = s_sync(Sync::Data, fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        discardFile();
        errno = error;
        return QString();
    }
    const QByteArray from = QFile::encodeName(m_temporaryPath);
    const QString placed = firstFreeName(m_target, [&from](const QByteArray &to) { return renameNoReplace(from, to); });
    if (placed.isEmpty()) {
        error = errno;
        discardFile();
        errno = error;
        return QString();
    }
    NamedTemporaries::remove(from);
    m_temporaryPath.clear();
    return keepName(placed);
}

QString ArchiveFile::keepName(const QString &placed)
{
    const QByteArray path = QFile::encodeName(placed);
    const QByteArray folder = QFile::encodeName(QFileInfo(placed).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        if (s_sync(Sync::Folder, fd) != 0)
            error = errno;
        ::close(fd);
    }
    // Nobody can sync a folder one may write into but not read (EACCES),
    // nor one on a file system that cannot sync folders, which says so.
    if (error == 0 || error == EACCES || error == EINVAL || error == EROFS || error == EOPNOTSUPP)
        return placed;
    ::unlink(path.constData());
    errno = error;
    return QString();
}

void ArchiveFile::placeAside(std::function<void()> told)
{
    const auto placing = [this, told = std::move(told)] {
        m_placedAside = place();
        m_placeError = errno;
        told();
    };
    try {
        m_placer = std::thread(placing);
    } catch (const std::system_error &) {
        placing(); // no thread to be had: here, then
    }
}

QString ArchiveFile::placedAside(int &error)
{
    if (m_placer.joinable())
        m_placer.join();
    error = m_placeError;
    return std::exchange(m_placedAside, QString());
}

void ArchiveFile::discard()
{
    // A file placed aside whose outcome nobody took counts as not placed.
    int error = 0;
    const QString placed = placedAside(error);
    if (!placed.isEmpty())
        ::unlink(QFile::encodeName(placed).constData());
    discardFile();
}

void ArchiveFile::discardFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporaryPath.isEmpty()) {
        const QByteArray path = QFile::encodeName(m_temporaryPath);
        ::unlink(path.constData());
        NamedTemporaries::remove(path);
        m_temporaryPath.clear();
    }
}
