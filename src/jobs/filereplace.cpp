/*
 * Swaps a fresh file into the place of a stale one, only while the stale path still holds the same
 * ordinary file. With renameat2's RENAME_EXCHANGE the names trade places first, then the displaced
 * file is checked by device and inode, and unlinked or swapped back. Without the exchange, lstat
 * checks first and rename follows.
 */
#include "jobs/filereplace.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isFile(const QByteArray &path, const std::pair<qint64, qint64> &identity)
{
    struct stat info = {};
    // lstat judges a symlink as a link, so it fails S_ISREG.
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && qint64(info.st_dev) == identity.first
        && qint64(info.st_ino) == identity.second;
}

} // namespace

bool ReplaceFile(const QString &fresh, const QString &stale, const std::pair<qint64, qint64> &identity)
{
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray over = QFile::encodeName(stale);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, over.constData(), RENAME_EXCHANGE) == 0) {
        // `from` now names what stood at `stale`.
        if (isFile(from, identity)) {
            ::unlink(from.constData());
            return true;
        }
        ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, over.constData(), RENAME_EXCHANGE);
        return false;
    }
    // A file system without the exchange: the check, then the rename.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return false;
    return isFile(over, identity) && ::rename(from.constData(), over.constData()) == 0;
}
