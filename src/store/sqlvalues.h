#pragma once

#include <QDateTime>
#include <QString>

class QSqlQuery;

// The value to bind for a text column: a null QString would be stored as
// NULL, and the columns hold texts only.
QString sqlText(const QString &value);

// A time as the files keep it: UTC, ISO 8601 with milliseconds.
QString sqlTime(const QDateTime &time);

// A file's path with its folder's links resolved, however the folder was
// spelled; the absolute path when the folder is not there. How both files
// name the downloads they know.
QString canonicalFilePath(const QString &path);

// Reads a result row's columns one after another, from `first`: the history
// and the index take their rows apart the same way.
class ColumnReader
{
public:
    explicit ColumnReader(const QSqlQuery &query, int first = 0)
        : m_query(query)
        , m_next(first)
    {
    }

    QString text();
    qint64 number();
    // A time kept by sqlTime(); null when the column holds none.
    QDateTime time();

private:
    const QSqlQuery &m_query;
    int m_next;
};
