#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include <atomic>
#include <functional>
#include <map>
#include <memory>

class SqliteFile;
struct sqlite3;

// What one kind of SQLite file holds, step by step under PRAGMA
// user_version.
struct SqliteSchema
{
    // Names the file's connections: "history", "index".
    QString kind;
    // Step n brings a file of version n to n + 1; the number of steps is the
    // version this program writes. A later version appends a step and never
    // changes one that shipped.
    QVector<QStringList> steps;
    // A query whose one value is the version of a file whose user_version is
    // 0: one written before its kind was numbered tells it by its tables.
    // Empty: such a file is new.
    QString unnumberedVersion;
    // Checked whole (PRAGMA quick_check) on opening: a small file whose
    // damage should show before it is used.
    bool checkOnOpen = false;
    // Run on every connection once it is open.
    QStringList connectionPragmas;
    // Work of a step that SQL alone cannot do, run after the step's
    // statements in the same transaction: the step's number and the file,
    // false when it failed the file.
    std::function<bool(int step, SqliteFile &file)> stepWork;
    // A file this user cannot write (a read-only folder or medium) is
    // opened for reading, every write failing, instead of not at all.
    bool readOnlyFallback = false;
};

// One connection to one of the program's SQLite files, on the thread that
// made it: the one path that opens, checks and sets up both files, runs
// their statements under one busy rule, and keeps their failure.
//
// Opening makes the file and its folder when missing, and brings an older
// file up to the schema in one transaction under the write lock; a file made
// by a newer program (a higher user_version) is left untouched, and the file
// counts as failed. Either file is kept in write-ahead-log mode, so that a
// reader never waits for a writer.
//
// The busy rule: a statement that meets another program's lock (in its
// preparing too) is tried again, a few milliseconds apart, for at most
// `waitMs` (see BusyRule), or until the stop flag is set. Past that, a
// read() comes back with nothing for now (isBusy()) and the file stays
// usable; an execute() fails the file. A file that a lock kept from being
// checked or set up is tried again by the next readyTo...().
//
// A file that is no SQLite database, is damaged, or lacks a table its
// version has counts as damaged (isDamaged()), as against one that cannot be
// opened, is busy, or was made by a newer program.
//
// The first failure stays: every use after it fails at once, so that the
// file's owner tells it once and goes on without the file.
class SqliteFile
{
public:
    // `stop`, when given, ends a wait for another program's lock at once
    // while it is set.
    SqliteFile(const QString &path, const SqliteSchema &schema, int waitMs, const std::atomic_bool *stop = nullptr);
    ~SqliteFile();
    SqliteFile(const SqliteFile &) = delete;
    SqliteFile &operator=(const SqliteFile &) = delete;

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_error.isEmpty(); }
    // Why the file cannot be used; empty while it can.
    const QString &error() const { return m_error; }
    // The last statement met another program's lock past the wait.
    bool isBusy() const { return !m_busyError.isEmpty(); }
    // Why the last read came back with nothing: error(), or the lock in
    // SQLite's words.
    const QString &readError() const { return isOpen() ? m_busyError : m_error; }
    // The failure is the file's damage (see above).
    bool isDamaged() const { return m_damaged; }
    // Opened for reading only, as this user cannot write the file.
    bool isReadOnly() const { return m_readOnly; }

    // Whether the file is open and set up, trying again where a lock kept
    // it from that; a lock past the wait leaves it usable, busy for now.
    bool readyToRead();
    // The same for a write, which cannot wait longer: a lock past the wait
    // fails the file.
    bool readyToWrite();

    // The statement prepared once for this connection: a statement run for
    // every row is not parsed again each time.
    QSqlQuery &statement(const QString &text);
    // A query of `text` on this connection, to be read forward.
    QSqlQuery prepare(const QString &text) const;
    // The connection's own SQLite handle, for statements bound below Qt's
    // SQL layer; null when the file could not be opened.
    sqlite3 *handle() const;

    // Binds `values` and runs `query` under the busy rule. A read: a
    // failure is the file's, a lock past the wait leaves it usable.
    bool read(QSqlQuery &query, const QVariantList &values = {});
    // A write: a lock past the wait fails the file too.
    bool execute(QSqlQuery &query, const QVariantList &values = {});

    // BEGIN IMMEDIATE: the write lock is taken first, as a transaction that
    // read first could not get it once another program had written.
    bool begin();
    // COMMIT, or ROLLBACK when that fails.
    bool commit();
    void rollback();
    // Keeps the first failure; always false.
    bool fail(const QString &error);

private:
    enum class State { Unsettled, Ready };
    enum class Ran {
        Done,
        Busy,   // another program held the lock past the wait
        Failed, // the file's failure (error())
    };

    bool stopRequested() const { return m_stop && m_stop->load(); }
    bool ready(bool writing);
    QSqlDatabase database() const;
    Ran run(QSqlQuery &query, const QVariantList &values = {});
    bool execute(const QString &statement);
    // Checks the file, brings it up to the schema and sets its log mode.
    Ran settle();
    // The version the file is at: user_version, or what an unnumbered file
    // tells by its tables.
    Ran version(int &version);
    // Done, or the failure's own outcome after its text is kept.
    Ran outcome(Ran ran, const QSqlQuery &query);
    void useWriteAheadLog();
    Ran readSchema();
    // Opens the connection; false when that failed the file.
    bool open(const QString &options);
    // Every table the schema's steps leave.
    QStringList tables() const;

    QString m_path;
    SqliteSchema m_schema;
    int m_waitMs;
    QString m_connection;
    QString m_error;
    QString m_busyError;
    bool m_damaged = false;
    // SQLite's primary result code of the failure, when it had one.
    int m_errorCode = 0;
    bool m_readOnly = false;
    State m_state = State::Unsettled;
    // The settling on opening waited in vain: the next ready() counts that
    // as its own try.
    bool m_busyOnOpen = false;
    const std::atomic_bool *m_stop;
    // Nodes, so that a statement stays where it is while others are added.
    std::map<QString, std::unique_ptr<QSqlQuery>> m_statements;
};
