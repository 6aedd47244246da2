/*
 * Wraps one prepared statement on a raw SQLite handle. bind() resets a statement that has already
 * been stepped, so that values bound after a run start a fresh run. A failed prepare leaves a null
 * statement, which isValid() reports.
 */
#include "store/sqlitestatement.h"

#include <sqlite3.h>

SqliteStatement::SqliteStatement(sqlite3 *db, const char *text)
{
    // A failed prepare may still have set the pointer; finalizing and nulling it keeps isValid()
    // false.
    if (sqlite3_prepare_v3(db, text, -1, SQLITE_PREPARE_PERSISTENT, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(m_statement);
}

void SqliteStatement::bind(int index, const QByteArray &utf8)
{
    // SQLite refuses a bind on a statement that has been stepped but not reset.
    reset();
    // Never NULL: the columns hold texts only.
    sqlite3_bind_text(m_statement, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

void SqliteStatement::bind(int index, qint64 value)
{
    reset();
    sqlite3_bind_int64(m_statement, index, value);
}

int SqliteStatement::step()
{
    m_stepped = true;
    return sqlite3_step(m_statement);
}

void SqliteStatement::reset()
{
    // Binding several parameters in a row resets only once, before the first.
    if (!m_stepped)
        return;
    sqlite3_reset(m_statement);
    m_stepped = false;
}

QByteArray SqliteStatement::textView(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    // sqlite3_column_text is called before sqlite3_column_bytes, so the byte count is that of the
    // UTF-8 text. A NULL column yields a null pointer, which becomes an empty view.
    return QByteArray::fromRawData(text ? text : "", sqlite3_column_bytes(m_statement, column));
}

qint64 SqliteStatement::number(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool IsSqliteLock(int code)
{
    // An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT (517) & 0xff
    // gives 5, which is SQLITE_BUSY.
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}
