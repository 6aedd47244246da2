#include "store/indexwriter.h"

#include <QAtomicInteger>
#include <QEventLoop>
#include <QTimer>

#include <memory>

// Lives on the writer's thread and holds the index there: a SQLite
// connection serves the thread that opened it.
class IndexWriter::Worker : public QObject
{
public:
    Worker(const QString &path, int busyTimeoutMs, const std::atomic_bool &stop)
        : m_path(path)
        , m_busyTimeoutMs(busyTimeoutMs)
        , m_stop(stop)
    {
    }

    EntryIndex &index()
    {
        if (!m_index)
            m_index = std::make_unique<EntryIndex>(m_path, m_busyTimeoutMs, &m_stop);
        return *m_index;
    }

    void close() { m_index.reset(); }

private:
    QString m_path;
    int m_busyTimeoutMs;
    const std::atomic_bool &m_stop;
    std::unique_ptr<EntryIndex> m_index;
};

IndexWriter::IndexWriter(const QString &path, int busyTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_worker(new Worker(path, busyTimeoutMs, m_stop))
{
    m_thread.setObjectName(QStringLiteral("index writer"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

IndexWriter::~IndexWriter()
{
    stop();
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->close();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    m_thread.wait();
    // Its thread has ended: nothing of it runs any more.
    delete worker;
}

quint64 IndexWriter::newListing()
{
    static QAtomicInteger<quint64> count;
    return ++count;
}

void IndexWriter::store(const IndexPage &page)
{
    ++m_pending;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, page] {
            StoredPage result;
            QString error;
            if (m_stop) {
                result.isNew.fill(false, page.rows.size());
            } else {
                EntryIndex &index = worker->index();
                result = index.storePage(page.categoryKey, page.caption, page.rows, page.firstOfListing);
                if (!result.stored && !m_stop)
                    error = index.error();
            }
            // Dropped with the writer if it is gone by then.
            QMetaObject::invokeMethod(
                this, [=] { pageDone(page.listing, page.firstRow, result, error); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void IndexWriter::setLastCrawl(const QDateTime &time)
{
    ++m_pending;
    Worker *worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [this, worker, time] {
            QString error;
            if (!m_stop) {
                EntryIndex &index = worker->index();
                if (!index.setLastCrawl(time) && !m_stop)
                    error = index.error();
            }
            QMetaObject::invokeMethod(
                this,
                [this, error] {
                    tell(error);
                    taskDone();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void IndexWriter::tell(const QString &error)
{
    if (m_failed || error.isEmpty())
        return;
    m_failed = true;
    emit failed(m_path, error);
}

void IndexWriter::pageDone(quint64 listing, int firstRow, const StoredPage &result, const QString &error)
{
    tell(error);
    emit pageStored(listing, firstRow, result);
    taskDone();
}

void IndexWriter::taskDone()
{
    if (--m_pending == 0)
        emit allDone();
}

bool IndexWriter::waitUntilDone(int timeoutMs)
{
    if (m_pending == 0)
        return true;
    QEventLoop loop;
    connect(this, &IndexWriter::allDone, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (timeoutMs >= 0)
        timer.start(timeoutMs);
    loop.exec();
    return m_pending == 0;
}

void IndexWriter::stop()
{
    m_stop = true;
}
