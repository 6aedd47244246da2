#pragma once

#include <QString>

// Another program's hold on a SQLite file, for as long as it lives: a
// connection of its own that has begun a transaction of `kind`
// ("IMMEDIATE": others may read but not write; "EXCLUSIVE": nor read, in a
// file whose readers wait for a writer, one not in write-ahead-log mode).
// held() tells whether the lock was taken.
class SqliteLock
{
public:
    // How far the hold reaches.
    enum class Reach {
        Transaction,
        // SQLite's exclusive locking mode too: an EXCLUSIVE transaction
        // then keeps the readers of a file in write-ahead-log mode out as
        // well. Taken only while no other connection has the file open.
        WholeFile,
    };

    SqliteLock(const QString &path, const char *kind, Reach reach = Reach::Transaction);
    ~SqliteLock();
    SqliteLock(const SqliteLock &) = delete;
    SqliteLock &operator=(const SqliteLock &) = delete;

    bool held() const { return m_held; }

private:
    QString m_connection;
    bool m_held = false;
};

// The journal mode of the SQLite file at `path` ("wal", "delete"...), as a
// connection of another program sees it; empty when it cannot be read.
QString SqliteJournalMode(const QString &path);
