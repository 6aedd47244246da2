#pragma once

#include "model/resultmodel.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlQuery;

// What to look for in the index.
struct IndexQuery
{
    // Words parted by white space; every word must occur, in the name or
    // the introduction, as written (letter case aside).
    QString words;
    // Only entries of this site ("Codefans", "Newxing"); empty: both.
    QString site;
    // Only entries last listed in this category key; empty: every one.
    QString categoryKey;
    // At most this many rows come back; `total` counts them all.
    int limit = 2000;
};

// The answer: entries whose name holds every word first, then those that
// need the introduction, each part newest date first.
struct IndexMatches
{
    QVector<ResultItem> rows; // each carries its site
    int total = 0;
};

// One category as the index knows it.
struct IndexedCategory
{
    QString key;
    int entries = 0;
    QDateTime lastListed; // UTC; null when never listed
};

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

// Every entry any listing has shown, of both sites, kept in a SQLite
// database beside the download history ("index.sqlite"), so that one query
// finds entries of every category without the network.
//
// One record per entry, keyed by its site and file id, with the row's
// fields, the category it was last listed in, and when it was first and
// last seen. Two full-text indexes cover name and introduction: SQLite's
// FTS5 trigram index answers words of three characters and more; words of
// one or two characters (most Chinese words) go to a second FTS5 table that
// holds each character and each overlapping pair of characters. Each
// full-text row's id is the entry's date followed by its record id, so the
// newest matches come first straight from the index.
//
// Another program may use the same file at once (write-ahead log; a write
// waits up to `busyTimeoutMs` for another's to end). An index that cannot
// be opened, is damaged, or fails later says why in error(), and every call
// after a failure fails too, so that its user tells it once and goes on
// without it. One instance serves one thread.
class EntryIndex
{
public:
    // The schema this program writes; an older file is brought up to it,
    // a newer one is left alone.
    static constexpr int SchemaVersion = 1;

    // "index.sqlite" in the data folder of the download history.
    static QString standardPath();

    // Opens the index at `path`, making it and its folder when missing.
    explicit EntryIndex(const QString &path, int busyTimeoutMs = 10000);
    ~EntryIndex();
    EntryIndex(const EntryIndex &) = delete;
    EntryIndex &operator=(const EntryIndex &) = delete;

    bool isOpen() const { return m_error.isEmpty(); }
    const QString &path() const { return m_path; }
    // Why the index cannot be used; empty while it can.
    const QString &error() const { return m_error; }

    // While set, a write waiting for another program gives up at once
    // (and the index counts as failed).
    void setStopFlag(const std::atomic_bool *stop) { m_stop = stop; }

    // Stores the rows of one list page of the category in one transaction:
    // a new entry gets its record, a changed one has it updated, an
    // unchanged one only its last-seen time. `firstOfListing` tells the
    // listing's first page, for categoryListedBefore. Rows with no site or
    // no file id are passed over.
    StoredPage storePage(const QString &categoryKey, const QString &caption, const QVector<ResultItem> &rows,
                         bool firstOfListing);

    // Nothing when the index cannot be read.
    std::optional<IndexMatches> search(const IndexQuery &query);

    // Every category that has entries or was listed, by key.
    std::optional<QVector<IndexedCategory>> categories();
    std::optional<int> entryCount();
    // When the last crawl of every asked category ended; null when none did.
    std::optional<QDateTime> lastCrawl();
    bool setLastCrawl(const QDateTime &time);

private:
    bool open();
    bool migrate();
    // Runs a statement, waiting while another program holds the lock.
    bool run(QSqlQuery &query);
    // The same with `values` bound first; a failure is the index's (fail()).
    bool execute(QSqlQuery &query, const QVariantList &values = {});
    bool run(const QString &statement);
    // A query of `text` run on the open index, its rows to be read forward;
    // none when the index is not open or the query failed.
    std::optional<QSqlQuery> select(const QString &text);
    bool begin();
    bool commit();
    bool rollbackAndFail(const QString &error);
    bool fail(const QString &error);
    bool stopRequested() const { return m_stop && m_stop->load(); }
    QSqlDatabase database() const;
    // The statement prepared once for this connection: a page's dozen
    // statements are not parsed again for every page.
    QSqlQuery &statement(const QString &text);

    QString m_path;
    QString m_connection;
    QString m_error;
    int m_busyTimeoutMs;
    const std::atomic_bool *m_stop = nullptr;
    struct Statements;
    std::unique_ptr<Statements> m_statements;
};
