#pragma once

#include "model/resultmodel.h"

#include <QDateTime>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class QElapsedTimer;
class SqliteFile;
class SqliteStatement;

// One list page on its way into the index.
struct IndexPage
{
    quint64 listing = 0; // which listing it came from (see IndexWriter::newListing())
    QString categoryKey;
    QString caption;
    bool firstOfListing = false;
    QVector<ResultItem> rows;
};

// What storing one list page did.
struct StoredPage
{
    bool stored = false;
    // For each row of the page: the index had no record of its entry. An
    // entry shown twice counts at the row that was stored (the last).
    QVector<bool> isNew;
    // The category had a page stored before this listing began; only
    // told for the listing's first page.
    bool categoryListedBefore = false;
};

// What storing some pages in one transaction did.
struct StoredPages
{
    // One for each page, in order; none stored when the transaction failed.
    QVector<StoredPage> pages;
    // Another program held the lock past the wait: nothing was stored, and
    // the index stays usable (busyError says it in SQLite's words).
    bool busy = false;
    QString busyError;
};

// The index's writes, on its connection `file` (which must outlive it),
// bound straight to SQLite. A write waits at most `busyWaitMs` for another
// program's lock, or until `stop` is set; a wait in vain stores nothing and
// leaves the index usable. Any other failure fails the index.
class IndexWriting
{
public:
    IndexWriting(SqliteFile &file, int busyWaitMs, const std::atomic_bool *stop);
    ~IndexWriting();

    // See EntryIndex::storePages().
    StoredPages storePages(const QVector<IndexPage> &pages);
    bool setLastCrawl(const QDateTime &time);

private:
    struct Statements;
    struct Batch;

    // The statements, prepared on the first write.
    Statements *statements();
    // One try in one transaction; busy when another program's lock met it.
    StoredPages tryStorePages(const QVector<IndexPage> &pages, const QElapsedTimer &waited);
    bool lockWaitOver(const QElapsedTimer &waited) const;
    // A statement's result code: false for a failure, kept as the index's
    // failure or, for another program's lock, as busy.
    bool succeeded(int code);
    void storeRows(Batch &batch, StoredPages &result);
    // The full-text rows of an entry: put in, and taken out by giving the
    // values they were put in with.
    bool addText(qint64 key, const QString &name, const QString &intro);
    bool dropText(qint64 key, const QString &name, const QString &intro);
    bool writeText(SqliteStatement &statement, qint64 key, const QString &name, const QString &intro);

    SqliteFile &m_file;
    int m_busyWaitMs;
    const std::atomic_bool *m_stop;
    QString m_busyError;
    std::unique_ptr<Statements> m_statements;
};
