#include "jobs/removetree.h"

#include <QFile>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Descriptors nftw may hold open at once.
constexpr int OpenFolders = 16;
// Folders that could not be read in the last pass, and were opened up.
thread_local int unreadable = 0;

int openUp(const char *path, const struct stat *, int type, FTW *)
{
    if (type == FTW_DNR)
        ++unreadable;
    if (type == FTW_D || type == FTW_DNR)
        chmod(path, 0700);
    return 0;
}

int removeOne(const char *path, const struct stat *, int type, FTW *)
{
    // What cannot go stays; the walk goes on with the rest.
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}

} // namespace

bool RemoveTree(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // A folder that cannot be read is opened up only when reached, and its
    // own folders on the next pass.
    for (int pass = 0; pass < 64; ++pass) {
        unreadable = 0;
        nftw(name.constData(), openUp, OpenFolders, FTW_PHYS | FTW_MOUNT);
        if (unreadable == 0)
            break;
    }
    nftw(name.constData(), removeOne, OpenFolders, FTW_PHYS | FTW_MOUNT | FTW_DEPTH);
    struct stat left
    {
    };
    return lstat(name.constData(), &left) != 0;
}
