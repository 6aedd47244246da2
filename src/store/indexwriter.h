#pragma once

#include "model/resultmodel.h"
#include "store/archivecontents.h"
#include "store/busyrule.h"
#include "store/indexwriting.h"
#include "store/storethread.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVector>

#include <atomic>
#include <memory>

class EntryIndex;

// One list page on its way into the index.
struct IndexPage
{
    quint64 listing = 0; // which listing it came from (see newListing())
    QString categoryKey;
    QString caption;
    bool firstOfListing = false;
    QVector<ResultItem> rows;
};

// Writes list pages into the index on a thread of its own, in the order
// they were handed over, one transaction a page, so that a slow index
// (another program holding it, a slow disk) never holds up a listing or a
// download. Each write waits at most `busyWaitMs` for another program's
// lock, and stop() ends a wait at once. The contents of downloaded
// archives go the same way (storeContents). Every page handed over comes back
// once through pageStored(), stored or not. The first failure is told once
// through failed(); the pages after it are passed over. The index file is
// opened, on the writer's thread, by the first task handed over.
class IndexWriter : public QObject
{
    Q_OBJECT

public:
    explicit IndexWriter(const QString &path, int busyWaitMs = BusyRule::WorkerWaitMs, QObject *parent = nullptr);
    // Passes over the pages not yet stored, ends a wait for another program
    // at once, and returns when the page being stored (if any) is done.
    ~IndexWriter() override;

    // A number for a new listing's pages.
    static quint64 newListing();

    void store(const IndexPage &page);
    // Records the end of a crawl, after the pages handed over before.
    void setLastCrawl(const QDateTime &time);
    // Keeps what an entry's downloaded archive holds (see
    // EntryIndex::storeContents), after the tasks handed over before.
    void storeContents(const ArchiveContents &contents);

    // Everything handed over is done (see allDone()).
    bool isIdle() const { return m_thread.isIdle(); }
    // Passes over the pages not yet stored and ends a wait for another
    // program's lock; the writer stores nothing from then on.
    void stop();

signals:
    void pageStored(quint64 listing, const StoredPage &result);
    // The index cannot be used (`error` says why); told once.
    void failed(const QString &path, const QString &error);
    // Everything handed over so far is done.
    void allDone();

private:
    // On the writer's thread: the index, opened when first asked for.
    EntryIndex &index();
    // Emits failed() for the first failure.
    void tell(const QString &error);

    QString m_path;
    int m_busyWaitMs;
    std::atomic_bool m_stop{false};
    bool m_failed = false;
    std::unique_ptr<EntryIndex> m_index;
    StoreThread m_thread;
};

Q_DECLARE_METATYPE(StoredPage)
