#pragma once

#include <QString>

// Another program's hold on a SQLite file, for as long as it lives: a
// connection of its own that has begun a transaction of `kind`
// ("IMMEDIATE": others may read but not write; "EXCLUSIVE": nor read).
// held() tells whether the lock was taken.
class SqliteLock
{
public:
    SqliteLock(const QString &path, const char *kind);
    ~SqliteLock();
    SqliteLock(const SqliteLock &) = delete;
    SqliteLock &operator=(const SqliteLock &) = delete;

    bool held() const { return m_held; }

private:
    QString m_connection;
    bool m_held = false;
};
