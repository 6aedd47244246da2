#pragma once

#include "model/resultmodel.h"

#include <QDateTime>
#include <QString>
#include <QVector>

class SqliteFile;

// What storing one list page did.
struct StoredPage
{
    bool stored = false;
    // For each row of the page: the index had no record of its entry.
    QVector<bool> isNew;
    // The category had a page stored before this listing began; only
    // told for the listing's first page.
    bool categoryListedBefore = false;
};

// The index's writes, on its connection `file` (which must outlive it).
// Each waits for another program's lock as the file's busy rule says, and a
// wait in vain fails the index.
class IndexWriting
{
public:
    explicit IndexWriting(SqliteFile &file)
        : m_file(file)
    {
    }

    // See EntryIndex::storePage().
    StoredPage storePage(const QString &categoryKey, const QString &caption, const QVector<ResultItem> &rows,
                         bool firstOfListing);
    bool setLastCrawl(const QDateTime &time);

private:
    SqliteFile &m_file;
};
