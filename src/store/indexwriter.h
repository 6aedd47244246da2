#pragma once

#include "model/resultmodel.h"
#include "store/archivecontents.h"
#include "store/busyrule.h"
#include "store/indexwriting.h"
#include "store/storethread.h"

#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVector>
#include <QWaitCondition>

#include <atomic>
#include <memory>

class EntryIndex;

// Writes list pages into the index on a thread of its own, in the order
// they were handed over, so that a slow index (another program holding it,
// a slow disk) never holds up a listing or a download. The pages waiting
// when the writer comes to them are stored together, in one transaction.
// Each write waits at most `busyWaitMs` for another program's lock, and
// stop() ends a wait at once. The contents of downloaded archives go the
// same way (storeContents). Every page handed over comes back once through
// pageStored(), stored or not. The index file is opened, on the writer's
// thread, by the first task handed over (or by open()).
//
// A lock held past the wait leaves the pages of that moment unstored, told
// through notStored(), and the writer tries again with the next pages. A
// failure of any other kind (a file that cannot be opened, is damaged or
// was made by a newer program) turns the index off: it is told once
// through failed(), and the pages after it are passed over.
class IndexWriter : public QObject
{
    Q_OBJECT

public:
    explicit IndexWriter(const QString &path, int busyWaitMs = BusyRule::WorkerWaitMs, QObject *parent = nullptr);
    // Passes over the pages not yet stored, ends a wait for another program
    // at once, and returns when the pages being stored (if any) are done.
    ~IndexWriter() override;

    // A number for a new listing's pages.
    static quint64 newListing();

    // Opens the index now, so that a failure is told before any page.
    void open();
    void store(const IndexPage &page);
    // Records the end of a crawl, after the pages handed over before.
    void setLastCrawl(const QDateTime &time);
    // Keeps what an entry's downloaded archive holds (see
    // EntryIndex::storeContents), after the tasks handed over before.
    void storeContents(const ArchiveContents &contents);

    // Waits, for at most `ms`, until no more than `pages` pages handed over
    // are still to be stored; whether that is so. For a producer that must
    // not run ahead of the writer.
    bool waitForRoom(int pages, int ms);

    // Everything handed over is done (see allDone()).
    bool isIdle() const { return m_thread.isIdle(); }
    // Passes over the pages not yet stored and ends a wait for another
    // program's lock; the writer stores nothing from then on.
    void stop();

signals:
    void pageStored(quint64 listing, const StoredPage &result);
    // The index cannot be used (`error` says why); told once.
    void failed(const QString &path, const QString &error);
    // Another program held the index past the wait, and pages were not
    // stored; told again only after a page was stored since.
    void notStored(const QString &path, const QString &error);
    // Everything handed over so far is done.
    void allDone();

private:
    // On the writer's thread: the index, opened when first asked for.
    EntryIndex &index();
    // On the writer's thread: the pages handed over and not yet taken.
    QVector<IndexPage> takePages();
    // Emits failed() for the first failure.
    void tell(const QString &error);
    void tellBusy(const QString &error);

    QString m_path;
    int m_busyWaitMs;
    std::atomic_bool m_stop{false};
    bool m_failed = false;
    bool m_busyTold = false;
    std::unique_ptr<EntryIndex> m_index;
    // The pages handed over, until the writer takes them, and how many are
    // not stored yet (taken or not).
    QMutex m_pagesLock;
    QWaitCondition m_pagesDone;
    QVector<IndexPage> m_pages;
    int m_unstored = 0;
    StoreThread m_thread;
};

Q_DECLARE_METATYPE(StoredPage)
