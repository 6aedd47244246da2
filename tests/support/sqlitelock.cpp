/*
 * Opens separate Qt SQL connections to a SQLite file, either to keep a transaction open for as
 * long as a SqliteLock lives or to read the file's journal mode once.
 */
#include "sqlitelock.h"

#include <QSqlDatabase>
#include <QSqlQuery>

SqliteLock::SqliteLock(const QString &path, const char *kind, Reach reach)
    : m_connection(QStringLiteral("sqlite-lock-") + path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    m_held = db.open()
        && (reach == Reach::Transaction || QSqlQuery(db).exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE")))
        && QSqlQuery(db).exec(QStringLiteral("BEGIN %1").arg(QLatin1String(kind)));
}

SqliteLock::~SqliteLock()
{
    {
        // Scoped so the handle is gone before removeDatabase, which would otherwise find the
        // connection still in use; ROLLBACK ends what BEGIN started.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

QString SqliteJournalMode(const QString &path)
{
    const QString name = QStringLiteral("journal-mode");
    QString mode;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        // Any failed step leaves `mode` empty.
        if (db.open() && query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next())
            mode = query.value(0).toString();
    }
    QSqlDatabase::removeDatabase(name);
    return mode;
}
