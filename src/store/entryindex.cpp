#include "store/entryindex.h"
#include "store/sqliteconnection.h"
#include "store/sqlitefile.h"

QString EntryIndex::standardPath()
{
    return TarnwickDataFile(QStringLiteral("index.sqlite"));
}

EntryIndex::EntryIndex(const QString &path, int busyWaitMs, const std::atomic_bool *stop)
    : m_file(std::make_unique<SqliteFile>(path, IndexSchema(), busyWaitMs, stop))
    , m_writing(*m_file, busyWaitMs, stop)
    , m_search(*m_file)
    , m_contents(*m_file)
{
}

EntryIndex::~EntryIndex() = default;

bool EntryIndex::isOpen() const
{
    return m_file->isOpen();
}

const QString &EntryIndex::path() const
{
    return m_file->path();
}

const QString &EntryIndex::error() const
{
    return m_file->error();
}

bool EntryIndex::isBusy() const
{
    return m_file->isBusy();
}

const QString &EntryIndex::readError() const
{
    return m_file->readError();
}

StoredPage EntryIndex::storePage(const QString &categoryKey, const QString &caption, const QVector<ResultItem> &rows,
                                 bool firstOfListing)
{
    return m_writing.storePages({{0, categoryKey, caption, firstOfListing, rows}}).pages.first();
}

StoredPages EntryIndex::storePages(const QVector<IndexPage> &pages)
{
    return m_writing.storePages(pages);
}

bool EntryIndex::setLastCrawl(const QDateTime &time)
{
    return m_writing.setLastCrawl(time);
}

bool EntryIndex::storeContents(const ArchiveContents &contents)
{
    return m_contents.store(contents);
}

std::optional<QVector<ArchiveContents>> EntryIndex::contentsOf(const EntryKey &entry)
{
    return m_contents.of(entry);
}

std::optional<QVector<ArchiveContents>> EntryIndex::contentsAt(const QString &archivePath)
{
    return m_contents.at(archivePath);
}

std::optional<IndexMatches> EntryIndex::search(const IndexQuery &query)
{
    return m_search.search(query);
}

std::optional<QVector<IndexedCategory>> EntryIndex::categories()
{
    return m_search.categories();
}

std::optional<int> EntryIndex::entryCount()
{
    return m_search.entryCount();
}

std::optional<QDateTime> EntryIndex::lastCrawl()
{
    return m_search.lastCrawl();
}
