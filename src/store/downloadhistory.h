#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QSqlQuery;

// The record of every complete download, kept in a SQLite database that the
// window and tarnwick-cli share. It tells which entry a file in a download
// folder was written for, so that an entry of another site (or another
// entry of the same name) does not take an existing file for its own.
//
// A history that cannot be opened, is damaged, or fails later is never a
// reason to stop a download: every call then reports failure, and error()
// says why, once the caller has chosen to go on without it.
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

    // Where the window and tarnwick-cli keep it: "tarnwick/history.sqlite"
    // in the user's data folder (QStandardPaths::GenericDataLocation), the
    // same for both programs.
    static QString standardPath();

    // Opens the database at `path`, making it and its folder when missing.
    // Another program may hold it at the same time; each write waits for
    // the other's to end (a busy time-out of `busyTimeoutMs`).
    explicit DownloadHistory(const QString &path, int busyTimeoutMs = 10000);
    ~DownloadHistory();
    DownloadHistory(const DownloadHistory &) = delete;
    DownloadHistory &operator=(const DownloadHistory &) = delete;

    bool isOpen() const { return m_error.isEmpty(); }
    const QString &path() const { return m_path; }
    // Why the history cannot be used; empty while it can.
    const QString &error() const { return m_error; }

    // The latest record of the file at `path`: the same file through the
    // folder's links (its canonical path), with the same device and inode
    // when the record has them. Empty when there is none, or when the
    // history cannot be read (see error()).
    std::optional<Entry> lastWriteOf(const QString &path);

    // Records a complete download of `path` for the entry, with the file's
    // size and SHA-256 (lower-case hex) as the transfer took them; the file
    // is not read. False when it could not be recorded.
    bool record(const QString &site, const QString &fileId, const QString &pageUrl, const QString &path,
                qint64 size, const QString &sha256);

    // Every record, newest first. Empty when the history cannot be read.
    QList<Entry> entries();

private:
    // Makes the table and its columns where they are missing.
    bool prepareTable(QSqlQuery &query);
    // Whether the table is there with every column; none when that cannot
    // be read.
    std::optional<bool> isSetUp(QSqlQuery &query);
    bool fail(const QString &error);

    QString m_path;
    QString m_connection;
    QString m_error;
};
