// tarnwick-cli's crawl, search and index commands, against categories
// served from loopback, each test with an index of its own (the searches
// share one crawl).
#include "jsonlines.h"
#include "sitepages.h"
#include "sqlitelock.h"
#include "testserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>
#include <memory>

namespace {

// One category as the crawler sees it. key is the CLI argument, page N is served at listPath + N +
// ".shtml", and entries are split 20 per page starting at sample id firstId.
struct Category
{
    const char *key;
    const char *listPath;
    const char *prefix; // of the entries' names
    int entries;
    int firstId;
};

// Two pages each, but for Flash.
const Category Categories[] = {
    {"Codefans%vbCode", "/sort/list_9_", "VB串口", 30, 1000},
    {"Codefans%CSharp", "/sort/list_13_", "C#网络", 35, 2000},
    {"Codefans%FlashCode", "/sort/list_14_", "Flash动画", 12, 3000},
};

} // namespace

class CliIndexTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void crawlStoppedAndRunAgain();
    void failingCategoryAmongGood();
    void crawlStopsWhenTheIndexCannotBeUsed();
    void crawlWaitsForALateIndex();
    void listingWhileAnotherProcessCrawls();
    void listingKeptOutOfTheIndex();
    void closedOutputKeepsTheListing();
    void search_data();
    void search();
    void searchAnEmptyIndex();

private:
    // code stays -1 when the process timed out or did not exit normally, so checks against it fail
    // instead of hanging.
    struct Result
    {
        int code = -1;
        QList<QVariantMap> lines;
        QString err;
    };
    // Serves the categories, CSharp's second page held at `gate` when given.
    void serve(const std::shared_ptr<TestGate> &gate = nullptr);
    QProcessEnvironment environment() const;
    Result runCli(const QStringList &args);
    static Result ended(QProcess &process);
    // The entries per category key, as the output of `index` tells them.
    static QMap<QString, int> countsOf(const Result &index);
    // Starts a crawl of VB and CSharp that waits at CSharp's second page
    // until `gate` opens.
    void startHeldCrawl(QProcess &crawl, const std::shared_ptr<TestGate> &gate);

    // One server serves for the whole run. Tests that gate a page call serve() again afterwards,
    // so later tests get ungated pages.
    TestServer m_server;
    std::unique_ptr<QTemporaryDir> m_dataHome;
    // The data folder the programs use: the test's own, or the searches'.
    QString m_dataPath;
    // An index of the three categories, crawled once for the searches.
    std::unique_ptr<QTemporaryDir> m_crawledHome;
};

void CliIndexTest::initTestCase()
{
    serve();
}

void CliIndexTest::init()
{
    // Each test starts with an empty data folder, so no index carries over. search() points
    // m_dataPath elsewhere afterwards.
    m_dataHome = std::make_unique<QTemporaryDir>();
    m_dataPath = m_dataHome->path();
}

void CliIndexTest::serve(const std::shared_ptr<TestGate> &gate)
{
    for (const Category &c : Categories) {
        const QVector<SampleEntry> entries = sampleEntries(c.prefix, c.entries, c.firstId, false);
        // Rounds up to whole pages of 20: 30 gives 2, 35 gives 2, 12 gives 1.
        const int pages = (c.entries + 19) / 20;
        for (int page = 1; page <= pages; ++page) {
            // Page 2 of CSharp gets entries.mid(20, 20), which holds the last 15 of its 35
            // entries.
            TestResponse response = TestResponse::page(
                gbk(codefansListPage(m_server.base(), entries.mid((page - 1) * 20, 20), pages, c.entries, page,
                                     c.listPath)));
            // Only CSharp's second page is gated. With no gate given, the null pointer leaves the
            // page ungated.
            if (page == 2 && QByteArray(c.key) == "Codefans%CSharp")
                response.gate = gate;
            // For example "/sort/list_9_1.shtml" for VB's first page.
            m_server.serve(QString("%1%2.shtml").arg(c.listPath).arg(page), response);
        }
    }
    // PHP's first page breaks off before its stated length.
    TestResponse cut = TestResponse::page("<html><body>");
    // Declaring 5000 bytes but sending fewer makes this page fail as a partial transfer.
    cut.mode = TestResponse::Mode::Short;
    cut.declaredLength = 5000;
    m_server.serve("/sort/list_2_1.shtml", cut);
}

QProcessEnvironment CliIndexTest::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both site bases point at the loopback server, and XDG_DATA_HOME places the index under
    // m_dataPath, at tarnwick/index.sqlite.
    env.insert("TARNWICK_CODEFANS_BASE", m_server.base());
    env.insert("TARNWICK_NEWXING_BASE", m_server.base());
    env.insert("XDG_DATA_HOME", m_dataPath);
    return env;
}

CliIndexTest::Result CliIndexTest::runCli(const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(TARNWICK_CLI, args);
    return ended(process);
}

CliIndexTest::Result CliIndexTest::ended(QProcess &process)
{
    // A timeout or abnormal exit returns the default Result, with code -1 and no lines.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), jsonLines(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QMap<QString, int> CliIndexTest::countsOf(const Result &index)
{
    QMap<QString, int> counts;
    for (const QVariantMap &line : index.lines) {
        // Lines without a key, or with zero entries, are left out, so an empty index gives an
        // empty map.
        if (line.contains("key") && line.value("entries").toInt() > 0)
            counts.insert(line.value("key").toString(), line.value("entries").toInt());
    }
    return counts;
}

void CliIndexTest::startHeldCrawl(QProcess &crawl, const std::shared_ptr<TestGate> &gate)
{
    serve(gate);
    crawl.setProcessEnvironment(environment());
    crawl.start(TARNWICK_CLI, {"crawl", "Codefans%vbCode", "Codefans%CSharp"});
    // By the time this returns, the crawl has asked for CSharp's second page and is blocked on it.
    QTRY_VERIFY_WITH_TIMEOUT(gate->waiting() > 0, 20000);
}

void CliIndexTest::crawlStoppedAndRunAgain()
{
    const auto gate = std::make_shared<TestGate>();
    QProcess crawl;
    startHeldCrawl(crawl, gate);
    ::kill(pid_t(crawl.processId()), SIGINT);
    const Result stopped = ended(crawl);
    // ended() requires a normal exit, so the program must catch SIGINT and exit with 128 plus the
    // signal number itself.
    QCOMPARE(stopped.code, 128 + SIGINT);
    QCOMPARE(stopped.lines.size(), 2);
    QCOMPARE(stopped.lines[0],
             QVariantMap({{"key", "Codefans%vbCode"}, {"pages", 2}, {"rows", 30}, {"newRows", 30}, {"error", ""}}));
    QCOMPARE(stopped.lines[1].value("pages").toInt(), 1);
    QCOMPARE(stopped.lines[1].value("error").toString(), QString("stopped"));
    // Every page listed before the stop is kept.
    const Result afterStop = runCli({"index"});
    // CSharp's 20 are the entries from its first page, which was the only one listed before the
    // stop.
    QCOMPARE(countsOf(afterStop), (QMap<QString, int>{{"Codefans%vbCode", 30}, {"Codefans%CSharp", 20}}));
    // An interrupted crawl records no lastCrawl time.
    QCOMPARE(afterStop.lines.last().value("lastCrawl").toString(), QString());

    // The gate is opened before the rerun so the second page is served without delay.
    gate->open();
    const Result again = runCli({"crawl", "Codefans%vbCode", "Codefans%CSharp"});
    QCOMPARE(again.code, 0);
    QVERIFY2(again.err.isEmpty(), qPrintable(again.err));
    QCOMPARE(again.lines.size(), 2);
    // VB's 30 rows are already stored, so none are new. CSharp adds 35 − 20 = 15.
    QCOMPARE(again.lines[0].value("newRows").toInt(), 0);
    QCOMPARE(again.lines[1],
             QVariantMap({{"key", "Codefans%CSharp"}, {"pages", 2}, {"rows", 35}, {"newRows", 15}, {"error", ""}}));
    const Result afterRun = runCli({"index"});
    QCOMPARE(countsOf(afterRun), (QMap<QString, int>{{"Codefans%vbCode", 30}, {"Codefans%CSharp", 35}}));
    QVERIFY(!afterRun.lines.last().value("lastCrawl").toString().isEmpty());
}

void CliIndexTest::failingCategoryAmongGood()
{
    serve();
    // PHP's page is cut short, so that category fails with 0 pages while the categories after it
    // still run. One failure makes the exit code 1.
    const Result r = runCli({"crawl", "Codefans%vbCode", "Codefans%phpCode", "Codefans%FlashCode"});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.lines.size(), 3);
    QCOMPARE(r.lines[0].value("rows").toInt(), 30);
    QCOMPARE(r.lines[1].value("key").toString(), QString("Codefans%phpCode"));
    QCOMPARE(r.lines[1].value("pages").toInt(), 0);
    QVERIFY(!r.lines[1].value("error").toString().isEmpty());
    QCOMPARE(r.lines[2].value("rows").toInt(), 12);
    QCOMPARE(r.lines[2].value("error").toString(), QString());
    QCOMPARE(countsOf(runCli({"index"})), (QMap<QString, int>{{"Codefans%vbCode", 30}, {"Codefans%FlashCode", 12}}));
}

void CliIndexTest::crawlStopsWhenTheIndexCannotBeUsed()
{
    // The index's folder cannot be made; CSharp's second page is held, and
    // the crawl ends without it.
    QFile blocker(QDir(m_dataPath).filePath("tarnwick"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto gate = std::make_shared<TestGate>();
    serve(gate);
    // Restores ungated pages when the test leaves, even on failure.
    const auto ungated = qScopeGuard([this] { serve(); });
    // Clearing first means the loop below sees only this crawl's requests.
    m_server.clearRequests();
    const Result r = runCli({"crawl", "Codefans%CSharp", "Codefans%FlashCode"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cannot be used") && r.err.contains("the crawl stops"), qPrintable(r.err));
    // Only CSharp is reported. The loop below checks that Flash (list_14_) was never fetched.
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines[0].value("key").toString(), QString("Codefans%CSharp"));
    QVERIFY2(r.lines[0].value("error").toString().startsWith("not stored: "),
             qPrintable(r.lines[0].value("error").toString()));
    for (const QString &request : m_server.requests())
        QVERIFY2(!request.startsWith("/sort/list_14_"), qPrintable(request));
}

void CliIndexTest::crawlWaitsForALateIndex()
{
    // A category far longer than the pages that may wait for the index,
    // whose index another program holds until the crawl has gone as far
    // as it may.
    constexpr int Pages = 150;
    constexpr int MaxWaiting = 32;
    constexpr int Jobs = 4;
    for (int page = 1; page <= Pages; ++page) {
        // Ids step by 100 per page, so the 20 ids on each page are distinct from every other
        // page's.
        const QVector<SampleEntry> entries = sampleEntries("串口", 20, 100000 + page * 100, false);
        m_server.serve(QString("/sort/list_10_%1.shtml").arg(page),
                       TestResponse::page(gbk(codefansListPage(m_server.base(), entries, Pages, Pages * 20, page,
                                                               "/sort/list_10_"))));
    }
    // Listing without --no-index stores rows, which creates index.sqlite so it can be locked.
    QCOMPARE(runCli({"list", "Codefans%FlashCode"}).code, 0);
    // An IMMEDIATE transaction holds the write lock, so the crawl cannot store anything until
    // reset.
    auto lock = std::make_unique<SqliteLock>(QDir(m_dataPath).filePath("tarnwick/index.sqlite"), "IMMEDIATE");
    QVERIFY(lock->held());
    m_server.clearRequests();
    QProcess crawl;
    crawl.setProcessEnvironment(environment());
    crawl.start(TARNWICK_CLI, {"crawl", "Codefans%DelphiCode", "--jobs", QString::number(Jobs)});
    QTRY_VERIFY_WITH_TIMEOUT(m_server.requests().size() >= MaxWaiting, 20000);
    // The writer holds one page more than may wait, and the listing the
    // pages in flight and the one it was adding.
    QVERIFY2(m_server.requests().size() <= MaxWaiting + 1 + Jobs + 1, qPrintable(m_server.requests().join(' ')));
    // Releasing the lock must let the crawl store all 150 × 20 = 3000 rows.
    lock.reset();
    const Result r = ended(crawl);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(r.lines.size(), 1);
    QCOMPARE(r.lines[0].value("rows").toInt(), Pages * 20);
    QCOMPARE(r.lines[0].value("newRows").toInt(), Pages * 20);
    QCOMPARE(countsOf(runCli({"index"})).value("Codefans%DelphiCode"), Pages * 20);
}

void CliIndexTest::listingWhileAnotherProcessCrawls()
{
    const auto gate = std::make_shared<TestGate>();
    QProcess crawl;
    startHeldCrawl(crawl, gate);

    // The crawl is blocked at CSharp's second page at this point, yet the listing must still
    // finish with all 12 Flash rows and no complaint about the index.
    const Result listed = runCli({"list", "Codefans%FlashCode"});
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.lines.size(), 12);
    QVERIFY2(!listed.err.contains("index"), qPrintable(listed.err));
    gate->open();
    const Result crawled = ended(crawl);
    QCOMPARE(crawled.code, 0);
    QVERIFY2(crawled.err.isEmpty(), qPrintable(crawled.err));
    QCOMPARE(countsOf(runCli({"index"})),
             (QMap<QString, int>{{"Codefans%vbCode", 30}, {"Codefans%CSharp", 35}, {"Codefans%FlashCode", 12}}));
}

void CliIndexTest::listingKeptOutOfTheIndex()
{
    const Result listed = runCli({"list", "Codefans%FlashCode", "--no-index"});
    QCOMPARE(listed.code, 0);
    QCOMPARE(listed.lines.size(), 12);
    QCOMPARE(countsOf(runCli({"index"})), (QMap<QString, int>{}));
}

void CliIndexTest::closedOutputKeepsTheListing()
{
    // `list | head -1` where the reader has gone before the rows come: the
    // rows are written once the second page is in.
    const auto gate = std::make_shared<TestGate>();
    serve(gate);
    const auto ungated = qScopeGuard([this] { serve(); });
    int pipe[2];
    QVERIFY(::pipe(pipe) == 0);
    QProcess list;
    list.setProcessEnvironment(environment());
    // In the child, stdout becomes the pipe's write end and the child's copy of the read end is
    // closed.
    list.setChildProcessModifier([writeEnd = pipe[1], readEnd = pipe[0]] {
        ::dup2(writeEnd, STDOUT_FILENO);
        ::close(readEnd);
    });
    list.start(TARNWICK_CLI, {"list", "Codefans%CSharp"});
    ::close(pipe[1]);
    QTRY_VERIFY_WITH_TIMEOUT(gate->waiting() > 0, 20000);
    ::close(pipe[0]);
    gate->open();
    QVERIFY(list.waitForFinished(30000));

    // It ended quietly, and every page it fetched is stored.
    QVERIFY2(list.exitStatus() == QProcess::NormalExit ? list.exitCode() == 0 : list.exitCode() == SIGPIPE,
             list.readAllStandardError().constData());
    QCOMPARE(list.readAllStandardError(), QByteArray());
    // All 35 entries must be stored even though the output was closed.
    QCOMPARE(countsOf(runCli({"index"})).value("Codefans%CSharp"), 35);
}

void CliIndexTest::search_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("err"); // a part of standard error; empty: nothing there

    QTest::newRow("two characters") << QStringList{"串口"} << 0 << 30 << "";
    QTest::newRow("two words") << QStringList{"flash", "动画1"} << 0 << 4 << "";
    // Only 5 lines are printed, while stderr reports that 30 entries match in total.
    QTest::newRow("limited") << QStringList{"串口", "--limit", "5"} << 0 << 5 << "30 entries match";
    // Only Codefans was crawled, so newxing has nothing to match.
    QTest::newRow("one site") << QStringList{"串口", "--site", "newxing"} << 0 << 0 << "";
    QTest::newRow("one category") << QStringList{"C", "--category", "Codefans%CSharp"} << 0 << 35 << "";
    QTest::newRow("no match") << QStringList{"蓝牙"} << 0 << 0 << "";
    QTest::newRow("unknown site") << QStringList{"串口", "--site", "Example"} << 2 << 0 << "not a site";
    QTest::newRow("unknown category") << QStringList{"串口", "--category", "Codefans"} << 2 << 0
                                      << "not a category key";
    // A zero limit is a usage error with exit code 2, like a search with no words.
    QTest::newRow("limit zero") << QStringList{"串口", "--limit", "0"} << 2 << 0 << "usage";
    QTest::newRow("no words") << QStringList{} << 2 << 0 << "usage";
}

void CliIndexTest::search()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(int, lines);
    QFETCH(QString, err);
    // The first search row crawls once. Moving the folder into m_crawledHome keeps it from being
    // replaced by the next init().
    if (!m_crawledHome) {
        serve();
        QCOMPARE(runCli({"crawl", "Codefans%vbCode", "Codefans%CSharp", "Codefans%FlashCode"}).code, 0);
        m_crawledHome = std::move(m_dataHome);
    }
    // init() has reset m_dataPath for this row, so it is pointed back at the shared crawl.
    m_dataPath = m_crawledHome->path();

    const Result r = runCli(QStringList{"search"} + args);
    QCOMPARE(r.code, code);
    QCOMPARE(r.lines.size(), lines);
    if (err.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    else
        QVERIFY2(r.err.contains(err), qPrintable(r.err));
    for (const QVariantMap &line : r.lines) {
        QCOMPARE(line.value("site").toString(), QString("Codefans"));
        // Each search line must have exactly 10 fields.
        QCOMPARE(line.size(), 10);
    }
}

void CliIndexTest::searchAnEmptyIndex()
{
    // The data folder is fresh, so there is no index: the run still exits 0, and stderr points to
    // the crawl command.
    const Result r = runCli({"search", "串口"});
    QCOMPARE(r.code, 0);
    QVERIFY(r.lines.isEmpty());
    QVERIFY2(r.err.contains("tarnwick-cli crawl"), qPrintable(r.err));
}

QTEST_GUILESS_MAIN(CliIndexTest)
#include "tst_cliindex.moc"
