/*
 * Opens the entry index, moving a damaged file aside before making a new one. Each call goes to
 * one of three helpers that share the single connection: writing, search and archive contents.
 * open() runs in the member initializer list, before the helpers are built on the file it returns,
 * and records where a damaged file went. The remaining methods only forward.
 */
#include "store/entryindex.h"
#include "store/sqliteconnection.h"
#include "store/sqlitefile.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

namespace {

// The file's identity, to tell it from one made in its place since.
std::optional<std::pair<dev_t, ino_t>> identity(const QString &path)
{
    // stat() follows links, so this is the identity of the file the path leads to.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// Moves the damaged index at `path`, with its log, to a name of its own
// beside it; that name, or empty when it could not (or another connection
// of this program or another did so first).
QString setAside(const QString &path, const std::optional<std::pair<dev_t, ino_t>> &opened)
{
    // The file must still be the one found before opening. If another connection already moved it
    // and a new file stands at the path, device or inode differ and nothing is moved. With no file
    // before opening there is nothing to set aside.
    if (!opened || identity(path) != opened)
        return QString();
    // The stamp is local time to the second. A name already taken, as a file or by its log, gets a
    // counter: a second try in the same second becomes ".damaged-<stamp>-2", up to 99.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 100; ++n) {
        const QString aside =
            path + QStringLiteral(".damaged-") + stamp + (n > 1 ? QStringLiteral("-%1").arg(n) : QString());
        if (QFile::exists(aside) || QFile::exists(aside + QStringLiteral("-wal")))
            continue;
        if (!QFile::rename(path, aside))
            return QString();
        // The log and shared-memory files follow the main file, so what the log holds stays with
        // the database it belongs to. A failed rename of these is not reported.
        for (const QString &suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            if (QFile::exists(path + suffix))
                QFile::rename(path + suffix, aside + suffix);
        }
        return aside;
    }
    return QString();
}

} // namespace

QString EntryIndex::standardPath()
{
    return TarnwickDataFile(QStringLiteral("index.sqlite"));
}

EntryIndex::EntryIndex(const QString &path, int busyWaitMs, const std::atomic_bool *stop)
    : m_file(open(path, busyWaitMs, stop))
    , m_writing(*m_file, busyWaitMs, stop)
    , m_search(*m_file)
    , m_contents(*m_file)
{
}

EntryIndex::~EntryIndex() = default;

std::unique_ptr<SqliteFile> EntryIndex::open(const QString &path, int busyWaitMs, const std::atomic_bool *stop)
{
    // Taken before the connection is made, since opening creates a missing file. setAside()
    // compares against this identity.
    const auto opened = identity(path);
    auto file = std::make_unique<SqliteFile>(path, IndexSchema(), busyWaitMs, stop);
    if (!file->isDamaged())
        return file;
    const QString damage = file->error();
    // The connection goes before its file is moved.
    file.reset();
    const QString aside = setAside(path, opened);
    // After a successful move this makes a new index at the path. When the move failed, it opens
    // the same path again, and m_setAside stays empty.
    file = std::make_unique<SqliteFile>(path, IndexSchema(), busyWaitMs, stop);
    if (!aside.isEmpty()) {
        // open() is called from the initializer list. It writes only m_setAside and m_damage,
        // which are declared before m_file and so are already constructed.
        m_setAside = aside;
        m_damage = damage;
    }
    return file;
}

const QString &EntryIndex::setAsidePath() const
{
    return m_setAside;
}

const QString &EntryIndex::damage() const
{
    return m_damage;
}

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
    // One page is sent as a batch of one, and its single result is taken from the batch's pages.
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

std::optional<bool> EntryIndex::isEmpty()
{
    return m_search.isEmpty();
}

std::optional<int> EntryIndex::entryCount()
{
    return m_search.entryCount();
}

std::optional<QDateTime> EntryIndex::lastCrawl()
{
    return m_search.lastCrawl();
}
