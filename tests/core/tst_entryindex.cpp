/*
 * Exercises the SQLite-backed entry index and its writer by storing listing rows, then checking
 * searches, counts, categories and archive contents read back from the file. initTestCase builds
 * two shared indexes that the data-driven search tests only read, and countStopsPastTheCap builds
 * a third on its first data row. The other tests each open their own file in the test's temporary
 * folder, sometimes damaged, older, read-only or locked, and check how EntryIndex, storePage,
 * storePages and IndexWriter react. A SqliteLock on another connection holds the write lock so
 * that the writer must wait or give up. Helpers build rows, snapshot bytes, run raw SQL through a
 * separate connection and make files read-only.
 */
#include "jobs/listingindexer.h"
#include "jobs/listingjob.h"
#include "recordingpanels.h"
#include "sitepages.h"
#include "sites/codefans/codefanssite.h"
#include "sqlitelock.h"
#include "store/entryindex.h"
#include "store/indexwriter.h"
#include "testserver.h"

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

ResultItem entry(const QString &site, int id, const QString &name, const QString &intro, const QString &updated)
{
    ResultItem row;
    row.site = site;
    row.fileId = QString::number(id);
    row.name = name;
    row.intro = intro;
    row.updated = updated;
    row.category = QStringLiteral("VB源码");
    row.size = QStringLiteral("56KB");
    row.runEnv = QStringLiteral("Win9x/NT/2000/XP");
    row.pageUrl = QStringLiteral("http://cf.test/soft/%1.shtml").arg(id);
    return row;
}

// File ids in the order the index returned them, so comparisons check ranking and not just
// membership.
QStringList ids(const QVector<ResultItem> &rows)
{
    QStringList out;
    for (const ResultItem &row : rows)
        out << row.fileId;
    return out;
}

// Holds the write lock of a database from another connection until released.
// A file no one may write: its permissions, and for root, who passes over
// them, the file system's immutable flag, taken off again at the end.
class ReadOnlyFile
{
public:
    // Owner and group may read; a folder also keeps execute so its entries can still be reached.
    // Permission bits do not stop a process whose effective user id is 0, so for it the immutable
    // flag is set too, and readOnly() then reports whether that ioctl worked. A false readOnly()
    // makes the calling test skip rather than fail.
    explicit ReadOnlyFile(const QString &path)
        : m_path(path)
    {
        const QFileDevice::Permissions read = QFileDevice::ReadOwner | QFileDevice::ReadGroup;
        m_folder = QFileInfo(path).isDir();
        m_readOnly = QFile::setPermissions(path, m_folder ? read | QFileDevice::ExeOwner | QFileDevice::ExeGroup : read);
        if (m_readOnly && ::geteuid() == 0)
            m_readOnly = m_immutable = setImmutable(true);
    }
    // The immutable flag goes first, since an immutable file or folder refuses further changes.
    // The folder gets owner write back so its files can be deleted; read-only files inside need no
    // change, because removing a file depends on its folder's permissions.
    ~ReadOnlyFile()
    {
        if (m_immutable)
            setImmutable(false);
        // The test's folder is removed at its end.
        if (m_folder)
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    bool readOnly() const { return m_readOnly; }

private:
    // Reads the current attribute flags and changes only the immutable bit, keeping the others. It
    // returns false if the open or either ioctl fails; when the read fails, the set is not tried.
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }

    QString m_path;
    // Chooses the permissions given and whether the destructor restores owner write.
    bool m_folder = false;
    bool m_readOnly = false;
    // Set only when this object set the flag, so the destructor clears only what it changed.
    bool m_immutable = false;
};

// The bytes of a file; empty when it cannot be read.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs `statements` on the SQLite file at `path` through a connection of its own.
bool runSql(const QString &path, const QStringList &statements)
{
    // Once a statement fails, the rest are skipped and the result stays false; an empty list only
    // opens and closes the file.
    bool ok = true;
    {
        // A named connection keeps clear of the default one and of any the index opens; the scope
        // ends before removeDatabase so no handle to it remains.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "direct");
        db.setDatabaseName(path);
        ok = db.open();
        for (const QString &statement : statements) {
            QSqlQuery query(db);
            if (ok && !query.exec(statement)) {
                qWarning("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
                ok = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("direct");
    return ok;
}

} // namespace

class EntryIndexTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this once before the other slots, so m_fixture and m_inside are shared by every
    // row of the search tests.
    void initTestCase();
    void search_data();
    void search();
    void searchWithin_data();
    void searchWithin();
    void searchInside_data();
    void searchInside();
    void contentsReadBack();
    void listingTwiceAddsNothing();
    void changedEntryIsUpdated();
    void repeatedEntryStoredOnce_data();
    void repeatedEntryStoredOnce();
    void unusable_data();
    void unusable();
    void readOnlyIndexIsSearchedButNotWritten();
    void readOnlyFolderIsSearchedButNotWritten();
    void countStopsPastTheCap_data();
    void countStopsPastTheCap();
    void damagedIndexIsSetAside_data();
    void damagedIndexIsSetAside();
    void olderIndexIsBroughtUp();
    void lockedLongerThanTheTimeOut();
    void slowIndexDoesNotHoldUpTheListing();
    void twoWritersAtOnce();

private:
    // Every file lives under m_dir and is removed with the test object.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // One folder for the whole run; tests needing a clean file of their own either pick a distinct
    // name or make their own QTemporaryDir.
    QTemporaryDir m_dir;
    // Seven entries over two sites, all stored under one category key, read by search and
    // searchWithin.
    std::unique_ptr<EntryIndex> m_fixture;
    // The fixture's entries, three of them with the contents of their archives.
    std::unique_ptr<EntryIndex> m_inside;
    // One entry more than a search counts.
    std::unique_ptr<EntryIndex> m_many;
};

// Test mode keeps QStandardPaths away from the user's own folders. The dates fix the newest-first
// order: for "串", entry 2 (2013-09-01) comes before entry 1 (2013-08-20), and entry 3, matching
// only in its introduction, comes last. Entry 5 holds quotes and operator-like words, and entry 7
// has spaces inside its name and introduction for the quoted-phrase rows.
void EntryIndexTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_fixture = std::make_unique<EntryIndex>(path("fixture.sqlite"));
    const QVector<ResultItem> rows = {
        entry("Codefans", 1, "串口通信示例", "用VB实现串口调试", "2013-08-20"),
        entry("Codefans", 2, "VB串口调试助手", "支持十六进制收发", "2013-09-01"),
        entry("Newxing", 3, "学生成绩管理系统", "ACCESS数据库，含串口", "2013-07-01"),
        entry("Newxing", 4, "MySQL备份工具", "一键备份100%完成", "2012-1-5"),
        entry("Codefans", 5, "C++\"引号\"演示", "AND、NEAR与*都是普通字", "2013-01-01"),
        entry("Newxing", 6, "俄罗斯方块", "经典游戏", "2013-05-05"),
        entry("Codefans", 7, "远程 控制工具", "支持 远程控制", "2011-01-01"),
    };
    // The boolean is passed true here, in the place where the writer tests pass page == 0.
    QVERIFY(m_fixture->storePage("Codefans%vbCode", "VB源码", rows, true).stored);

    m_inside = std::make_unique<EntryIndex>(path("inside.sqlite"));
    QVERIFY(m_inside->storePage("Codefans%vbCode", "VB源码", rows, true).stored);
    // The archive path is built from site and id, e.g. Codefans2.rar in the test folder; every
    // file gets size 100 and the list is marked checked.
    const auto contents = [this](const QString &site, int id, const QStringList &files) {
        ArchiveContents archive{site, QString::number(id), path(QString("%1%2.rar").arg(site).arg(id)), true, {}, {}};
        for (const QString &file : files)
            archive.files.append({file, 100});
        QVERIFY2(m_inside->storeContents(archive), qPrintable(m_inside->error()));
    };
    // The last file repeats entry 6's name, so one query matches entry 6 by name and entry 2 only
    // inside.
    contents("Codefans", 2, {"VB串口/frmMain.frm", "VB串口/MSCOMM32.OCX", "VB串口/串口.bas", "VB串口/俄罗斯方块.txt"});
    contents("Newxing", 6, {"Tetris/frmMain.frm", "Tetris/readme.txt"});
    // Gives the second site two archives with a readme, so a site filter on "readme" yields two
    // rows.
    contents("Newxing", 4, {"backup/readme.txt"});
}

// Expected order is name matches before introduction matches, and newer before older within each
// group.
void EntryIndexTest::search_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QStringList>("found"); // file ids in order

    // Entries 2 and 1 hold 串 in their names, and entry 3 only in its introduction.
    QTest::newRow("one character, names first, newest first") << "串" << QStringList{"2", "1", "3"};
    QTest::newRow("two characters") << "串口" << QStringList{"2", "1", "3"};
    QTest::newRow("three characters") << "串口通" << QStringList{"1"};
    QTest::newRow("a whole name") << "俄罗斯方块" << QStringList{"6"};
    // Entry 4's name holds these letters in mixed case.
    QTest::newRow("Latin, lower case for upper") << "mysql" << QStringList{"4"};
    // Entry 2 has VB in its name, entry 1 only in its introduction.
    QTest::newRow("Latin, upper case for mixed, short") << "VB" << QStringList{"2", "1"};
    QTest::newRow("two words, both in one name first") << "调试 串口" << QStringList{"2", "1"};
    // Every word must match the same entry: entry 3's introduction holds both.
    QTest::newRow("two words, one long one short") << "数据库 串" << QStringList{"3"};
    QTest::newRow("only in the introduction") << "十六进制" << QStringList{"2"};
    QTest::newRow("white space around and between") << "  串口\t通信 " << QStringList{"1"};
    QTest::newRow("no match") << "蓝牙" << QStringList{};
    // One missing word empties the result, even though 串口 alone finds three.
    QTest::newRow("one word of two missing") << "串口 蓝牙" << QStringList{};
    QTest::newRow("quotes taken literally") << "\"引号\"" << QStringList{"5"};
    // An unmatched quote is taken as a literal character.
    QTest::newRow("a lone quote") << "\"" << QStringList{"5"};
    QTest::newRow("percent sign") << "100%" << QStringList{"4"};
    // The percent sign is literal and not a wildcard: only entry 4 contains it.
    QTest::newRow("lone percent sign") << "%" << QStringList{"4"};
    QTest::newRow("AND is a word") << "and" << QStringList{"5"};
    QTest::newRow("NEAR is a word") << "NEAR" << QStringList{"5"};
    QTest::newRow("star is a character") << "*" << QStringList{"5"};
    // No text contains 串 followed by a star, so nothing matches.
    QTest::newRow("star is no prefix") << "串*" << QStringList{};
    QTest::newRow("plus signs") << "C++" << QStringList{"5"};
    QTest::newRow("nothing but spaces") << "   " << QStringList{};
    QTest::newRow("across a pair's end") << "口通信" << QStringList{"1"};
    QTest::newRow("one character at a text's very end") << "块" << QStringList{"6"};
    QTest::newRow("the last two characters of a text") << "示例" << QStringList{"1"};
    QTest::newRow("Latin inside a Chinese word") << "sql备" << QStringList{"4"};
    QTest::newRow("Latin letters amid a word") << "ysq" << QStringList{"4"};
    QTest::newRow("a quoted word finds what it finds bare") << "\"演示\"" << QStringList{"5"};
    QTest::newRow("a bare word") << "演示" << QStringList{"5"};
    QTest::newRow("star after a word is a character") << "演示*" << QStringList{};
    // Quoted words must appear consecutively with one space between, as in entry 7's name "远程 控制".
    QTest::newRow("quoted words in a row") << "\"远程 控制\"" << QStringList{"7"};
    // The words inside quotes may be ends of longer words: 程 ends 远程 and 控 starts 控制.
    QTest::newRow("quoted words, the ends of words") << "\"程 控\"" << QStringList{"7"};
    QTest::newRow("quoted words out of order") << "\"控制 远程\"" << QStringList{};
    // Entry 7's name has the space after 远程, not after 远程控, so this phrase matches nothing.
    QTest::newRow("quoted words need their space") << "\"远程控 制\"" << QStringList{};
    // Entry 7's introduction "支持 远程控制" holds this run without a space.
    QTest::newRow("quoted words in the introduction") << "\"远程控制\"" << QStringList{"7"};
    QTest::newRow("the same words unquoted, anywhere") << "控制 远程" << QStringList{"7"};
    // A leading minus excludes: entry 2 has 调试 in its name and entry 1 in its introduction,
    // leaving entry 3.
    QTest::newRow("a word left out") << "串口 -调试" << QStringList{"3"};
    // Excludes entry 2 through its introduction, leaving entries 1 and 3 in their usual order.
    QTest::newRow("quoted words left out") << "串口 -\"十六进制\"" << QStringList{"1", "3"};
    // With no word left to include, nothing is returned.
    QTest::newRow("only words left out") << "-调试" << QStringList{};
    QTest::newRow("a lone minus is a character") << "-" << QStringList{};
    // Quotes and minus inside a word stay literal, and the final exclusion removes nothing from
    // entry 5.
    QTest::newRow("a minus inside a word") << "C++\"引号\"演示 -远程" << QStringList{"5"};
    QTest::newRow("a quote inside a word") << "++\"引" << QStringList{"5"};
    QTest::newRow("an empty pair of quotes") << "\"\"" << QStringList{};
}

// The default limit fits every expected match, so total must equal the number of rows returned.
void EntryIndexTest::search()
{
    QFETCH(QString, words);
    QFETCH(QStringList, found);
    IndexQuery query;
    query.words = words;
    const std::optional<IndexMatches> matches = m_fixture->search(query);
    QVERIFY2(matches, qPrintable(m_fixture->error()));
    QCOMPARE(ids(matches->rows), found);
    QCOMPARE(matches->total, found.size());
}

// total counts every match whatever the limit, e.g. limit 1 returns only entry 2 while total stays
// 3.
void EntryIndexTest::searchWithin_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<int>("total");

    // Entry 6 of the second site lacks 串, so only entry 3 remains.
    QTest::newRow("one site") << "Newxing"
                              << "" << 10 << QStringList{"3"} << 1;
    // All seven rows were stored under this key, whichever site they belong to, so all three 串
    // matches stay.
    QTest::newRow("the category") << ""
                                  << "Codefans%vbCode" << 10 << QStringList{"2", "1", "3"} << 3;
    QTest::newRow("another category") << ""
                                      << "Codefans%CSharp" << 10 << QStringList{} << 0;
    QTest::newRow("limit within the names") << ""
                                            << "" << 1 << QStringList{"2"} << 3;
    // A limit of 2 stops after the two name matches, before entry 3's introduction match.
    QTest::newRow("limit past the names") << ""
                                          << "" << 2 << QStringList{"2", "1"} << 3;
}

// An empty site or category key applies no filter, as the rows with "" show.
void EntryIndexTest::searchWithin()
{
    QFETCH(QString, site);
    QFETCH(QString, category);
    QFETCH(int, limit);
    QFETCH(QStringList, found);
    QFETCH(int, total);
    IndexQuery query;
    query.words = "串";
    query.site = site;
    query.categoryKey = category;
    query.limit = limit;
    const std::optional<IndexMatches> matches = m_fixture->search(query);
    QVERIFY(matches);
    QCOMPARE(ids(matches->rows), found);
    QCOMPARE(matches->total, total);
    for (const ResultItem &row : matches->rows)
        QCOMPARE(row.pageUrl, "http://cf.test/soft/" + row.fileId + ".shtml");
}

// A row without "|" was found through its name or introduction.
void EntryIndexTest::searchInside_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("site");
    // File ids in order, with "|" and the file inside for a row found by it.
    QTest::addColumn<QStringList>("found");

    // Entry 2 (2013-09-01) comes before entry 6 (2013-05-05).
    QTest::newRow("a file name, both sites, newest first")
        << "frmMain.frm" << "" << QStringList{"2|VB串口/frmMain.frm", "6|Tetris/frmMain.frm"};
    QTest::newRow("letter case aside") << "mscomm32" << "" << QStringList{"2|VB串口/MSCOMM32.OCX"};
    QTest::newRow("a Chinese file name") << "串口.bas" << "" << QStringList{"2|VB串口/串口.bas"};
    // Entry 2 also has 串口 in its archive paths, but as a name match it carries no file.
    QTest::newRow("name matches stay as they were") << "串口" << "" << QStringList{"2", "1", "3"};
    // Entry 6 ranks first as a name match although entry 2 is newer and matches only inside.
    QTest::newRow("name matches before newer inside ones")
        << "俄罗斯方块" << "" << QStringList{"6", "2|VB串口/俄罗斯方块.txt"};
    // Of entry 2's paths, the first one containing "frm" is reported.
    QTest::newRow("the first matching file") << "frm" << "" << QStringList{"2|VB串口/frmMain.frm", "6|Tetris/frmMain.frm"};
    QTest::newRow("one site") << "readme" << "Newxing" << QStringList{"6|Tetris/readme.txt", "4|backup/readme.txt"};
    QTest::newRow("the other site") << "readme" << "Codefans" << QStringList{};
    QTest::newRow("every word in one path") << "Tetris readme" << "" << QStringList{"6|Tetris/readme.txt"};
    // Every word must fall in a single path: entry 6 has frmMain and readme only in different
    // files.
    QTest::newRow("words in two paths") << "frmMain readme" << "" << QStringList{};
    // Entries 2 and 1 match by name and introduction, and no inside text is reported for them.
    QTest::newRow("short words inside") << "口 VB" << "" << QStringList{"2", "1"};
    // "Tetris" in entry 6's path excludes it, whatever the letter case.
    QTest::newRow("a word left out inside") << "frm -tetris" << "" << QStringList{"2|VB串口/frmMain.frm"};
    // Entry 2 is excluded by 助手 in its name although its path matches "frm".
    QTest::newRow("a word left out of the texts") << "frm -助手" << "" << QStringList{"6|Tetris/frmMain.frm"};
}

// inside runs parallel to rows, with an empty string for a row found by its own texts.
void EntryIndexTest::searchInside()
{
    QFETCH(QString, words);
    QFETCH(QString, site);
    QFETCH(QStringList, found);
    IndexQuery query;
    query.words = words;
    query.site = site;
    const std::optional<IndexMatches> matches = m_inside->search(query);
    QVERIFY2(matches, qPrintable(m_inside->error()));
    QCOMPARE(matches->inside.size(), matches->rows.size());
    QStringList told;
    for (int i = 0; i < matches->rows.size(); ++i)
        told << matches->rows[i].fileId + (matches->inside[i].isEmpty() ? QString() : "|" + matches->inside[i]);
    QCOMPARE(told, found);
    QCOMPARE(matches->total, found.size());
}

// The archive is stored through a symbolic link and read back under the real folder's path, and a
// second store for the same site and id replaces the first list.
void EntryIndexTest::contentsReadBack()
{
    EntryIndex index(path("contents.sqlite"));
    QVERIFY(QDir(m_dir.path()).mkpath("real"));
    QVERIFY(QFile::link(path("real"), path("link")));
    const QString archive = path("link/A.rar");
    QVERIFY(index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 1, "甲", "", "2013-01-01")}, true).stored);
    // The last file carries -1 as its size; nothing below reads that file back.
    QVERIFY(index.storeContents({"Codefans", "1", archive, false, {{"a/old.frm", 10}, {"b.bas", -1}}, {}}));
    // Kept again: the new list replaces the old, in the index's search too.
    QVERIFY(index.storeContents({"Codefans", "1", archive, true, {{"a/new.frm", 20}}, {}}));
    std::optional<QVector<ArchiveContents>> lists = index.contentsOf({"Codefans", "1"});
    QVERIFY(lists);
    QCOMPARE(lists->size(), 1);
    const ArchiveContents &kept = lists->first();
    // The path given through "link" comes back resolved to "real".
    QCOMPARE(kept.archivePath, path("real/A.rar"));
    QVERIFY(kept.checked);
    QCOMPARE(kept.files.size(), 1);
    QCOMPARE(kept.files[0].path, QString("a/new.frm"));
    QCOMPARE(kept.files[0].size, 20);
    // The time stored is recent, within a minute of now in UTC.
    QVERIFY(qAbs(kept.stored.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    // By the archive's path, however its folder is named.
    for (const QString &named : {archive, path("real/A.rar")}) {
        lists = index.contentsAt(named);
        QVERIFY(lists);
        QCOMPARE(lists->size(), 1);
        QCOMPARE(lists->first().fileId, QString("1"));
    }
    // An unknown site and id, or an unknown path, gives an empty list rather than no result.
    QCOMPARE(index.contentsOf({"Newxing", "1"})->size(), 0);
    QCOMPARE(index.contentsAt(path("real/B.rar"))->size(), 0);
    IndexQuery query;
    query.words = "old.frm";
    // The replaced list's file is gone from the search as well.
    QCOMPARE(index.search(query)->total, 0);
    query.words = "new.frm";
    QCOMPARE(index.search(query)->inside, QVector<QString>{"a/new.frm"});
}

// Stores one page twice; the second time the page also repeats its own first row.
void EntryIndexTest::listingTwiceAddsNothing()
{
    EntryIndex index(path("twice.sqlite"));
    const QVector<ResultItem> page = {entry("Codefans", 1, "甲", "", "2013-01-01"),
                                      entry("Newxing", 1, "乙", "", "2013-01-01")};
    const StoredPage first = index.storePage("Codefans%vbCode", "VB源码", page, true);
    QVERIFY(first.stored);
    // Entries are keyed by site and file id, so id 1 on two sites makes two new rows.
    QCOMPARE(first.isNew, QVector<bool>({true, true}));
    QVERIFY(!first.categoryListedBefore);
    const StoredPage again = index.storePage("Codefans%vbCode", "VB源码", page + QVector<ResultItem>{page[0]}, true);
    QVERIFY(again.stored);
    // isNew has one flag per row given, including the repeated row, and none is new the second
    // time.
    QCOMPARE(again.isNew, QVector<bool>({false, false, false}));
    QVERIFY(again.categoryListedBefore);
    // Three rows stored twice still leave two entries.
    QCOMPARE(index.entryCount(), 2);
    IndexQuery query;
    query.words = "甲";
    QCOMPARE(index.search(query)->total, 1);
    // In the write-ahead log's mode, where readers and the writer do not
    // wait on each other.
    QCOMPARE(SqliteJournalMode(path("twice.sqlite")), QString("wal"));
}

// The same site and id stored under another category replace name, introduction, size and date,
// and move the entry there.
void EntryIndexTest::changedEntryIsUpdated()
{
    EntryIndex index(path("changed.sqlite"));
    QVERIFY(index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 7, "旧名字", "旧简介", "2013-01-01")}, true)
                .stored);
    ResultItem changed = entry("Codefans", 7, "新名字", "新简介", "2014-02-02");
    changed.size = "99KB";
    const StoredPage stored = index.storePage("Codefans%CSharp", "C#源码", {changed}, true);
    QVERIFY(stored.stored);
    QCOMPARE(stored.isNew, QVector<bool>({false}));
    QCOMPARE(index.entryCount(), 1);

    IndexQuery query;
    // Neither a single character nor the whole old name or introduction finds anything.
    for (const char *old : {"旧", "旧名字", "旧简介"}) {
        query.words = old;
        QCOMPARE(index.search(query)->total, 0);
    }
    query.words = "新名字";
    const IndexMatches matches = *index.search(query);
    QCOMPARE(matches.rows.size(), 1);
    QCOMPARE(matches.rows[0].size, QString("99KB"));
    QCOMPARE(matches.rows[0].updated, QString("2014-02-02"));
    query.words = "新";
    query.categoryKey = "Codefans%CSharp";
    QCOMPARE(index.search(query)->total, 1);
    const QVector<IndexedCategory> categories = *index.categories();
    // The old category stays listed with no entries left, and the new one holds the moved entry.
    QCOMPARE(categories.size(), 2);
    QCOMPARE(categories[0].key, QString("Codefans%CSharp"));
    QCOMPARE(categories[0].entries, 1);
    QCOMPARE(categories[1].entries, 0);
}

// Entry 7 shows up twice in one batch, the second time with the fields given here.
void EntryIndexTest::repeatedEntryStoredOnce_data()
{
    QTest::addColumn<QString>("name");    // of the entry's second showing
    QTest::addColumn<QString>("intro");
    QTest::addColumn<QString>("updated");
    QTest::addColumn<bool>("known");    // the index held the entry before
    QTest::addColumn<bool>("twoPages"); // shown on two pages stored together

    const QString name = "串口助手";
    const QString intro = "旧的简介";
    const QString updated = "2013-01-01";
    QTest::newRow("same fields") << name << intro << updated << false << false;
    QTest::newRow("other name") << "网络工具" << intro << updated << false << false;
    QTest::newRow("other date") << name << intro << "2014-05-06" << false << false;
    QTest::newRow("other introduction") << name << "新的说明" << updated << false << false;
    QTest::newRow("other name, known entry") << "网络工具" << intro << updated << true << false;
    // The second showing's date is older than the stored one and still wins.
    QTest::newRow("other date, known entry") << name << intro << "2012-05-06" << true << false;
    QTest::newRow("other name, two pages") << "网络工具" << intro << updated << false << true;
    QTest::newRow("other date, two pages, known") << name << intro << "2014-05-06" << true << true;
}

// Whether the repeat is in the same page or on a second page of the same batch, entry 7 is stored
// once with the later showing's fields.
void EntryIndexTest::repeatedEntryStoredOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, intro);
    QFETCH(QString, updated);
    QFETCH(bool, known);
    QFETCH(bool, twoPages);
    QTemporaryDir dir;
    EntryIndex index(dir.filePath("repeated.sqlite"));
    const ResultItem first = entry("Codefans", 7, "串口助手", "旧的简介", "2013-01-01");
    const ResultItem other = entry("Codefans", 8, "甲乙", "", "2013-01-01");
    if (known)
        QVERIFY(index.storePage("Codefans%vbCode", "VB源码", {first}, true).stored);
    const ResultItem second = entry("Codefans", 7, name, intro, updated);
    // One page holding entry 7 first and entry 8 beside it; the repeat goes into it or into a
    // second page.
    QVector<IndexPage> pages{{0, "Codefans%vbCode", "VB源码", true, {first, other}}};
    if (twoPages)
        pages.append({0, "Codefans%vbCode", "VB源码", false, {second}});
    else
        pages[0].rows.append(second);
    // Twice over, so that a second batch meets what the first one left.
    for (int round = 0; round < 2; ++round) {
        const StoredPages stored = index.storePages(pages);
        // storePages returns one result per page given, and the last page must be stored.
        QVERIFY2(stored.pages.size() == pages.size() && stored.pages.last().stored, qPrintable(index.error()));
        int newRows = 0;
        for (const StoredPage &page : stored.pages)
            newRows += int(page.isNew.count(true));
        // The first round adds entries 7 and 8, or only 8 when 7 was stored beforehand; the repeat
        // never counts as new, and the second round adds none.
        QCOMPARE(newRows, round == 0 ? (known ? 1 : 2) : 0);
    }
    QVERIFY2(index.isOpen(), qPrintable(index.error()));
    QCOMPARE(index.entryCount(), 2);

    IndexQuery query;
    query.words = name;
    const IndexMatches matches = *index.search(query);
    QCOMPARE(matches.total, 1);
    QCOMPARE(matches.rows.size(), 1);
    QCOMPARE(matches.rows[0].fileId, QString("7"));
    QCOMPARE(matches.rows[0].updated, updated);
    QCOMPARE(matches.rows[0].intro, intro);
    // Old words are checked only when the new fields no longer hold them.
    for (const QString &gone : {QString("串口助手"), QString("旧的简介")}) {
        if (gone == name || gone == intro)
            continue;
        query.words = gone;
        QCOMPARE(index.search(query)->total, 0);
    }
    query.words = "助";
    // A single character from the old name must be gone unless the name stayed, so no stale search
    // text is left behind.
    QCOMPARE(index.search(query)->total, name == "串口助手" ? 1 : 0);
}

// Each row names a path the index cannot use.
void EntryIndexTest::unusable_data()
{
    QTest::addColumn<QString>("name");       // under the test's folder
    QTest::addColumn<QByteArray>("content"); // written there first, when not empty
    QTest::addColumn<int>("version");        // the schema version set first, when not 0

    QTest::newRow("a folder in its place") << "folder.sqlite/" << QByteArray() << 0;
    QTest::newRow("its folder cannot be made") << "file/index.sqlite" << QByteArray() << 0;
    // A schema version above the program's own.
    QTest::newRow("made by a newer program") << "newer.sqlite" << QByteArray() << EntryIndex::SchemaVersion + 1;
}

// folder.sqlite is made as a folder and "file" as a plain file, so "file/index.sqlite" cannot get
// its parent folder.
void EntryIndexTest::unusable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, version);
    QVERIFY(QDir(m_dir.path()).mkpath("folder.sqlite"));
    QFile file(path("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    if (!content.isEmpty()) {
        QFile damaged(path(name));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
    }
    if (version != 0) {
        {
            // A connection of its own stamps the version before the index opens the file; scope
            // and removal keep the handle released.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(path(name));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QString("PRAGMA user_version = %1").arg(version)));
            db.close();
        }
        QSqlDatabase::removeDatabase("newer");
    }
    // Bytes before opening, to show below that the index left the file unchanged.
    const QByteArray before = [&] {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    EntryIndex index(path(name));
    // Opening fails with a message, and every later call fails as well: nothing stored, no search
    // result, no categories.
    QVERIFY(!index.isOpen());
    QVERIFY(!index.error().isEmpty());
    QVERIFY(!index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 1, "甲", "", "")}, true).stored);
    IndexQuery query;
    query.words = "甲";
    QVERIFY(!index.search(query));
    QVERIFY(!index.categories());
    // The writer tells it with its first page, and stores nothing.
    {
        IndexWriter writer(path(name));
        QSignalSpy failed(&writer, &IndexWriter::failed);
        QSignalSpy stored(&writer, &IndexWriter::pageStored);
        for (int page = 0; page < 2; ++page)
            writer.store({1, "Codefans%vbCode", "VB源码", page == 0, {entry("Codefans", page, "甲", "", "")}});
        QTRY_VERIFY_WITH_TIMEOUT(writer.isIdle(), 10000);
        // The writer reports failure once for the two pages yet still answers each page with an
        // unstored result.
        QCOMPARE(failed.size(), 1);
        QCOMPARE(stored.size(), 2);
        // The second argument of pageStored is the StoredPage.
        QVERIFY(!stored.last().at(1).value<StoredPage>().stored);
    }
    QFile left(path(name));
    // Only paths that can be read as files are compared; the folder and the unmakeable path are
    // skipped.
    if (left.open(QIODevice::ReadOnly))
        QCOMPARE(left.readAll(), before);
}

// The first index is closed at the end of its scope before the file is made read-only.
void EntryIndexTest::readOnlyIndexIsSearchedButNotWritten()
{
    const QString file = path("readonly.sqlite");
    {
        EntryIndex index(file);
        QVERIFY(index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 1, "甲乙丙", "", "")}, true).stored);
    }
    const ReadOnlyFile readOnly(file);
    if (!readOnly.readOnly())
        QSKIP("the file system cannot make the file read-only for this user");
    EntryIndex index(file);
    IndexQuery query;
    // One character, a whole name, and both at once all search the read-only file.
    for (const char *words : {"甲", "甲乙丙", "甲 甲乙丙"}) {
        query.words = words;
        const std::optional<IndexMatches> matches = index.search(query);
        QVERIFY2(matches, qPrintable(index.error()));
        QCOMPARE(matches->total, 1);
    }
    // Storing fails and the index gives its reason.
    QVERIFY(!index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 2, "丙", "", "")}, true).stored);
    QVERIFY(!index.error().isEmpty());
}

// Like the test above, but the folder and every file it holds are made read-only.
void EntryIndexTest::readOnlyFolderIsSearchedButNotWritten()
{
    const QString folder = path("readonly-folder");
    const QString file = folder + "/index.sqlite";
    {
        EntryIndex index(file);
        QVERIFY(index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 1, "甲乙丙", "", "")}, true).stored);
    }
    // The log and its shared memory stay for the next connection, and are
    // read from a medium no one writes as well.
    const QStringList files = QDir(folder).entryList(QDir::Files);
    std::vector<std::unique_ptr<ReadOnlyFile>> readOnly;
    for (const QString &name : files)
        readOnly.push_back(std::make_unique<ReadOnlyFile>(folder + "/" + name));
    readOnly.push_back(std::make_unique<ReadOnlyFile>(folder));
    for (const auto &made : readOnly) {
        if (!made->readOnly())
            QSKIP("the file system cannot make the folder read-only for this user");
    }
    // This connection can neither write nor make the log and shared memory afresh, yet must still
    // read.
    EntryIndex index(file);
    IndexQuery query;
    query.words = "乙丙";
    const std::optional<IndexMatches> matches = index.search(query);
    QVERIFY2(matches, qPrintable(index.error()));
    QCOMPARE(ids(matches->rows), QStringList{"1"});
    QCOMPARE(index.isEmpty(), false);
    QVERIFY(!index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 2, "丙", "", "")}, true).stored);
    QVERIFY(!index.error().isEmpty());
    // No file was created or removed in the folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files), files);
}

// The shared many.sqlite holds CountCap + 1 entries with 甲, CountCap with 乙, and one with 丁.
void EntryIndexTest::countStopsPastTheCap_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("pastCap");
    QTest::addColumn<int>("rows");

    const int cap = IndexMatches::CountCap;
    // One match past the cap: total stops at the cap and pastCap is set, while rows follow the
    // limit.
    QTest::newRow("one past the cap") << "甲" << 2000 << cap << true << 2000;
    // Exactly CountCap matches reach the cap without passing it.
    QTest::newRow("the cap itself") << "乙" << 2000 << cap << false << 2000;
    // The limit, not the cap, bounds the rows: CountCap + 1 come back while total still shows the
    // cap.
    QTest::newRow("a limit past the cap") << "甲" << cap + 1 << cap << true << cap + 1;
    // Excluding the one entry with 丁 leaves CountCap - 1 matches.
    QTest::newRow("one short of the cap") << "乙 -丁" << cap << cap - 1 << false << cap - 1;
}

// m_many is built on the first data row and kept for the others, since the test object lives
// across rows.
void EntryIndexTest::countStopsPastTheCap()
{
    QFETCH(QString, words);
    QFETCH(int, limit);
    QFETCH(int, total);
    QFETCH(bool, pastCap);
    QFETCH(int, rows);
    if (!m_many) {
        m_many = std::make_unique<EntryIndex>(path("many.sqlite"));
        // Every entry holds 甲, all but the first 乙, one of them 丁.
        QVector<ResultItem> many;
        // The loop runs from 0 to CountCap inclusive, giving CountCap + 1 entries.
        for (int i = 0; i <= IndexMatches::CountCap; ++i)
            many << entry("Codefans", i, i == 0 ? "甲" : i == 1 ? "甲乙丁" : "甲乙", "", "2013-01-01");
        QVERIFY(m_many->storePage("Codefans%vbCode", "VB源码", many, true).stored);
    }
    IndexQuery query;
    query.words = words;
    query.limit = limit;
    const std::optional<IndexMatches> matches = m_many->search(query);
    QVERIFY(matches);
    QCOMPARE(matches->total, total);
    QCOMPARE(matches->pastCap, pastCap);
    QCOMPARE(matches->rows.size(), rows);
}

// Each row leaves a file at the index's path that the index must set aside and replace.
void EntryIndexTest::damagedIndexIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");    // written first, when not empty
    QTest::addColumn<QStringList>("statements"); // run on it first

    QTest::newRow("not a database") << TestResponse::generatedBytes(8192) << QStringList{};
    QTest::newRow("a database cut short") << QByteArray("SQLite format 3\0\x10\0\x01\x01", 21) << QStringList{};
    // The version says current, but no table exists.
    QTest::newRow("numbered, without its tables")
        << QByteArray() << QStringList{QString("PRAGMA user_version = %1").arg(EntryIndex::SchemaVersion)};
    // The version says current, but one table is missing from the set the index uses.
    QTest::newRow("a table missing")
        << QByteArray() << QStringList{"CREATE TABLE entries (id INTEGER PRIMARY KEY)", "CREATE TABLE settings (x)",
                                        QString("PRAGMA user_version = %1").arg(EntryIndex::SchemaVersion)};
}

// Each row gets its own folder, so set-aside files of one row do not meet the next.
void EntryIndexTest::damagedIndexIsSetAside()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, statements);
    QTemporaryDir folder;
    const QString file = folder.filePath("index.sqlite");
    if (!content.isEmpty()) {
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
    }
    QVERIFY(runSql(file, statements));
    const QByteArray before = contentOf(file);

    EntryIndex index(file);
    // A damaged file does not stop opening: the index reports the damage, moves the file aside and
    // starts an empty one.
    QVERIFY2(index.isOpen(), qPrintable(index.error()));
    QVERIFY(!index.damage().isEmpty());
    const QString aside = index.setAsidePath();
    // The set-aside name is the file's path plus ".damaged-", eight digits, a dash and six digits.
    QVERIFY(QRegularExpression("^" + QRegularExpression::escape(file) + "\\.damaged-\\d{8}-\\d{6}$").match(aside).hasMatch());
    // Its pages as they were (opening may have set its log mode in the
    // header).
    QCOMPARE(contentOf(aside).mid(100), before.mid(100));
    QCOMPARE(index.isEmpty(), true);
    QVERIFY(index.storePage("Codefans%vbCode", "VB源码", {entry("Codefans", 1, "甲", "", "")}, true).stored);
    // The new one is sound: the next opening leaves it where it is.
    EntryIndex again(file);
    QVERIFY(again.setAsidePath().isEmpty());
    QCOMPARE(again.entryCount(), 1);
}

// Opening brings the file up to the current schema in place rather than setting it aside.
void EntryIndexTest::olderIndexIsBroughtUp()
{
    // An index as the program wrote it at schema 2: its tables, three
    // records, what one archive holds, and their old full-text rows.
    const QString file = path("older.sqlite");
    QVERIFY(runSql(file, {
        "CREATE TABLE entries (id INTEGER PRIMARY KEY, site TEXT NOT NULL, file_id TEXT NOT NULL, "
        "name TEXT NOT NULL, category TEXT NOT NULL, size TEXT NOT NULL, run_env TEXT NOT NULL, "
        "updated TEXT NOT NULL, intro TEXT NOT NULL, page_url TEXT NOT NULL, category_key TEXT NOT NULL, "
        "category_caption TEXT NOT NULL, first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, UNIQUE (site, file_id))",
        "CREATE INDEX entries_category ON entries (category_key)",
        "CREATE TABLE categories (key TEXT PRIMARY KEY, caption TEXT NOT NULL, first_listed TEXT NOT NULL, "
        "last_listed TEXT NOT NULL)",
        "CREATE TABLE settings (name TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE VIRTUAL TABLE trigrams USING fts5(name, intro, content='', tokenize='trigram', columnsize=0)",
        "CREATE VIRTUAL TABLE shortwords USING fts5(name, intro, content='', tokenize='ascii', detail=column, "
        "columnsize=0)",
        "CREATE TABLE archives (id INTEGER PRIMARY KEY, site TEXT NOT NULL, file_id TEXT NOT NULL, "
        "path TEXT NOT NULL, checked INTEGER NOT NULL, stored TEXT NOT NULL, UNIQUE (site, file_id))",
        "CREATE INDEX archives_path ON archives (path)",
        "CREATE TABLE archive_files (id INTEGER PRIMARY KEY, archive INTEGER NOT NULL, path TEXT NOT NULL, "
        "size INTEGER NOT NULL)",
        "CREATE INDEX archive_files_archive ON archive_files (archive)",
        "CREATE VIRTUAL TABLE inside_trigrams USING fts5(path, content='', tokenize='trigram', columnsize=0)",
        "CREATE VIRTUAL TABLE inside_shortwords USING fts5(path, content='', tokenize='ascii', detail=column, "
        "columnsize=0)",
        "INSERT INTO entries VALUES (1, 'Codefans', '1', '串口通信示例', 'VB源码', '56KB', 'Win9x', '2013-08-20', "
        "'用VB实现串口调试', 'http://cf.test/soft/1.shtml', 'Codefans%vbCode', 'VB源码', 't', 't')",
        "INSERT INTO entries VALUES (2, 'Newxing', '2', '俄罗斯方块', 'VB源码', '56KB', 'Win9x', '2013-09-01', "
        "'经典游戏', 'http://cf.test/soft/2.shtml', 'Codefans%vbCode', 'VB源码', 't', 't')",
        "INSERT INTO entries VALUES (3, 'Newxing', '3', 'MySQL备份工具', 'VB源码', '56KB', 'Win9x', '2012-1-5', "
        "'一键备份', 'http://cf.test/soft/3.shtml', 'Codefans%vbCode', 'VB源码', 't', 't')",
        "INSERT INTO trigrams (rowid, name, intro) VALUES (1, '串口通信示例', '用VB实现串口调试')",
        "INSERT INTO shortwords (rowid, name, intro) VALUES (1, '4e32', '7528')",
        "INSERT INTO archives VALUES (1, 'Newxing', '2', '/tmp/2.rar', 1, 't')",
        "INSERT INTO archive_files VALUES (1, 1, 'Tetris/readme.txt', 10)",
        "INSERT INTO inside_trigrams (rowid, path) VALUES (1, 'Tetris/readme.txt')",
        "PRAGMA user_version = 2",
    }));

    EntryIndex index(file);
    QVERIFY2(index.isOpen(), qPrintable(index.error()));
    // An older but sound file is not moved aside.
    QVERIFY(index.setAsidePath().isEmpty());
    IndexQuery query;
    // Entries 2 and 3 have no rows in the old full-text tables, yet "方块" and "备份 mysql" find them,
    // so the upgraded search covers rows the old tables lacked; "readme" finds entry 2 through its
    // archive.
    for (const auto &[words, found] : std::vector<std::pair<QString, QStringList>>{
             {"串", {"1"}}, {"备份 mysql", {"3"}}, {"VB", {"1"}}, {"readme", {"2"}}, {"方块", {"2"}}}) {
        query.words = words;
        const std::optional<IndexMatches> matches = index.search(query);
        QVERIFY2(matches, qPrintable(index.error()));
        QCOMPARE(ids(matches->rows), found);
    }
    // A changed entry takes its full-text row out as the new table holds it.
    QVERIFY(index.storePage("Codefans%vbCode", "VB源码",
                            {entry("Codefans", 1, "串口助手", "用VB实现串口调试", "2013-08-20")}, false)
                .stored);
    query.words = "通信";
    // The old name's text no longer matches after the change, so the entry's old search text went
    // out with it.
    QCOMPARE(index.search(query)->total, 0);
    // db is declared outside the block and emptied before removeDatabase, so no handle to the
    // connection remains.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
    {
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery tables(db);
        // No table whose name ends in trigrams or shortwords is left after the upgrade.
        QVERIFY(tables.exec("SELECT name FROM sqlite_master WHERE name LIKE '%trigrams' OR name LIKE '%shortwords'"));
        QVERIFY(!tables.next());
        QSqlQuery version(db);
        QVERIFY(version.exec("PRAGMA user_version") && version.next());
        QCOMPARE(version.value(0).toInt(), EntryIndex::SchemaVersion);
        db.close();
    }
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("older");
}

// Pages stored while another connection holds the write lock beyond the writer's time-out are
// dropped and reported, without marking the index failed.
void EntryIndexTest::lockedLongerThanTheTimeOut()
{
    const QString file = path("locked.sqlite");
    // The temporary creates the file with its schema first, so the lock has a database to hold.
    EntryIndex(file).isOpen();
    // IMMEDIATE takes the write lock at once and keeps it until the object is destroyed.
    auto lock = std::make_unique<SqliteLock>(file, "IMMEDIATE");
    QVERIFY(lock->held());
    // A short time-out, so each page gives up soon.
    IndexWriter writer(file, 100);
    QSignalSpy failed(&writer, &IndexWriter::failed);
    QSignalSpy notStored(&writer, &IndexWriter::notStored);
    QSignalSpy stored(&writer, &IndexWriter::pageStored);
    for (int page = 0; page < 3; ++page)
        writer.store({1, "Codefans%vbCode", "VB源码", page == 0, {entry("Codefans", page, "甲", "", "")}});
    QTRY_VERIFY_WITH_TIMEOUT(writer.isIdle(), 10000);
    QCOMPARE(stored.size(), 3);
    for (const QList<QVariant> &page : stored)
        QVERIFY(!page.at(1).value<StoredPage>().stored);
    // The three lost pages bring a single notStored, naming the file and a reason.
    QCOMPARE(notStored.size(), 1);
    QCOMPARE(notStored.at(0).at(0).toString(), file);
    QVERIFY(!notStored.at(0).at(1).toString().isEmpty());

    // The lock was no failure of the index: once it is gone, pages are stored.
    lock.reset();
    writer.store({1, "Codefans%vbCode", "VB源码", false, {entry("Codefans", 9, "乙", "", "")}});
    QTRY_VERIFY_WITH_TIMEOUT(writer.isIdle(), 10000);
    QCOMPARE(stored.size(), 4);
    QVERIFY(stored.last().at(1).value<StoredPage>().stored);
    QCOMPARE(failed.size(), 0);
    // Only the page stored after release is in the index; the three earlier pages were not
    // retried.
    QCOMPARE(EntryIndex(file).entryCount(), 1);
}

// A listing job must finish its pages while the index is still locked; the writer catches up after
// release.
void EntryIndexTest::slowIndexDoesNotHoldUpTheListing()
{
    TestServer server;
    // Two list pages whose rows add up to the 30 checked below.
    server.serve("/sort/list_9_1.shtml",
                 TestResponse::page(gbk(codefansListPage(server.base(), sampleEntries("甲", 20, 1, false), 2, 30))));
    server.serve("/sort/list_9_2.shtml",
                 TestResponse::page(
                     gbk(codefansListPage(server.base(), sampleEntries("乙", 10, 21, false), 2, 30, 2))));
    const QString file = path("slow.sqlite");
    EntryIndex(file).isOpen();
    // The write lock is held before the listing starts.
    auto lock = std::make_unique<SqliteLock>(file, "IMMEDIATE");
    QVERIFY(lock->held());

    WebSession web;
    CodefansSite site(server.base());
    ResultModel rows;
    RecordingPanels panels;
    // A long time-out, so the writer waits out the lock instead of dropping pages.
    IndexWriter writer(file, 60000);
    ListingIndexer indexer(writer, "Codefans%vbCode", "VB源码", &rows);
    ListingJob job(web, quickLimits(), site, server.base() + "/sort/list_9_", rows, panels);
    // The indexer hands each page the job lists to the writer.
    indexer.follow(job);
    QSignalSpy finished(&job, &ListingJob::finished);
    job.start();
    QVERIFY(finished.wait(20000));
    // The listing is over while the index still waits for the other writer.
    QCOMPARE(rows.rowCount(), 30);
    // The indexer still has pages in flight that the writer has not stored.
    QVERIFY(!indexer.settled());
    lock.reset();
    QTRY_VERIFY_WITH_TIMEOUT(writer.isIdle(), 20000);
    // Both pages arrive once the lock is gone, with all 30 rows new.
    QCOMPARE(indexer.pages(), 2);
    QCOMPARE(indexer.newRows(), 30);
    QCOMPARE(EntryIndex(file).entryCount(), 30);
}

// Two writers on one file, each sending 40 pages of 20 rows in alternation, with the default
// time-out.
void EntryIndexTest::twoWritersAtOnce()
{
    const QString file = path("shared.sqlite");
    constexpr int Pages = 40;
    IndexWriter first(file);
    IndexWriter second(file);
    QSignalSpy firstFailed(&first, &IndexWriter::failed);
    QSignalSpy secondFailed(&second, &IndexWriter::failed);
    for (int page = 0; page < Pages; ++page) {
        for (IndexWriter *writer : {&first, &second}) {
            const QString site = writer == &first ? "Codefans" : "Newxing";
            QVector<ResultItem> rows;
            for (int i = 0; i < 20; ++i)
                rows << entry(site, page * 20 + i, QString("条目%1").arg(page), "简介", "2013-01-01");
            writer->store({1, site + "%vbCode", "VB源码", page == 0, rows});
        }
    }
    QTRY_VERIFY_WITH_TIMEOUT(first.isIdle(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(second.isIdle(), 60000);
    // Neither writer fails while both contend for the write lock.
    QCOMPARE(firstFailed.size(), 0);
    QCOMPARE(secondFailed.size(), 0);
    // 2 × 40 × 20 = 1600 entries, none lost.
    QCOMPARE(EntryIndex(file).entryCount(), 2 * Pages * 20);
}

// A core application without a GUI gives the event loop that signal spies and QTRY waits need.
QTEST_GUILESS_MAIN(EntryIndexTest)
#include "tst_entryindex.moc"
