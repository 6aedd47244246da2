#include "store/sqlitefile.h"
#include "store/sqliteconnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QThread>
#include <QUrl>

#include <sqlite3.h>

namespace {

// SQLITE_BUSY; the extended codes (a busy snapshot, recovery) keep it in
// their low byte.
constexpr int SqliteBusy = 5;
constexpr int SqliteReadOnly = 8;
constexpr int SqliteCorrupt = 11;
constexpr int SqliteCantOpen = 14;
constexpr int SqliteNotADatabase = 26;

int primaryCode(const QSqlError &error)
{
    return error.nativeErrorCode().toInt() & 0xff;
}

bool isLocked(const QSqlError &error)
{
    return primaryCode(error) == SqliteBusy;
}

} // namespace

SqliteFile::SqliteFile(const QString &path, const SqliteSchema &schema, int waitMs, const std::atomic_bool *stop)
    : m_path(path)
    , m_schema(schema)
    , m_waitMs(waitMs)
    , m_stop(stop)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        fail(QStringLiteral("cannot make its folder"));
        return;
    }
    QSqlDatabase db = addSqliteConnection(schema.kind);
    m_connection = db.connectionName();
    if (!db.isValid()) {
        fail(QStringLiteral("no SQLite driver"));
        return;
    }
    db.setDatabaseName(path);
    // SQLite's own wait is off: run() waits in steps, so that the wait has
    // one bound and a stop request ends it at once.
    const QString noWait = QStringLiteral("QSQLITE_BUSY_TIMEOUT=0");
    if (!open(noWait))
        return;
    // SQLite opens any file lazily; a damaged one shows at the first read.
    Ran ran = settle();
    if (ran == Ran::Failed && schema.readOnlyFallback && QFileInfo(path).isFile() && QFileInfo(path).isReadable()
        && (m_errorCode == SqliteCantOpen || m_errorCode == SqliteReadOnly)) {
        // A file in a folder this user cannot write: read-only, and where
        // not even the log's shared memory can be made beside it (a
        // read-only medium), as a file no one changes.
        m_readOnly = true;
        for (const QString &name :
             {path, QStringLiteral("file:%1?immutable=1").arg(QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()
                                                                                    .mid(int(qstrlen("file:")))))}) {
            m_error.clear();
            m_errorCode = 0;
            database().close();
            db.setDatabaseName(name);
            if (!open(noWait + QStringLiteral(";QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI")))
                return;
            ran = settle();
            if (ran != Ran::Failed || m_errorCode != SqliteCantOpen)
                break;
        }
    }
    m_state = ran == Ran::Done ? State::Ready : State::Unsettled;
    m_busyOnOpen = ran == Ran::Busy;
}

bool SqliteFile::open(const QString &options)
{
    QSqlDatabase db = database();
    db.setConnectOptions(options);
    if (!db.open()) {
        m_errorCode = primaryCode(db.lastError());
        return fail(db.lastError().text());
    }
    for (const QString &pragma : m_schema.connectionPragmas)
        QSqlQuery(db).exec(pragma);
    return true;
}

SqliteFile::~SqliteFile()
{
    // The statements go before their connection.
    m_statements.clear();
    {
        QSqlDatabase db = database();
        if (db.isOpen())
            db.close();
    }
    if (!m_connection.isEmpty())
        QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase SqliteFile::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlQuery &SqliteFile::statement(const QString &text)
{
    std::unique_ptr<QSqlQuery> &query = m_statements[text];
    if (!query) {
        query = std::make_unique<QSqlQuery>(database());
        query->prepare(text);
    }
    return *query;
}

QSqlQuery SqliteFile::prepare(const QString &text) const
{
    QSqlQuery query(database());
    query.setForwardOnly(true);
    query.prepare(text);
    return query;
}

sqlite3 *SqliteFile::handle() const
{
    const QVariant handle = database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

bool SqliteFile::readyToRead()
{
    return ready(false);
}

bool SqliteFile::readyToWrite()
{
    return ready(true);
}

bool SqliteFile::ready(bool writing)
{
    if (!isOpen() || m_state == State::Ready) {
        m_busyError.clear();
        return isOpen();
    }
    // Opening met the lock just now, waiting as long as this call would.
    const Ran ran = m_busyOnOpen ? Ran::Busy : settle();
    m_busyOnOpen = false;
    if (ran == Ran::Done)
        m_state = State::Ready;
    else if (ran == Ran::Busy && writing)
        fail(m_busyError);
    return ran == Ran::Done;
}

SqliteFile::Ran SqliteFile::settle()
{
    if (m_schema.checkOnOpen) {
        QSqlQuery check = prepare(QStringLiteral("PRAGMA quick_check"));
        if (const Ran ran = outcome(run(check), check); ran != Ran::Done)
            return ran;
        // "ok", or what is wrong.
        if (!check.next() || check.value(0).toString() != QLatin1String("ok")) {
            fail(check.value(0).toString());
            return Ran::Failed;
        }
    }
    const int target = int(m_schema.steps.size());
    const auto newer = [this, target](int found) {
        fail(QStringLiteral("made by a newer Tarnwick (schema %1, this one knows %2)").arg(found).arg(target));
        return Ran::Failed;
    };
    int current = 0;
    if (const Ran ran = version(current); ran != Ran::Done)
        return ran;
    if (current > target || current < 0)
        return newer(current);
    useWriteAheadLog();
    if (current == target)
        return readSchema();

    // Another program may be setting the file up at the same moment: the
    // write lock is taken first, and the version read again under it.
    QSqlQuery begin = prepare(QStringLiteral("BEGIN IMMEDIATE"));
    if (const Ran ran = outcome(run(begin), begin); ran != Ran::Done)
        return ran;
    const auto undo = [this](Ran ran) {
        rollback();
        return ran;
    };
    if (const Ran ran = version(current); ran != Ran::Done)
        return undo(ran);
    if (current > target || current < 0)
        return undo(newer(current));
    for (int v = current; v < target; ++v) {
        for (const QString &text : m_schema.steps.at(v)) {
            QSqlQuery step = prepare(text);
            if (const Ran ran = outcome(run(step), step); ran != Ran::Done)
                return undo(ran);
        }
        if (m_schema.stepWork && !m_schema.stepWork(v, *this))
            return undo(Ran::Failed);
    }
    QSqlQuery numbered = prepare(QStringLiteral("PRAGMA user_version = %1").arg(target));
    QSqlQuery commit = prepare(QStringLiteral("COMMIT"));
    for (QSqlQuery *statement : {&numbered, &commit}) {
        if (const Ran ran = outcome(run(*statement), *statement); ran != Ran::Done)
            return undo(ran);
    }
    return readSchema();
}

SqliteFile::Ran SqliteFile::readSchema()
{
    // Another program may have made the tables since this connection first
    // read the file, and a statement prepared while that program holds the
    // lock cannot tell that its tables are new: reading the schema here
    // makes them known.
    QSqlQuery schema = prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    if (const Ran ran = outcome(run(schema), schema); ran != Ran::Done)
        return ran;
    QStringList found;
    while (schema.next())
        found << schema.value(0).toString();
    for (const QString &table : tables()) {
        if (!found.contains(table)) {
            fail(QStringLiteral("damaged: its table %1 is missing").arg(table));
            m_damaged = true;
            return Ran::Failed;
        }
    }
    return Ran::Done;
}

QStringList SqliteFile::tables() const
{
    static const QRegularExpression made(QStringLiteral("^CREATE (?:VIRTUAL )?TABLE (\\w+)"));
    static const QRegularExpression dropped(QStringLiteral("^DROP TABLE (\\w+)"));
    QStringList tables;
    for (const QStringList &step : m_schema.steps) {
        for (const QString &statement : step) {
            if (const QRegularExpressionMatch m = made.match(statement); m.hasMatch())
                tables << m.captured(1);
            else if (const QRegularExpressionMatch d = dropped.match(statement); d.hasMatch())
                tables.removeAll(d.captured(1));
        }
    }
    return tables;
}

SqliteFile::Ran SqliteFile::version(int &version)
{
    QSqlQuery query = prepare(QStringLiteral("PRAGMA user_version"));
    if (const Ran ran = outcome(run(query), query); ran != Ran::Done)
        return ran;
    if (!query.next()) {
        fail(QStringLiteral("no schema version"));
        return Ran::Failed;
    }
    version = query.value(0).toInt();
    if (version != 0 || m_schema.unnumberedVersion.isEmpty())
        return Ran::Done;
    QSqlQuery tables = prepare(m_schema.unnumberedVersion);
    if (const Ran ran = outcome(run(tables), tables); ran != Ran::Done)
        return ran;
    version = tables.next() ? tables.value(0).toInt() : 0;
    return Ran::Done;
}

SqliteFile::Ran SqliteFile::outcome(Ran ran, const QSqlQuery &query)
{
    if (ran == Ran::Failed) {
        if (isOpen()) {
            m_errorCode = primaryCode(query.lastError());
            m_damaged = m_errorCode == SqliteCorrupt || m_errorCode == SqliteNotADatabase;
        }
        fail(query.lastError().text());
    }
    return ran;
}

void SqliteFile::useWriteAheadLog()
{
    // The mode stays with the file, so this asks only once per file; it
    // cannot change while another program has the file open in the other
    // mode, nor in a file no one may write, which costs only the wait.
    // The asking statement is finished first: SQLite changes no mode while
    // a statement of the connection is still running.
    QSqlQuery mode = prepare(QStringLiteral("PRAGMA journal_mode"));
    const bool other = mode.exec() && mode.next()
        && mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0;
    mode.finish();
    if (other)
        QSqlQuery(database()).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // The log stays when the connection closes, to be carried on by the next
    // one: a checkpoint at every close, and a new log's synced header at the
    // next program's first write, cost more than the whole write of a page.
    // The log still goes into the file as it grows (SQLite's automatic
    // checkpoint), and a program that opens the file reads the log first.
    if (sqlite3 *db = handle())
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

SqliteFile::Ran SqliteFile::run(QSqlQuery &query, const QVariantList &values)
{
    QElapsedTimer waited;
    waited.start();
    // Preparing reads the schema, which another program's lock holds up
    // as well: a statement whose preparing failed is prepared again here.
    bool prepared = !query.lastError().isValid();
    for (;;) {
        if (!prepared)
            prepared = query.prepare(query.lastQuery());
        if (prepared) {
            for (const QVariant &value : values)
                query.addBindValue(value);
            if (query.exec()) {
                m_busyError.clear();
                return Ran::Done;
            }
        }
        if (!isLocked(query.lastError())) {
            m_busyError.clear();
            return Ran::Failed;
        }
        if (stopRequested() || waited.elapsed() >= m_waitMs) {
            m_busyError = query.lastError().text();
            return Ran::Busy;
        }
        QThread::msleep(2);
    }
}

bool SqliteFile::read(QSqlQuery &query, const QVariantList &values)
{
    return outcome(run(query, values), query) == Ran::Done;
}

bool SqliteFile::execute(QSqlQuery &query, const QVariantList &values)
{
    return run(query, values) == Ran::Done || fail(query.lastError().text());
}

bool SqliteFile::execute(const QString &statement)
{
    QSqlQuery query = prepare(statement);
    return execute(query);
}

bool SqliteFile::begin()
{
    return execute(QStringLiteral("BEGIN IMMEDIATE"));
}

bool SqliteFile::commit()
{
    if (execute(QStringLiteral("COMMIT")))
        return true;
    rollback();
    return false;
}

void SqliteFile::rollback()
{
    QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
}

bool SqliteFile::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error.isEmpty() ? QStringLiteral("unknown failure") : error;
    return false;
}
