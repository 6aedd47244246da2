#pragma once

#include "store/busyrule.h"
#include "store/storethread.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

class SqliteFile;

// The record of every complete download, kept in a SQLite database that the
// window and tarnwick-cli share. It tells which entry a file in a download
// folder was written for, so that an entry of another site (or another
// entry of the same name) does not take an existing file for its own.
//
// It is read on the thread that made it, each read waiting at most
// `readWaitMs` for another program's lock (the window's thread: see
// BusyRule); a read that waited in vain answers as if the history had no
// record ("unknown for now", isBusy()), and the history stays usable. A
// record is written on a thread of the history's own, in the order handed
// over, each waiting at most `writeWaitMs`; the history's own reads know it
// at once.
//
// A history that cannot be opened, is damaged, was made by a newer program,
// or fails later is never a reason to stop a download: every call then
// reports failure, and error() says why, once the caller has chosen to go on
// without it. A record that could not be written is told once, through
// failed().
class DownloadHistory : public QObject
{
    Q_OBJECT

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
        // The file turned out not to be an archive that opens.
        bool damaged = false;
        // The file's device and inode when it was written; none in the
        // records of an older history.
        std::optional<std::pair<qint64, qint64>> identity;
    };

    // The schema this program writes; an older history is brought up to
    // it, a newer one is left alone.
    static constexpr int SchemaVersion = 3;

    // Whether the record still vouches for its file: not damaged, and the
    // file on disk has the size recorded (after a power cut a record could
    // outlive the data it names).
    static bool vouchesFor(const Entry &record);

    // Where the window and tarnwick-cli keep it: "tarnwick/history.sqlite"
    // in the user's data folder (QStandardPaths::GenericDataLocation), the
    // same for both programs.
    static QString standardPath();

    // Opens the database at `path`, making it and its folder when missing.
    explicit DownloadHistory(const QString &path, int writeWaitMs = BusyRule::WorkerWaitMs,
                             int readWaitMs = BusyRule::WorkerWaitMs, QObject *parent = nullptr);
    // Writes the records handed over first.
    ~DownloadHistory() override;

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

    // Hands a record of a complete download of `path` for the entry to the
    // history's thread, with the file's size and SHA-256 (lower-case hex) as
    // the transfer took them; the file is not read. `damaged`: a file that
    // is not an archive that opens (see vouchesFor()). False when the
    // history cannot be used.
    bool record(const QString &site, const QString &fileId, const QString &pageUrl, const QString &path,
                qint64 size, const QString &sha256, bool damaged = false);

    // Every record, newest first. Empty when the history cannot be read.
    QList<Entry> entries();

    // Every record handed over has been written, or passed over after a
    // failure.
    bool isIdle() const { return m_thread.isIdle(); }

signals:
    // A record could not be written: the history cannot be used from now
    // on. Told once, and not for a history that could not be opened.
    void failed(const QString &path, const QString &error);
    // Every record handed over so far is done.
    void allDone();

private:
    // A record on its way to the file.
    struct Unwritten
    {
        Entry entry;
    };

    // On the history's thread: writes the records in one transaction.
    QString write(const QList<Unwritten> &records);
    void written(int count, const QString &error);

    QString m_path;
    int m_writeWaitMs;
    // The connection of the thread that made the history: its reads.
    std::unique_ptr<SqliteFile> m_file;
    // Handed to the history's thread and not yet back, oldest first.
    QList<Unwritten> m_unwritten;
    bool m_failedTold = false;
    // Handed over and not yet taken by the history's thread, which takes
    // all there are at once: records that come while one is written share
    // the next commit, and its sync.
    std::mutex m_queueLock;
    QList<Unwritten> m_queue;
    bool m_queueTaskPosted = false;
    // On the history's thread, opened by the first record.
    std::unique_ptr<SqliteFile> m_writer;
    StoreThread m_thread;
};
