#include "store/downloadhistory.h"
#include "store/sqliteconnection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sys/stat.h>

namespace {

// The file's path with its folder's links resolved, however the folder was
// spelled; the absolute path when the folder is not there.
QString canonical(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : QDir(folder).filePath(file.fileName());
}

// The device and inode of the file itself; none when it is not there.
std::optional<std::pair<qint64, qint64>> fileIdentity(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return std::make_pair(qint64(info.st_dev), qint64(info.st_ino));
}

DownloadHistory::Entry entryOf(const QSqlQuery &query)
{
    DownloadHistory::Entry e;
    e.site = query.value(0).toString();
    e.fileId = query.value(1).toString();
    e.pageUrl = query.value(2).toString();
    e.path = query.value(3).toString();
    e.size = query.value(4).toLongLong();
    e.sha256 = query.value(5).toString();
    e.time = QDateTime::fromString(query.value(6).toString(), Qt::ISODateWithMs);
    return e;
}

const char *const Columns = "site, file_id, page_url, path, size, sha256, time";

} // namespace

QString DownloadHistory::standardPath()
{
    return TarnwickDataFile(QStringLiteral("history.sqlite"));
}

DownloadHistory::DownloadHistory(const QString &path, int busyTimeoutMs)
    : m_path(path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        fail(QStringLiteral("cannot make its folder"));
        return;
    }
    QSqlDatabase db = addSqliteConnection(QStringLiteral("history"));
    m_connection = db.connectionName();
    if (!db.isValid()) {
        fail(QStringLiteral("no SQLite driver"));
        return;
    }
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs));
    if (!db.open()) {
        fail(db.lastError().text());
        return;
    }
    // SQLite opens any file lazily; a damaged one shows at the first read.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()
        || query.value(0).toString() != QLatin1String("ok")) {
        fail(query.lastError().isValid() ? query.lastError().text() : query.value(0).toString());
        return;
    }
    // A history set up already is only read here: opening it takes no write
    // lock, so it waits for no other writer.
    const std::optional<bool> setUp = isSetUp(query);
    if (!setUp || *setUp)
        return;
    // Another program (or another history in this one) may be setting the
    // file up at the same moment: the write lock is taken first, so the
    // table and its columns are looked at and made by one of them at a time.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        fail(query.lastError().text());
        return;
    }
    if (!prepareTable(query)) {
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return;
    }
    if (!query.exec(QStringLiteral("COMMIT"))) {
        fail(query.lastError().text());
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    }
}

std::optional<bool> DownloadHistory::isSetUp(QSqlQuery &query)
{
    // No row for a table that is not there.
    if (!query.exec(QStringLiteral("PRAGMA table_info(downloads)"))) {
        fail(query.lastError().text());
        return std::nullopt;
    }
    bool hasIdentity = false;
    while (query.next())
        hasIdentity = hasIdentity || query.value(1).toString() == QLatin1String("inode");
    return hasIdentity;
}

bool DownloadHistory::prepareTable(QSqlQuery &query)
{
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS downloads ("
                                   "id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, "
                                   "file_id TEXT NOT NULL, page_url TEXT NOT NULL, path TEXT NOT NULL, "
                                   "size INTEGER NOT NULL, sha256 TEXT NOT NULL, time TEXT NOT NULL)"))
        || !query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS downloads_path ON downloads (path)"))) {
        return fail(query.lastError().text());
    }
    // The file's device and inode, where the platform has them; histories
    // written before they were kept gain the columns, empty for old rows.
    const std::optional<bool> hasIdentity = isSetUp(query);
    if (!hasIdentity)
        return false;
    if (!*hasIdentity
        && (!query.exec(QStringLiteral("ALTER TABLE downloads ADD COLUMN device INTEGER"))
            || !query.exec(QStringLiteral("ALTER TABLE downloads ADD COLUMN inode INTEGER")))) {
        return fail(query.lastError().text());
    }
    return true;
}

DownloadHistory::~DownloadHistory()
{
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool DownloadHistory::fail(const QString &error)
{
    m_error = error.isEmpty() ? QStringLiteral("unknown failure") : error;
    return false;
}

std::optional<DownloadHistory::Entry> DownloadHistory::lastWriteOf(const QString &path)
{
    if (!isOpen())
        return std::nullopt;
    // The real file: its path through the folder's links, and the same
    // device and inode as when it was written (a file put in its place
    // since is not that download).
    const auto identity = fileIdentity(path);
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("SELECT %1 FROM downloads WHERE path = ? AND (inode IS NULL OR (device = ? AND "
                                 "inode = ?)) ORDER BY id DESC LIMIT 1")
                      .arg(QLatin1String(Columns)));
    query.addBindValue(canonical(path));
    query.addBindValue(identity ? QVariant(identity->first) : QVariant());
    query.addBindValue(identity ? QVariant(identity->second) : QVariant());
    if (!query.exec()) {
        fail(query.lastError().text());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return entryOf(query);
}

bool DownloadHistory::record(const QString &site, const QString &fileId, const QString &pageUrl, const QString &path,
                             qint64 size, const QString &sha256)
{
    if (!isOpen())
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    const auto identity = fileIdentity(path);
    query.prepare(QStringLiteral("INSERT INTO downloads (%1, device, inode) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                      .arg(QLatin1String(Columns)));
    query.addBindValue(sqlText(site));
    query.addBindValue(sqlText(fileId));
    query.addBindValue(sqlText(pageUrl));
    query.addBindValue(canonical(path));
    query.addBindValue(size);
    query.addBindValue(sqlText(sha256));
    query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    query.addBindValue(identity ? QVariant(identity->first) : QVariant());
    query.addBindValue(identity ? QVariant(identity->second) : QVariant());
    return query.exec() || fail(query.lastError().text());
}

QList<DownloadHistory::Entry> DownloadHistory::entries()
{
    QList<Entry> all;
    if (!isOpen())
        return all;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (!query.exec(QStringLiteral("SELECT %1 FROM downloads ORDER BY id DESC").arg(QLatin1String(Columns)))) {
        fail(query.lastError().text());
        return all;
    }
    while (query.next())
        all << entryOf(query);
    return all;
}
