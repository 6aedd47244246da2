#pragma once

#include "web/sha256.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <functional>
#include <sys/types.h>
#include <thread>
#include <utility>

// The file an archive is downloaded into, which has a name only once it is
// whole.
//
// open() makes a file with no name in the target's folder (O_TMPFILE):
// whatever ends the process, a crash or SIGKILL included, nothing of it is
// left. Where the file system has no unnamed files, it makes a temporary
// file of its own beside the target instead: made new (O_EXCL | O_NOFOLLOW,
// never through a file or link already there) and removed on every ending
// the process sees, its exit included. The bytes written are hashed
// (SHA-256) as they go in.
//
// place() gives the whole file its name: the target's if that is still
// free, else the next free "NAME(n).ext"; an existing name, link or not, is
// never replaced. An unnamed file is linked through /proc/self/fd; where
// /proc is missing, its bytes are copied into a temporary file as above,
// which then takes the name. So that a power cut leaves either no name or
// the whole file under it, the bytes are synced to the disk (fdatasync)
// before the name is made, and the folder (fsync) after; place() returns
// only then. A file not placed is removed by discard(), by a failing
// place() and by the destructor. Once placed or discarded, the object holds
// no descriptor and can open() anew.
class ArchiveFile
{
public:
    // What place() syncs: the file's bytes, then its folder's entries.
    enum class Sync { Data, Folder };
    // Syncs the open file or folder `fd`: 0, or -1 with errno.
    using SyncCall = std::function<int(Sync what, int fd)>;

    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile &) = delete;
    ArchiveFile &operator=(const ArchiveFile &) = delete;

    // Makes an empty file for `target`, a path, with a fresh hash; false
    // with errno when none can be made in its folder.
    bool open(const QString &target);
    bool isOpen() const { return m_fd >= 0; }
    // Appends the bytes and hashes them; false with errno when they could
    // not all be written. Every 8 MiB start on their way to the disk then,
    // so that place() has little left to wait for.
    bool write(const char *data, size_t size);
    // Empties the file and its hash, for a body that starts over; false
    // with errno.
    bool restart();
    // Hashes anew the `bytes` the file holds, read from the file itself, so
    // that the hash is the file's whatever happened before; false when they
    // cannot all be read.
    bool rehash(qint64 bytes);
    // Lower-case hex of the SHA-256 of the bytes written; empty when it
    // could not be taken. The hash is spent afterwards.
    QString sha256() { return m_hash.hex(); }
    // The path of the temporary file; empty for a file with no name.
    const QString &temporaryPath() const { return m_temporaryPath; }

    // Names the file, closes it and makes both last: the path it took, or
    // empty with errno when it could not be named or synced (nothing is
    // left then). A folder that cannot be synced, not readable (EACCES) or
    // on a file system that cannot sync folders (EINVAL, EROFS,
    // EOPNOTSUPP), is not a failure.
    QString place();
    // place() on a thread of its own, for a caller whose thread must not
    // wait for the disk: `told` runs there once it is done, and may only
    // note the fact. The file is not to be touched until placedAside() has
    // given the outcome.
    void placeAside(std::function<void()> told);
    // Waits for placeAside() to end: what place() returned, with its errno
    // in `error`.
    QString placedAside(int &error);
    // Closes and removes the file; one placed aside whose outcome was not
    // taken too, once it is placed.
    void discard();

    // Off: a named temporary file even where the file system has unnamed
    // ones (for tests of that fallback).
    static void setUnnamedFiles(bool on) { s_unnamedFiles = on; }
    // Where an unnamed file is found by its descriptor to name it:
    // "/proc/self/fd" unless a test names a folder that is not there, as on
    // a system without /proc.
    static void setDescriptorFolder(const QByteArray &folder) { s_descriptorFolder = folder; }
    // What syncs: fdatasync and fsync unless a test puts its own in (to see
    // the order or to make one fail); an empty call puts them back.
    static void setSyncCall(SyncCall call) { s_sync = call ? std::move(call) : SyncCall(&ArchiveFile::systemSync); }

private:
    bool openNamed();
    QString placeNamed();
    bool copyIntoNamed();
    void discardFile();
    // The name `placed` outlives a power cut; else it goes again. The path,
    // or empty with errno.
    static QString keepName(const QString &placed);
    static int systemSync(Sync what, int fd);

    static bool s_unnamedFiles;
    static QByteArray s_descriptorFolder;
    static SyncCall s_sync;

    QString m_target;
    int m_fd = -1;
    QString m_temporaryPath;
    Sha256 m_hash;
    // Bytes written, and of them those sent on their way to the disk.
    off_t m_written = 0;
    off_t m_writtenBack = 0;
    std::thread m_placer;
    // What the placer's place() returned, until placedAside() takes it.
    QString m_placedAside;
    int m_placeError = 0;
};
