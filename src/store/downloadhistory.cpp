/*
 * Keeps the download history in one SQLite table. Reads run on the creating thread through m_file.
 * record() appends each record to m_unwritten, which this thread's reads must see at once, and to
 * a locked queue. A single posted task on the history's thread drains that queue into one
 * transaction through a writer connection it opens on first use. written() then drops as many
 * records from the front of m_unwritten as the task took, and reports the first failure once.
 * fileIdentity() ties each record to the file's device and inode, so a file put at the same path
 * since does not match.
 */
#include "store/downloadhistory.h"
#include "store/sqliteconnection.h"
#include "store/sqlitefile.h"
#include "store/sqlvalues.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace {

const SqliteSchema &historySchema()
{
    // The three lists of statements match history versions 1 to 3. The closing query dates a
    // history numbered before versions were kept: 0 when there is no downloads table, 2 when the
    // table already has the inode column, otherwise 1.
    static const SqliteSchema schema{
        QStringLiteral("history"),
        {
            {
                QStringLiteral("CREATE TABLE downloads ("
                               "id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, "
                               "file_id TEXT NOT NULL, page_url TEXT NOT NULL, path TEXT NOT NULL, "
                               "size INTEGER NOT NULL, sha256 TEXT NOT NULL, time TEXT NOT NULL)"),
                QStringLiteral("CREATE INDEX downloads_path ON downloads (path)"),
            },
            // The file's device and inode, where the platform has them;
            // empty for the rows of an older history.
            {
                QStringLiteral("ALTER TABLE downloads ADD COLUMN device INTEGER"),
                QStringLiteral("ALTER TABLE downloads ADD COLUMN inode INTEGER"),
            },
            // Whether the file proved to be no archive that opens.
            {
                QStringLiteral("ALTER TABLE downloads ADD COLUMN damaged INTEGER NOT NULL DEFAULT 0"),
            },
        },
        // Histories were numbered from version 2 on: an earlier one has no
        // table yet, or one without the inode.
        QStringLiteral("SELECT CASE WHEN NOT EXISTS (SELECT 1 FROM pragma_table_info('downloads')) THEN 0 "
                       "WHEN EXISTS (SELECT 1 FROM pragma_table_info('downloads') WHERE name = 'inode') THEN 2 "
                       "ELSE 1 END"),
        true,
        {},
        {},
        false,
    };
    return schema;
}

// The device and inode of the file itself; none when it is not there.
std::optional<std::pair<qint64, qint64>> fileIdentity(const QString &path)
{
    // stat() follows symbolic links, so the identity is that of the file the path leads to.
    // encodeName() gives the path in the file system's local encoding.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(qint64(info.st_dev), qint64(info.st_ino));
}

QVariant identityPart(const std::optional<std::pair<qint64, qint64>> &identity, bool inode)
{
    // A missing identity binds SQL NULL. With `inode` false the device is given, with true the
    // inode, so the two calls fill the device and inode placeholders.
    return identity ? QVariant(inode ? identity->second : identity->first) : QVariant();
}

DownloadHistory::Entry entryOf(const QSqlQuery &query)
{
    // The reader is called in ReadColumns' order for its first eight columns. Device and inode are
    // taken by index because either may be NULL in rows written before those columns existed.
    ColumnReader column(query);
    DownloadHistory::Entry e;
    e.site = column.text();
    e.fileId = column.text();
    e.pageUrl = column.text();
    e.path = column.text();
    e.size = column.number();
    e.sha256 = column.text();
    e.time = column.time();
    e.damaged = column.number() != 0;
    const QVariant device = query.value(8);
    const QVariant inode = query.value(9);
    // An identity is kept only when both parts are present; a row from an older history has
    // neither, and then matches on path alone.
    if (!device.isNull() && !inode.isNull())
        e.identity = std::make_pair(device.toLongLong(), inode.toLongLong());
    return e;
}

// What tells a record from every other: the same download recorded twice is
// one record.
QString keyOf(const DownloadHistory::Entry &e)
{
    // The time goes through sqlTime(), the form write() stores, so a record still on its way and
    // the row it became give the same text. Joining with newlines keeps the four fields apart in
    // the key.
    return QStringList{e.path, sqlTime(e.time), e.site, e.fileId}.join(QLatin1Char('\n'));
}

// The columns write() inserts itself; damaged, device and inode are added there after them.
const char *const Columns = "site, file_id, page_url, path, size, sha256, time";
// What a read gives beside them, in entryOf()'s order.
const char *const ReadColumns = "site, file_id, page_url, path, size, sha256, time, damaged, device, inode";

} // namespace

QString DownloadHistory::standardPath()
{
    return TarnwickDataFile(QStringLiteral("history.sqlite"));
}

DownloadHistory::DownloadHistory(const QString &path, int writeWaitMs, int readWaitMs, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_writeWaitMs(writeWaitMs)
    , m_file(std::make_unique<SqliteFile>(path, historySchema(), readWaitMs))
    , m_thread(QStringLiteral("history writer"))
{
    // A history that could not be opened is told by its owner.
    m_failedTold = !m_file->isOpen();
    // The thread's allDone is passed on as the history's own signal, so owners need not know the
    // thread.
    connect(&m_thread, &StoreThread::allDone, this, &DownloadHistory::allDone);
}

DownloadHistory::~DownloadHistory()
{
    // m_writer was made by write() on the history's thread, so its reset is handed to end() rather
    // than left to the member's own destruction.
    m_thread.end([this] { m_writer.reset(); });
}

bool DownloadHistory::isOpen() const
{
    return m_file->isOpen();
}

const QString &DownloadHistory::error() const
{
    return m_file->error();
}

bool DownloadHistory::isBusy() const
{
    return m_file->isBusy();
}

const QString &DownloadHistory::readError() const
{
    return m_file->readError();
}

std::optional<DownloadHistory::Entry> DownloadHistory::lastWriteOf(const QString &path)
{
    if (!isOpen())
        return std::nullopt;
    // The real file: its path through the folder's links, and the same
    // device and inode as when it was written (a file put in its place
    // since is not that download).
    const QString place = canonicalFilePath(path);
    const auto identity = fileIdentity(path);
    // Goes newest first through records not yet committed, since a read of the file would miss
    // them. A record without identity matches on path alone. A record with identity needs the
    // file's current device and inode. When the file is gone (identity none), only records without
    // identity match.
    for (auto it = m_unwritten.crbegin(); it != m_unwritten.crend(); ++it) {
        if (it->entry.path == place && (!it->entry.identity || it->entry.identity == identity))
            return it->entry;
    }
    // When the file cannot be read now, the answer is none, as if no record existed.
    if (!m_file->readyToRead())
        return std::nullopt;
    // The SQL follows the loop above. Rows with NULL inode match on path alone; with no identity,
    // device = NULL is never true, so only those rows match. The highest id wins.
    QSqlQuery &query = m_file->statement(
        QStringLiteral("SELECT %1 FROM downloads WHERE path = ? AND (inode IS NULL OR (device = ? AND inode = ?)) "
                       "ORDER BY id DESC LIMIT 1")
            .arg(QLatin1String(ReadColumns)));
    if (!m_file->read(query, {place, identityPart(identity, false), identityPart(identity, true)}))
        return std::nullopt;
    std::optional<Entry> last;
    if (query.next())
        last = entryOf(query);
    // The query is a reference held by the file and reused by the next call, so its reading is
    // ended here.
    query.finish();
    return last;
}

bool DownloadHistory::vouchesFor(const Entry &record)
{
    if (record.damaged)
        return false;
    struct stat info = {};
    // A missing file, or a size other than recorded, no longer vouches. For example, 0 bytes on
    // disk where 1048576 were recorded.
    return ::stat(QFile::encodeName(record.path).constData(), &info) == 0 && qint64(info.st_size) == record.size;
}

bool DownloadHistory::record(const QString &site, const QString &fileId, const QString &pageUrl, const QString &path,
                             qint64 size, const QString &sha256, bool damaged)
{
    if (!isOpen())
        return false;
    // sqlText is applied and the path made canonical here, and lastWriteOf() makes its path
    // canonical the same way, so the same file compares equal. The time is taken now, in UTC.
    const Unwritten unwritten{{sqlText(site), sqlText(fileId), sqlText(pageUrl), canonicalFilePath(path), size,
                               sqlText(sha256), QDateTime::currentDateTimeUtc(), damaged, fileIdentity(path)}};
    // m_unwritten serves this thread's reads until written() removes the record. m_queue is what
    // the history's thread takes, under m_queueLock.
    m_unwritten << unwritten;
    bool post = false;
    {
        const std::lock_guard<std::mutex> lock(m_queueLock);
        m_queue << unwritten;
        // exchange() returns the old flag, so only the first record since the last drain posts a
        // task. Three records handed over while a write runs are taken by one task into one
        // transaction.
        post = !std::exchange(m_queueTaskPosted, true);
    }
    if (post) {
        m_thread.post([this]() -> StoreThread::Answer {
            QList<Unwritten> records;
            {
                const std::lock_guard<std::mutex> lock(m_queueLock);
                // Swapping under the lock takes every queued record at once and clears the flag,
                // so a record handed over after this posts a new task.
                records.swap(m_queue);
                m_queueTaskPosted = false;
            }
            const QString error = write(records);
            // The answer carries how many records this task took, whether written or failed, for
            // written() to remove.
            return [this, count = int(records.size()), error] { written(count, error); };
        });
    }
    return true;
}

QString DownloadHistory::write(const QList<Unwritten> &records)
{
    // Opened on the first write, on the history's thread, with the write wait rather than the read
    // wait.
    if (!m_writer)
        m_writer = std::make_unique<SqliteFile>(m_path, historySchema(), m_writeWaitMs);
    SqliteFile &file = *m_writer;
    if (!file.readyToWrite())
        return file.error();
    // A single record is one statement and needs no explicit transaction. Two or more share one
    // begin and commit, so they land together or, after a rollback, not at all.
    const bool together = records.size() > 1;
    if (together && !file.begin())
        return file.error();
    QSqlQuery &insert = file.statement(
        QStringLiteral("INSERT INTO downloads (%1, damaged, device, inode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QLatin1String(Columns)));
    for (const Unwritten &record : records) {
        const Entry &e = record.entry;
        if (!file.execute(insert, {e.site, e.fileId, e.pageUrl, e.path, e.size, e.sha256, sqlTime(e.time),
                                   int(e.damaged), identityPart(e.identity, false), identityPart(e.identity, true)})) {
            if (together)
                file.rollback();
            return file.error();
        }
    }
    return !together || file.commit() ? QString() : file.error();
}

void DownloadHistory::written(int count, const QString &error)
{
    // Records go to the queue in the order they enter m_unwritten, so the oldest `count` are the
    // ones just taken. For example, five on their way and a task of three leave the last two.
    m_unwritten.erase(m_unwritten.begin(), m_unwritten.begin() + count);
    // The records after a failure fail too; it is told once.
    if (error.isEmpty() || m_failedTold)
        return;
    m_failedTold = true;
    // The read connection is failed too, so isOpen() and every later call report the error, as
    // failed() promises.
    m_file->fail(error);
    emit failed(m_path, error);
}

QList<DownloadHistory::Entry> DownloadHistory::entries()
{
    QList<Entry> all;
    if (!isOpen())
        return all;
    QList<Entry> kept;
    if (m_file->readyToRead()) {
        QSqlQuery query = m_file->prepare(
            QStringLiteral("SELECT %1 FROM downloads ORDER BY id DESC").arg(QLatin1String(ReadColumns)));
        if (m_file->read(query)) {
            while (query.next())
                kept << entryOf(query);
        }
    }
    // A history busy for now shows only the records on their way.
    if (!isOpen())
        return all;
    // Those are the newest, unless they have just been written.
    QSet<QString> keys;
    // Keys of the rows read. A record committed between its handing over and this read would
    // otherwise appear twice.
    for (const Entry &e : kept)
        keys.insert(keyOf(e));
    // Newest first, like the rows' ORDER BY id DESC. Records not yet written are newer than any
    // row read, so they go in front.
    for (auto it = m_unwritten.crbegin(); it != m_unwritten.crend(); ++it) {
        if (!keys.contains(keyOf(it->entry)))
            all << it->entry;
    }
    return all + kept;
}
