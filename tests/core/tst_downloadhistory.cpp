/*
 * Exercises DownloadHistory, a SQLite-backed record of downloaded files, through record,
 * lastWriteOf, entries, isOpen, error, isIdle and isBusy. Each slot works on its own file in
 * m_dir. Some slots build that file by hand through QSqlDatabase, as damaged, older or newer,
 * before the history opens it. Others hold a lock through SqliteLock, as another program would.
 * Records may be written in the background, so tests wait on isIdle before reading back what was
 * recorded.
 */
#include "store/downloadhistory.h"
#include "sqlitelock.h"
#include "testserver.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

// All slots share one temporary folder, so each uses its own file names within it.
class DownloadHistoryTest : public QObject
{
    Q_OBJECT

private slots:
    void unusable_data();
    void unusable();
    void twoWritersAtOnce();
    void historyOfAnEarlierVersion();
    void burstOfRecords();
    void opensWhileAnotherWrites();
    void readWhileAnotherHoldsTheFile();

private:
    QTemporaryDir m_dir;
};

// Each row leaves a file or path the history must refuse. The rows cover random bytes, a 21-byte
// start of a database, a folder at the path, a path whose parent is a plain file, and a schema
// version one above DownloadHistory::SchemaVersion.
void DownloadHistoryTest::unusable_data()
{
    QTest::addColumn<QString>("path"); // under the test's folder
    QTest::addColumn<QByteArray>("content"); // written there first, when not empty
    QTest::addColumn<int>("version"); // a history of this schema made there first, when not 0

    QTest::newRow("not a database") << "garbage.sqlite" << TestResponse::generatedBytes(8192) << 0;
    QTest::newRow("a database cut short") << "cut.sqlite" << QByteArray("SQLite format 3\0\x10\0\x01\x01", 21) << 0;
    // The trailing slash names the folder unusable() creates; the next row's parent "file" is the
    // empty file it also creates.
    QTest::newRow("a folder in its place") << "folder.sqlite/" << QByteArray() << 0;
    QTest::newRow("its folder cannot be made") << "file/history.sqlite" << QByteArray() << 0;
    QTest::newRow("made by a newer program") << "newer.sqlite" << QByteArray() << DownloadHistory::SchemaVersion + 1;
}

void DownloadHistoryTest::unusable()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, content);
    QFETCH(int, version);
    // Both obstacles are made for every row; only the rows that name them use them.
    QVERIFY(QDir(m_dir.path()).mkpath("folder.sqlite"));
    QFile file(m_dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (!content.isEmpty()) {
        QFile damaged(m_dir.filePath(path));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
    }
    if (version != 0) {
        // Its table as this program knows it, and what the newer one keeps
        // besides.
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(m_dir.filePath(path));
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, "
                               "file_id TEXT NOT NULL, page_url TEXT NOT NULL, path TEXT NOT NULL, "
                               "size INTEGER NOT NULL, sha256 TEXT NOT NULL, time TEXT NOT NULL, device INTEGER, "
                               "inode INTEGER, mirror TEXT)"));
            // user_version is the SQLite header field that marks the schema; SchemaVersion + 1
            // makes the file newer than the program, which the error must say.
            QVERIFY(query.exec(QString("PRAGMA user_version = %1").arg(version)));
            db.close();
        }
        QSqlDatabase::removeDatabase("newer");
    }
    // Read before opening, to prove the history leaves the file untouched; it comes back empty
    // when there is no file or the path is a folder.
    const QByteArray before = [&] {
        QFile f(m_dir.filePath(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // A real 7-byte file, so record has an existing file to point at and only the history's state
    // decides the result.
    QFile archive(m_dir.filePath("a.rar"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.write("archive");
    archive.close();

    DownloadHistory history(m_dir.filePath(path));
    QVERIFY(!history.isOpen());
    QVERIFY(!history.error().isEmpty());
    // Every call fails quietly: record returns false and the lookups come back empty.
    QVERIFY(!history.record("Codefans", "1", "http://cf.test/soft/1.shtml", archive.fileName(), 7, QString(64, '0')));
    QVERIFY(!history.lastWriteOf(archive.fileName()));
    QVERIFY(history.entries().isEmpty());
    if (version != 0)
        QVERIFY2(history.error().contains("newer"), qPrintable(history.error()));
    // Left as it was, byte for byte.
    if (!before.isEmpty()) {
        QFile left(m_dir.filePath(path));
        QVERIFY(left.open(QIODevice::ReadOnly));
        QCOMPARE(left.readAll(), before);
    }
    // Only rows that wrote nothing have nothing to read beforehand; every other row created a
    // file.
    QCOMPARE(before.isEmpty(), content.isEmpty() && version == 0);
}

// Two threads, each with its own DownloadHistory on the same file, write 50 records each at the
// same time; no record may be lost to the other writer's lock.
void DownloadHistoryTest::twoWritersAtOnce()
{
    const QString path = m_dir.filePath("shared.sqlite");
    constexpr int Records = 50;
    // Both writers open their own connection, then start writing together.
    QSemaphore ready;
    QSemaphore go;
    const auto writer = [&](const QString &site, int &recorded, QString &error) {
        QFile archive(m_dir.filePath(site + ".rar"));
        if (archive.open(QIODevice::WriteOnly))
            archive.write(site.toUtf8());
        archive.close();
        DownloadHistory history(path);
        ready.release();
        go.acquire();
        for (int i = 0; i < Records; ++i)
            recorded += history.record(site, QString::number(i), QString(), archive.fileName(), site.size(), QString(64, '0')) ? 1 : 0;
        error = history.error();
    };
    int codefans = 0;
    int newxing = 0;
    QString codefansError;
    QString newxingError;
    std::thread first(writer, QString("Codefans"), std::ref(codefans), std::ref(codefansError));
    std::thread second(writer, QString("Newxing"), std::ref(newxing), std::ref(newxingError));
    ready.acquire(2);
    go.release(2);
    first.join();
    second.join();

    QVERIFY2(codefans == Records, qPrintable(codefansError));
    QVERIFY2(newxing == Records, qPrintable(newxingError));
    DownloadHistory history(path);
    QCOMPARE(history.entries().size(), 2 * Records);
    // The latest record for Newxing.rar must be the last one its thread wrote, file id 49.
    QCOMPARE(history.lastWriteOf(m_dir.filePath("Newxing.rar"))->fileId, QString::number(Records - 1));
}

void DownloadHistoryTest::historyOfAnEarlierVersion()
{
    // Written before the files' device and inode were kept.
    const QString path = m_dir.filePath("old.sqlite");
    const QString archive = m_dir.filePath("old.rar");
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The same table without device, inode and mirror, with user_version left at SQLite's
        // default of 0.
        QVERIFY(query.exec("CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, "
                           "file_id TEXT NOT NULL, page_url TEXT NOT NULL, path TEXT NOT NULL, size INTEGER NOT NULL, "
                           "sha256 TEXT NOT NULL, time TEXT NOT NULL)"));
        // The canonical path is stored, so that the lookup by `archive` below can find the row.
        QVERIFY(query.exec(QString("INSERT INTO downloads (site, file_id, page_url, path, size, sha256, time) VALUES "
                                   "('Newxing', '9', '', '%1', 0, '', '2020-01-01T00:00:00.000Z')")
                               .arg(QFileInfo(archive).canonicalFilePath())));
        db.close();
    }
    QSqlDatabase::removeDatabase("old");

    // Opening must accept the old table, and its record must still be found.
    DownloadHistory history(path);
    QVERIFY2(history.isOpen(), qPrintable(history.error()));
    QCOMPARE(history.lastWriteOf(archive)->fileId, QString("9"));
    // An old record is no damaged one, and knows no inode.
    const std::optional<DownloadHistory::Entry> old = history.lastWriteOf(archive);
    QVERIFY(!old->damaged && !old->identity && DownloadHistory::vouchesFor(*old));
    QVERIFY(history.record("Codefans", "1", QString(), archive, 0, QString(64, '0')));
    QCOMPARE(history.lastWriteOf(archive)->fileId, QString("1"));

    // Records vouch for their files while not damaged and of the size recorded.
    QVERIFY(history.record("Codefans", "2", QString(), archive, 0, QString(64, '0'), true));
    QTRY_VERIFY(history.isIdle());
    std::optional<DownloadHistory::Entry> last = history.lastWriteOf(archive);
    QCOMPARE(last->fileId, QString("2"));
    QVERIFY(last->damaged && last->identity && !DownloadHistory::vouchesFor(*last));
    // A recorded size of 10 against a 0-byte file is not damaged, but it is not vouched for until
    // the file is 10 bytes long.
    QVERIFY(history.record("Codefans", "3", QString(), archive, 10, QString(64, '0')));
    QTRY_VERIFY(history.isIdle());
    last = history.lastWriteOf(archive);
    QVERIFY(!last->damaged && !DownloadHistory::vouchesFor(*last));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(10, 'x'));
    file.close();
    QVERIFY(DownloadHistory::vouchesFor(*last));
    // The file went over to the write-ahead log on the way: a record costs
    // one sync of the log rather than four of a rollback journal.
    QCOMPARE(SqliteJournalMode(path), QString("wal"));
}

void DownloadHistoryTest::burstOfRecords()
{
    // Records handed over faster than they are written share commits; each
    // is written once, in the order handed over.
    const QString path = m_dir.filePath("burst.sqlite");
    DownloadHistory history(path);
    QVERIFY2(history.isOpen(), qPrintable(history.error()));
    // 200 records are handed over with no wait between them.
    for (int id = 1; id <= 200; ++id) {
        QVERIFY(history.record("Newxing", QString::number(id), QString(), m_dir.filePath(QString("%1.rar").arg(id)),
                               0, QString(64, '0')));
    }
    QTRY_VERIFY(history.isIdle());
    // A second instance on the same path reads what the first one committed.
    const QList<DownloadHistory::Entry> all = DownloadHistory(path).entries();
    QCOMPARE(all.size(), 200);
    // entries lists the newest first: file id 200 first and 1 last.
    QCOMPARE(all.first().fileId, QString("200"));
    QCOMPARE(all.last().fileId, QString("1"));
}

void DownloadHistoryTest::opensWhileAnotherWrites()
{
    const QString path = m_dir.filePath("busy.sqlite");
    QFile archive(m_dir.filePath("busy.rar"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.close();
    QVERIFY(DownloadHistory(path).record("Codefans", "1", QString(), archive.fileName(), 0, QString(64, '0')));
    // Another program holds the write lock for longer than the history
    // would wait for it.
    const SqliteLock lock(path, "IMMEDIATE");
    QVERIFY(lock.held());

    // The two 200s are waits in milliseconds, shorter than the lock is held, so opening and
    // reading must not need the write lock.
    DownloadHistory history(path, 200, 200);
    QVERIFY2(history.isOpen(), qPrintable(history.error()));
    QCOMPARE(history.lastWriteOf(archive.fileName())->fileId, QString("1"));
}

void DownloadHistoryTest::readWhileAnotherHoldsTheFile()
{
    const QString path = m_dir.filePath("held.sqlite");
    QFile archive(m_dir.filePath("held.rar"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    archive.close();
    QVERIFY(DownloadHistory(path).record("Codefans", "1", QString(), archive.fileName(), 0, QString(64, '0')));
    // Another program keeps every reader out, the history's log
    // notwithstanding, until the test lets go.
    auto lock = std::make_unique<SqliteLock>(path, "EXCLUSIVE", SqliteLock::Reach::WholeFile);
    QVERIFY(lock->held());

    // Read as the window reads it: back within the window's wait (give or
    // take the machine's scheduling), as if there were no record, and the
    // history still usable.
    DownloadHistory history(path, BusyRule::WorkerWaitMs, BusyRule::WindowWaitMs);
    // Both reads are tried while the lock is held: lastWriteOf first, then entries.
    for (const bool entries : {false, true}) {
        QElapsedTimer took;
        took.start();
        QVERIFY(entries ? history.entries().isEmpty() : !history.lastWriteOf(archive.fileName()));
        // Allows 250 ms of slack over WindowWaitMs.
        QVERIFY2(took.elapsed() < BusyRule::WindowWaitMs + 250, qPrintable(QString::number(took.elapsed())));
        // isBusy tells that the empty answer came from the lock, not from an empty history.
        QVERIFY(history.isBusy());
        QVERIFY2(history.isOpen(), qPrintable(history.error()));
    }

    // Once the lock is released, the next read sees the record and isBusy clears.
    lock.reset();
    QCOMPARE(history.lastWriteOf(archive.fileName())->fileId, QString("1"));
    QVERIFY(!history.isBusy());
}

QTEST_GUILESS_MAIN(DownloadHistoryTest)
#include "tst_downloadhistory.moc"
