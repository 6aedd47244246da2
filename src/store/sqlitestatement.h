#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

// One statement on a connection's own SQLite handle, prepared once and run
// again and again: binding below Qt's SQL layer, where a page of rows costs
// no QVariant per value. Texts are bound and read as UTF-8. The handle must
// outlive the statement.
class SqliteStatement
{
public:
    SqliteStatement(sqlite3 *db, const char *text);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    // The statement could be prepared.
    bool isValid() const { return m_statement != nullptr; }

    // Binds a 1-based parameter. The bytes are the caller's and must stay
    // until the statement is reset.
    void bind(int index, const QByteArray &utf8);
    void bind(int index, qint64 value);

    // SQLite's result code of one step: SQLITE_ROW, SQLITE_DONE, or a
    // failure; the statement is reset (its bindings kept) by the next run
    // or by reset().
    int step();
    void reset();

    // The column of the current row, its bytes valid until the next step.
    QByteArray textView(int column) const;
    qint64 number(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_stepped = false;
};

// Whether a SQLite result code is another program's lock (SQLITE_BUSY or
// SQLITE_LOCKED, extended codes included).
bool IsSqliteLock(int code);
