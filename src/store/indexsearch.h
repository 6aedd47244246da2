#pragma once

#include "model/resultmodel.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <optional>

class SqliteFile;

// What to look for in the index.
struct IndexQuery
{
    // Words parted by white space; every word must occur, in the name or
    // the introduction, as written (letter case aside), or else in the path
    // of one file inside the entry's downloaded archive. Words in double
    // quotes must occur one after another, a word (or quoted words) after a
    // leading "-" must not occur; every other character stands for itself
    // (see ParseSearch()).
    QString words;
    // Only entries of this site ("Codefans", "Newxing"); empty: both.
    QString site;
    // Only entries last listed in this category key; empty: every one.
    QString categoryKey;
    // At most this many rows come back; `total` counts them all, up to
    // IndexMatches::CountCap.
    int limit = 2000;
};

// The answer: entries whose name holds every word first, then those that
// need the introduction, then those found by a file inside their archive
// alone, each part newest date first.
struct IndexMatches
{
    QVector<ResultItem> rows; // each carries its site
    // Beside each row: the path of the first file inside its archive that
    // holds every word, for a row found that way; empty for the others.
    QVector<QString> inside;
    // How many entries match, counted up to CountCap; past it, `total` is
    // CountCap and `pastCap` is set.
    int total = 0;
    bool pastCap = false;
    static constexpr int CountCap = 10000;
};

// One category as the index knows it.
struct IndexedCategory
{
    QString key;
    int entries = 0;
    QDateTime lastListed; // UTC; null when never listed
};

// The index's reads, on its connection `file` (which must outlive it). Each
// comes back with nothing when the index cannot be read, or when another
// program held its lock past the wait (the file's isBusy(); the index stays
// usable).
class IndexSearch
{
public:
    explicit IndexSearch(SqliteFile &file)
        : m_file(file)
    {
    }

    std::optional<IndexMatches> search(const IndexQuery &query);
    std::optional<QVector<IndexedCategory>> categories();
    // Whether the index has no entry at all.
    std::optional<bool> isEmpty();
    std::optional<int> entryCount();
    std::optional<QDateTime> lastCrawl();

private:
    SqliteFile &m_file;
};
