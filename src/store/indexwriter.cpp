#include "store/indexwriter.h"
#include "store/entryindex.h"

#include <QAtomicInteger>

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
    stop();
    // A SQLite connection is closed on the thread that opened it.
    m_thread.end([this] { m_index.reset(); });
}

quint64 IndexWriter::newListing()
{
    static QAtomicInteger<quint64> count;
    return ++count;
}

EntryIndex &IndexWriter::index()
{
    if (!m_index)
        m_index = std::make_unique<EntryIndex>(m_path, m_busyWaitMs, &m_stop);
    return *m_index;
}

void IndexWriter::store(const IndexPage &page)
{
    m_thread.post([this, page]() -> StoreThread::Answer {
        StoredPage result;
        QString error;
        if (m_stop) {
            result.isNew.fill(false, page.rows.size());
        } else {
            result = index().storePage(page.categoryKey, page.caption, page.rows, page.firstOfListing);
            if (!result.stored && !m_stop)
                error = index().error();
        }
        return [this, listing = page.listing, result, error] {
            tell(error);
            emit pageStored(listing, result);
        };
    });
}

void IndexWriter::setLastCrawl(const QDateTime &time)
{
    m_thread.post([this, time]() -> StoreThread::Answer {
        QString error;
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
    if (m_failed || error.isEmpty())
        return;
    m_failed = true;
    emit failed(m_path, error);
}

void IndexWriter::stop()
{
    m_stop = true;
}
