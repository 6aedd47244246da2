#pragma once

#include "store/busyrule.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class SqliteFile;

// The record of every complete download, kept in a SQLite database that the
// window and tarnwick-cli share. It tells which entry a file in a download
// folder was written for, so that an entry of another site (or another
// entry of the same name) does not take an existing file for its own.
//
// Another program may hold it at the same time: each statement waits at
// most `busyWaitMs` for the other's lock. A read that waited in vain answers
// as if the history had no record ("unknown for now", isBusy()), and the
// history stays usable; a record that waited in vain fails it.
//
// A history that cannot be opened, is damaged, was made by a newer program,
// or fails later is never a reason to stop a download: every call then
// reports failure, and error() says why, once the caller has chosen to go on
// without it.
class DownloadHistory
{
public:
    struct Entry
    {
        QString site;   // "Codefans" or "Newxing"
        QString fileId; // the entry's identifier on its site
        QString pageUrl;
        QString path; // the file's full path, its folder's links resolved
        qint64 size = 0;
        QString sha256; // lower-case hex
        QDateTime time; // UTC
    };

    // The schema this program writes; an older history is brought up to
    // it, a newer one is left alone.
    static constexpr int SchemaVersion = 2;

    // Where the window and tarnwick-cli keep it: "tarnwick/history.sqlite"
    // in the user's data folder (QStandardPaths::GenericDataLocation), the
    // same for both programs.
    static QString standardPath();

    // Opens the database at `path`, making it and its folder when missing.
    explicit DownloadHistory(const QString &path, int busyWaitMs = BusyRule::WorkerWaitMs);
    ~DownloadHistory();
    DownloadHistory(const DownloadHistory &) = delete;
    DownloadHistory &operator=(const DownloadHistory &) = delete;

    bool isOpen() const;
    const QString &path() const { return m_path; }
    // Why the history cannot be used; empty while it can.
    const QString &error() const;
    // The last read waited in vain for another program's lock.
    bool isBusy() const;
    // Why the last read came back with nothing: error(), or the lock.
    const QString &readError() const;

    // The latest record of the file at `path`: the same file through the
    // folder's links (its canonical path), with the same device and inode
    // when the record has them. Empty when there is none, or when the
    // history cannot be read now (see isBusy(), error()).
    std::optional<Entry> lastWriteOf(const QString &path);

    // Records a complete download of `path` for the entry, with the file's
    // size and SHA-256 (lower-case hex) as the transfer took them; the file
    // is not read. False when it could not be recorded.
    bool record(const QString &site, const QString &fileId, const QString &pageUrl, const QString &path,
                qint64 size, const QString &sha256);

    // Every record, newest first. Empty when the history cannot be read.
    QList<Entry> entries();

private:
    QString m_path;
    std::unique_ptr<SqliteFile> m_file;
};
