/*
 * Hands list pages, crawl times and archive contents to an EntryIndex that lives on its own
 * StoreThread, and reports each result back through signals. store() queues a page under
 * m_pagesLock and posts a task. The first task to run drains the queue into one storePages() call,
 * and the answer it returns emits one pageStored() per page. m_unstored counts pages until their
 * write ends, which lets waitForRoom() throttle a producer. m_stop is shared with the index so
 * that any lock wait ends as soon as stop() is called.
 */
#include "store/indexwriter.h"
#include "store/entryindex.h"

#include <QAtomicInteger>
#include <QDeadlineTimer>

IndexWriter::IndexWriter(const QString &path, int busyWaitMs, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_busyWaitMs(busyWaitMs)
    , m_thread(QStringLiteral("index writer"))
{
    connect(&m_thread, &StoreThread::allDone, this, &IndexWriter::allDone);
}

IndexWriter::~IndexWriter()
{
    // Set before the thread ends, so that a write still waiting for another program's lock sees
    // m_stop through the pointer the index was given and gives up.
    stop();
    // A SQLite connection is closed on the thread that opened it.
    m_thread.end([this] { m_index.reset(); });
}

quint64 IndexWriter::newListing()
{
    // Shared by every writer in the process; the first number is 1, so the default listing 0 of an
    // IndexPage never names a real listing.
    static QAtomicInteger<quint64> count;
    return ++count;
}

EntryIndex &IndexWriter::index()
{
    if (!m_index)
        m_index = std::make_unique<EntryIndex>(m_path, m_busyWaitMs, &m_stop);
    return *m_index;
}

void IndexWriter::open()
{
    m_thread.post([this]() -> StoreThread::Answer {
        // When stopped, the error stays empty, and tell() ignores an empty error.
        const QString error = m_stop ? QString() : index().error();
        return [this, error] { tell(error); };
    });
}

QVector<IndexPage> IndexWriter::takePages()
{
    const QMutexLocker locker(&m_pagesLock);
    return std::exchange(m_pages, {});
}

void IndexWriter::store(const IndexPage &page)
{
    {
        const QMutexLocker locker(&m_pagesLock);
        m_pages.append(page);
        // Counts pages that are waiting and pages that are taken but still being written; it drops
        // only after the write ends.
        ++m_unstored;
    }
    // Each page has its task, but the first task to run takes every page
    // waiting by then; the later ones find theirs taken.
    m_thread.post([this]() -> StoreThread::Answer {
        const QVector<IndexPage> pages = takePages();
        // An earlier task took this page along with its own, and that task's answer reports it.
        if (pages.isEmpty())
            return {};
        StoredPages result;
        QString error;
        if (m_stop || !index().isOpen()) {
            for (const IndexPage &page : pages)
                result.pages.append({false, QVector<bool>(page.rows.size(), false), false});
            if (!m_stop)
                error = index().error();
        } else {
            result = index().storePages(pages);
            if (!index().isOpen() && !m_stop)
                error = index().error();
        }
        {
            const QMutexLocker locker(&m_pagesLock);
            // Decrease first, then wake, so a waitForRoom() that wakes sees the new count.
            m_unstored -= int(pages.size());
        }
        m_pagesDone.wakeAll();
        QVector<quint64> listings;
        for (const IndexPage &page : pages)
            listings.append(page.listing);
        return [this, listings, result, error] {
            tell(error);
            // Busy is reported once; a batch whose first page was stored re-arms the report.
            if (result.busy && !m_stop)
                tellBusy(result.busyError);
            else if (!result.pages.isEmpty() && result.pages.first().stored)
                m_busyTold = false;
            // result.pages has one entry per taken page, in the same order, so index i matches
            // listings[i].
            for (int i = 0; i < listings.size(); ++i)
                emit pageStored(listings.at(i), result.pages.at(i));
        };
    });
}

bool IndexWriter::waitForRoom(int pages, int ms)
{
    const QDeadlineTimer deadline(ms);
    const QMutexLocker locker(&m_pagesLock);
    // For example, with pages 4 and m_unstored 6, this waits until two pages are done. On timeout,
    // the count is checked once more.
    while (m_unstored > pages) {
        if (!m_pagesDone.wait(&m_pagesLock, deadline))
            return m_unstored <= pages;
    }
    return true;
}

void IndexWriter::setLastCrawl(const QDateTime &time)
{
    m_thread.post([this, time]() -> StoreThread::Answer {
        QString error;
        // The second m_stop check keeps a failure caused by stopping mid-wait from being reported.
        if (!m_stop && !index().setLastCrawl(time) && !m_stop)
            error = index().error();
        return [this, error] { tell(error); };
    });
}

void IndexWriter::storeContents(const ArchiveContents &contents)
{
    m_thread.post([this, contents]() -> StoreThread::Answer {
        QString error;
        if (!m_stop && !index().storeContents(contents) && !m_stop)
            error = index().error();
        return [this, error] { tell(error); };
    });
}

void IndexWriter::tell(const QString &error)
{
    // Only the first failure is emitted, and once m_failed is set, tellBusy() stays silent too.
    if (m_failed || error.isEmpty())
        return;
    m_failed = true;
    emit failed(m_path, error);
}

void IndexWriter::tellBusy(const QString &error)
{
    if (m_failed || m_busyTold)
        return;
    m_busyTold = true;
    emit notStored(m_path, error);
}

void IndexWriter::stop()
{
    m_stop = true;
}
