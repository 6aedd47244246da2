/*
 * Feeds each page a listing adds to the index writer and tallies the answers. addPage queues the
 * page's rows and stores the page under this listing's id. pageStored pairs each answer with the
 * oldest queued rows, counts new entries and marks them first seen. It emits settledNow when
 * nothing waits.
 */
#include "jobs/listingindexer.h"

#include "jobs/listingjob.h"
#include "model/resultmodel.h"
#include "store/indexwriter.h"

ListingIndexer::ListingIndexer(IndexWriter &writer, const QString &categoryKey, const QString &caption,
                               ResultModel *marks, QObject *parent)
    : QObject(parent)
    , m_writer(writer)
    , m_categoryKey(categoryKey)
    , m_caption(caption)
    , m_marks(marks)
    , m_listing(IndexWriter::newListing())
{
    connect(&writer, &IndexWriter::pageStored, this, &ListingIndexer::pageStored);
}

void ListingIndexer::follow(ListingJob &job)
{
    connect(&job, &ListingJob::pageAdded, this,
            [this](int, int, const QVector<ResultItem> &rows) { addPage(rows); });
}

void ListingIndexer::addPage(const QVector<ResultItem> &rows)
{
    // m_pages is read before it is incremented, so only the first page is flagged.
    IndexPage page{m_listing, m_categoryKey, m_caption, m_pages == 0, rows};
    ++m_pages;
    m_rows += rows.size();
    m_waiting.push_back(rows); // shared, not copied
    m_writer.store(page);
}

void ListingIndexer::pageStored(quint64 listing, const StoredPage &result)
{
    // Answers for other listings come through the same writer signal and are ignored here.
    if (listing != m_listing || m_waiting.empty())
        return;
    // Pages come back in the order they were handed over.
    const QVector<ResultItem> entries = m_waiting.front();
    m_waiting.pop_front();
    if (result.stored)
        ++m_storedPages;
    // Once set, this stays set, so the later pages of the listing mark too.
    if (result.categoryListedBefore)
        m_listedBefore = true;
    // Both sizes bound the loop, so entries past a shorter isNew are left unmarked.
    for (int i = 0; i < result.isNew.size() && i < entries.size(); ++i) {
        if (!result.isNew[i])
            continue;
        ++m_newRows;
        // The list may have been refilled since: the mark goes to the rows
        // that hold the entry now.
        if (m_marks && m_listedBefore) {
            for (const int row : m_marks->rowsOf(entries[i].key()))
                m_marks->setFirstSeen(row, true);
        }
    }
    if (m_waiting.empty())
        emit settledNow();
}
