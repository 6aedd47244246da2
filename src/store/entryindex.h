#pragma once

#include "store/archivecontents.h"
#include "store/busyrule.h"
#include "store/indexcontents.h"
#include "store/indexschema.h"
#include "store/indexsearch.h"
#include "store/indexwriting.h"

#include <QString>

#include <atomic>
#include <memory>

class SqliteFile;

// Every entry any listing has shown, of both sites, kept in a SQLite
// database beside the download history ("index.sqlite"), so that one query
// finds entries of every category without the network.
//
// One record per entry, keyed by its site and file id, with the row's
// fields, the category it was last listed in, and when it was first and
// last seen. A full-text index covers name and introduction (see
// indexterms.h); each full-text row's id is the entry's date followed by
// its record id, so the newest matches come first straight from the index.
// The files inside each entry's downloaded archive are kept too (see
// ArchiveContents), with the same kind of index over their paths, so that a
// search also finds an entry by what its archive holds.
//
// Another program may use the same file at once (write-ahead log). Each
// statement waits at most `busyWaitMs` for another's lock: a page whose
// write waited in vain is not stored, and a read comes back with nothing,
// the index still usable either way (StoredPages::busy, isBusy()). An index that cannot be opened, is damaged, was
// made by a newer program, or fails later says why in error(), and every
// call after a failure fails too, so that its user tells it once and goes
// on without it. A damaged one (no SQLite file, damaged pages, tables
// missing) is moved aside on opening, under its name and
// ".damaged-YYYYMMDD-HHMMSS", and a new one made in its place
// (setAsidePath()); one made by a newer program stays untouched. One that
// this user cannot write is opened for reading. One instance serves the
// thread that made it.
class EntryIndex
{
public:
    // The schema this program writes; an older file is brought up to it,
    // a newer one is left alone.
    static constexpr int SchemaVersion = IndexSchemaVersion;

    // "index.sqlite" in the data folder of the download history.
    static QString standardPath();

    // Opens the index at `path`, making it and its folder when missing.
    // While `stop` is set, a write waiting for another program gives up at
    // once (and the index counts as failed).
    explicit EntryIndex(const QString &path, int busyWaitMs = BusyRule::WorkerWaitMs,
                        const std::atomic_bool *stop = nullptr);
    ~EntryIndex();
    EntryIndex(const EntryIndex &) = delete;
    EntryIndex &operator=(const EntryIndex &) = delete;

    bool isOpen() const;
    const QString &path() const;
    // Why the index cannot be used; empty while it can.
    const QString &error() const;
    // Where the damaged index found on opening was moved, and what was
    // wrong with it; empty when none was.
    const QString &setAsidePath() const;
    const QString &damage() const;
    // The last call came back with nothing because another program held
    // the lock past the wait; ask again later.
    bool isBusy() const;
    // Why the last read came back with nothing: error(), or the lock.
    const QString &readError() const;

    // Stores the rows of one list page of the category in one transaction:
    // a new entry gets its record, a changed one has it updated, an
    // unchanged one only its last-seen time. `firstOfListing` tells the
    // listing's first page, for categoryListedBefore. Rows with no site or
    // no file id are passed over.
    StoredPage storePage(const QString &categoryKey, const QString &caption, const QVector<ResultItem> &rows,
                         bool firstOfListing);
    // The same for several pages, in order, in one transaction. An entry
    // shown more than once among them is stored once, as shown last. A lock
    // that another program held past the wait stores nothing and leaves the
    // index usable (StoredPages::busy).
    StoredPages storePages(const QVector<IndexPage> &pages);
    bool setLastCrawl(const QDateTime &time);
    // Keeps what the entry's downloaded archive holds, in place of what it
    // held before.
    bool storeContents(const ArchiveContents &contents);

    // Nothing when the index cannot be read now.
    std::optional<IndexMatches> search(const IndexQuery &query);
    // Every category that has entries or was listed, by key.
    std::optional<QVector<IndexedCategory>> categories();
    std::optional<bool> isEmpty();
    std::optional<int> entryCount();
    // When the last crawl of every asked category ended; null when none did.
    std::optional<QDateTime> lastCrawl();
    // What the entry's downloaded archive holds: an empty vector when the
    // index knows nothing of it, nothing when the index cannot be read now.
    std::optional<QVector<ArchiveContents>> contentsOf(const EntryKey &entry);
    // The same for the archive file at `archivePath`, newest first (two
    // entries may have had the same file).
    std::optional<QVector<ArchiveContents>> contentsAt(const QString &archivePath);

private:
    std::unique_ptr<SqliteFile> open(const QString &path, int busyWaitMs, const std::atomic_bool *stop);

    // Set while m_file is opened, before the members that use it.
    QString m_setAside;
    QString m_damage;
    std::unique_ptr<SqliteFile> m_file;
    IndexWriting m_writing;
    IndexSearch m_search;
    IndexContents m_contents;
};
