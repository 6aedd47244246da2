#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <deque>

class IndexWriter;
class ListingJob;
class ResultModel;
struct ResultItem;
struct StoredPage;

// Hands the pages of one listing to the index writer as they are added to
// the list, and counts what the index made of them. With a list to mark,
// an entry the index did not know is marked first seen, in the rows that
// hold it when its page comes back, when its category had been listed
// before this listing (in a category never listed, every row is new and
// none stands out).
class ListingIndexer : public QObject
{
    Q_OBJECT

public:
    // `marks` may be null; it must outlive the indexer otherwise.
    ListingIndexer(IndexWriter &writer, const QString &categoryKey, const QString &caption,
                   ResultModel *marks = nullptr, QObject *parent = nullptr);

    // Takes the pages of `job` from now on.
    void follow(ListingJob &job);

    int pages() const { return m_pages; }
    int rows() const { return m_rows; }
    // Rows whose entries the index did not know, of the pages stored so far.
    int newRows() const { return m_newRows; }
    int storedPages() const { return m_storedPages; }
    // Every page handed over has been stored or passed over.
    bool settled() const { return m_waiting.empty(); }

signals:
    // The last page handed over so far is done.
    void settledNow();

private:
    void addPage(const QVector<ResultItem> &rows);
    void pageStored(quint64 listing, const StoredPage &result);

    IndexWriter &m_writer;
    QString m_categoryKey;
    QString m_caption;
    ResultModel *m_marks;
    quint64 m_listing;
    int m_pages = 0;
    int m_rows = 0;
    int m_newRows = 0;
    int m_storedPages = 0;
    bool m_listedBefore = false;
    // The rows of the pages handed over and not yet back, in order (shared
    // with the pages, not copied): their entries are marked by their keys.
    std::deque<QVector<ResultItem>> m_waiting;
};
