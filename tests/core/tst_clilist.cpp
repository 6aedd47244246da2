/*
 * Runs the built command-line program as a child process against local HTTP servers that serve
 * prepared list pages. Each test then checks the exit code, the JSON lines on standard output and
 * what was written on standard error. runCli points both sites' base URLs at one server and points
 * XDG_DATA_HOME at a temporary folder, so every run keeps its index there. Rows that must not
 * share an index pass their own folder. Each data-driven slot is paired with a _data table whose
 * columns it fetches. standardError starts the process itself so that standard error can go to a
 * TestTerminal instead of a pipe.
 */
#include "rawserver.h"
#include "sitepages.h"
#include "testserver.h"
#include "testterminal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

// QtTest runs each private slot as a test case; a slot named X_data supplies the rows for the slot
// named X.
class CliListTest : public QObject
{
    Q_OBJECT

private slots:
    void listsCategoryAsJson();
    void exitCodes_data();
    void exitCodes();
    void undecodableFirstPageFails();
    void firstPageAnswers_data();
    void firstPageAnswers();
    void incompleteListingExitsWith3();
    void failingPageTriedAgain_data();
    void failingPageTriedAgain();
    void standardError_data();
    void standardError();

private:
    // Holds the exit code and both output streams of one finished run. The two streams are read
    // separately, so their bytes are never mixed.
    struct Result
    {
        int code;
        QByteArray out;
        QByteArray err;
    };
    // With the index and history in `dataHome`, or in the test's own folder.
    Result runCli(const QStringList &args, const QString &base, const QString &dataHome = QString());

    // Used by listsCategoryAsJson and exitCodes; slots that need their own pages or request counts
    // start their own TestServer.
    TestServer m_server;
    QTemporaryDir m_dataHome; // where the listings' index goes
};

// Starts TARNWICK_CLI with the inherited environment plus both site base variables set to `base`,
// so one server answers for either site. It waits at most 20 seconds before reading the results.
CliListTest::Result CliListTest::runCli(const QStringList &args, const QString &base, const QString &dataHome)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", base);
    env.insert("TARNWICK_NEWXING_BASE", base);
    // An empty dataHome falls back to m_dataHome, which every run that names no folder in this
    // test object shares.
    env.insert("XDG_DATA_HOME", dataHome.isEmpty() ? m_dataHome.path() : dataHome);
    process.setProcessEnvironment(env);
    process.start(TARNWICK_CLI, args);
    process.waitForFinished(20000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Serves page 1 of a two-entry category and checks the output: one JSON object per line, with
// fixed leading keys, quotes escaped, and panel lines only with --verbose.
void CliListTest::listsCategoryAsJson()
{
    // The third argument is the first file id: entries get ids 7 and 8, which is why the second
    // line has fileId "8" and pageUrl /soft/8.shtml.
    QVector<SampleEntry> entries = sampleEntries("Demo", 2, 7, false);
    // A name with embedded double quotes checks that the output escapes them as \".
    entries[0].name = QStringLiteral("带\"引号\"的名字");
    // This path is the one the program requests for page 1 of Codefans%vbCode.
    m_server.serve("/sort/list_9_1.shtml", TestResponse::page(gbk(codefansListPage(m_server.base(), entries, 0, 2))));

    const Result r = runCli({"list", "Codefans%vbCode"}, m_server.base());
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // Checked as raw bytes rather than parsed, so both the order of the first keys and the
    // escaping are tested; parsing would hide them.
    QVERIFY2(lines[0].startsWith("{\"name\":\"带\\\"引号\\\"的名字\",\"category\":\"VB源码\",\"size\":\"56KB\","), lines[0]);
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    // Every line carries exactly 10 keys, so a key added or dropped fails here.
    QCOMPARE(second.keys().size(), 10);
    QCOMPARE(second.value("site").toString(), QString("Codefans"));
    QCOMPARE(second.value("name").toString(), QString("Demo2"));
    QCOMPARE(second.value("pageUrl").toString(), m_server.base() + "/soft/8.shtml");
    QCOMPARE(second.value("fileId").toString(), QString("8"));
    QCOMPARE(second.value("checked").toBool(), true);
    // The panel lines are for a terminal or --verbose.
    QCOMPARE(QString::fromUtf8(r.err), QString());
    // The second run fetches again; standard output must match the first byte for byte, so
    // --verbose changes only standard error.
    const Result verbose = runCli({"list", "Codefans%vbCode", "--verbose"}, m_server.base());
    QCOMPARE(verbose.out, r.out);
    QCOMPARE(QString::fromUtf8(verbose.err), QString::fromUtf8("panel1: 搜索结束\npanel2: 共找到：2条资源\n"));
}

// Exit code 2 marks a command line the program rejects, such as an unknown, site-only or missing
// key. A single bad key in a crawl rejects the whole crawl. Exit code 1 marks a listing whose
// first page could not be had.
void CliListTest::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<int>("code");

    QTest::newRow("unknown key") << QStringList({"list", "Codefans%nothing"}) << true << 2;
    QTest::newRow("site key") << QStringList({"list", "Codefans"}) << true << 2;
    QTest::newRow("no key") << QStringList({"list"}) << true << 2;
    QTest::newRow("crawl of a key that is none") << QStringList({"crawl", "Codefans%vbCode", "Codefans%nothing"})
                                                 << true << 2;
    // With serverUp false, the base points at a port that nothing listens on.
    QTest::newRow("first fetch fails") << QStringList({"list", "Newxing%vbCode"}) << false << 1;
    // m_server has no Newxing list page registered; per the row's name, the answer it gives fails
    // the listing with 1.
    QTest::newRow("error page fails the listing") << QStringList({"list", "Newxing%vbCode"}) << true << 1;
}

void CliListTest::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, serverUp);
    QFETCH(int, code);
    QString base = m_server.base();
    if (!serverUp) {
        // The probe closes at the end of this block, before runCli runs. Its ephemeral port is
        // then free, so a connection to it is refused and the fetch fails at once rather than
        // timing out.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    const Result r = runCli(args, base);
    QCOMPARE(r.code, code);
    // Every row is a failure: nothing reaches standard output, and some message reaches standard
    // error.
    QVERIFY(r.out.isEmpty());
    QVERIFY(!r.err.isEmpty());
}

void CliListTest::undecodableFirstPageFails()
{
    // RawServer answers each request with these raw bytes: a 200 that claims gzip encoding but
    // whose 8-byte body is not gzip. The page cannot be decoded, so the listing fails with 1.
    RawServer server([](int, const QByteArray &) {
        return RawServer::Answer{RawServer::head(200, {"Content-Encoding: gzip", "Content-Length: 8"}) + "notgzip!"};
    });
    const Result r = runCli({"list", "Codefans%vbCode"}, server.base());
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("tarnwick-cli: "), r.err);
}

// Each row sets what page 1 answers for Newxing%vbCode under list, download or crawl. A non-200
// status fails with 1 even when the page holds a list (the 404 row with total "0"). A 200 page
// without a list fails with 1. A 200 page stating a total of 0 is an empty category: exit 0 and no
// error line.
void CliListTest::firstPageAnswers_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("total"); // page 1 as a Newxing list page stating it; empty: a page of no list
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("told"); // the stderr line, or the crawl's "error"

    const QString h404 = "list page 1: HTTP status 404";
    QTest::newRow("list, 404") << "list" << 404 << "" << 1 << 0 << h404;
    QTest::newRow("download, 500") << "download" << 500 << "" << 1 << 0 << "list page 1: HTTP status 500";
    QTest::newRow("crawl, 503") << "crawl" << 503 << "" << 1 << 0 << "list page 1: HTTP status 503";
    QTest::newRow("list, 404 with an empty list") << "list" << 404 << "0" << 1 << 0 << h404;
    QTest::newRow("list, maintenance page") << "list" << 200 << "" << 1 << 0 << "list page 1 holds no list";
    QTest::newRow("download, maintenance page")
        << "download" << 200 << "" << 1 << 0 << "list page 1 holds no list";
    QTest::newRow("crawl, maintenance page") << "crawl" << 200 << "" << 1 << 0 << "list page 1 holds no list";
    QTest::newRow("list, empty category") << "list" << 200 << "0" << 0 << 0 << "";
    QTest::newRow("crawl, empty category") << "crawl" << 200 << "0" << 0 << 0 << "";
    // Totals past a 32-bit count keep the page's rows; the listing goes on
    // (to its row limit, which the listing's own test shows) and tells where
    // it stopped.
    const QString page2 = "the listing is incomplete: list page 2 could not be read (HTTP status 404)";
    // 2147483648 is 2^31, one past the largest signed 32-bit int. Page 1 holds 20 rows and page 2
    // is not served, so the listing stops at 20 rows with exit 3.
    QTest::newRow("list, total past 32 bits") << "list" << 200 << "2147483648" << 3 << 20 << page2;
    // 10^20 is larger even than the unsigned 64-bit maximum of about 1.8×10^19.
    QTest::newRow("list, total of 10^20") << "list" << 200 << "100000000000000000000" << 3 << 20 << page2;
}

void CliListTest::firstPageAnswers()
{
    QFETCH(QString, command);
    QFETCH(int, status);
    QFETCH(QString, total);
    QFETCH(int, code);
    QFETCH(int, rows);
    QFETCH(QString, told);

    TestServer server;
    // An empty total serves the maintenance page. Otherwise it serves a Newxing list page of 20
    // entries (none for "0") and replaces the stated total, so "总数：0" becomes, for example,
    // "总数：2147483648".
    const QString page = total.isEmpty()
        ? QStringLiteral("<html><body><h1>网站维护中</h1></body></html>")
        : newxingListPage(sampleEntries("N", total == "0" ? 0 : 20, 1, true), 0, 1)
              .replace(QStringLiteral("总数：0"), QStringLiteral("总数：") + total);
    // The row's status is sent even with a list page, so the body and the status vary
    // independently.
    server.serve("/Code/VB/", TestResponse::page(gbk(page), status));
    QTemporaryDir folder;
    // download takes a destination folder as its extra argument; list and crawl take none.
    QStringList args{command, "Newxing%vbCode"};
    if (command == "download")
        args << folder.path();
    // Each row gets its own data home, so a crawl's index entry from one row cannot be seen by
    // another.
    const QTemporaryDir data;
    const Result r = runCli(args, server.base(), data.path());
    QCOMPARE(r.code, code);
    if (command == "list")
        QCOMPARE(r.out.isEmpty() ? 0 : r.out.trimmed().split('\n').size(), rows);
    if (command == "crawl") {
        // The crawl's line says why, and a crawl that failed is no last crawl.
        const QJsonObject line = QJsonDocument::fromJson(r.out.trimmed()).object();
        QCOMPARE(line.value("error").toString(), told);
        // lastCrawl, read from the last of index's lines, must stay empty after a failed crawl and
        // be set after a crawl that exits with 0.
        const Result index = runCli({"index"}, server.base(), data.path());
        const QJsonObject last = QJsonDocument::fromJson(index.out.trimmed().split('\n').last()).object();
        QCOMPARE(last.value("lastCrawl").toString().isEmpty(), code != 0);
    } else if (told.isEmpty()) {
        // Rows without a message must print no line with the program's error prefix.
        QVERIFY2(!r.err.contains("tarnwick-cli:"), r.err);
    } else {
        // The message must appear as a whole line that ends with a newline.
        QVERIFY2(r.err.contains(("tarnwick-cli: " + told + "\n").toUtf8()), r.err);
    }
}

void CliListTest::incompleteListingExitsWith3()
{
    // Page 2 of 3 is not there: the rows of page 1 are listed, and one
    // line says which page is missing and why.
    TestServer server;
    // Only page 1 is registered, holding 20 rows; the listing goes on to page 2, which is not
    // served.
    server.serve("/sort/list_9_1.shtml",
                 TestResponse::page(gbk(codefansListPage(server.base(), sampleEntries("A", 20, 1, false), 3, 60))));
    const Result r = runCli({"list", "Codefans%vbCode"}, server.base());
    QCOMPARE(r.code, 3);
    QCOMPARE(r.out.trimmed().split('\n').size(), 20);
    const QList<QByteArray> told = r.err.trimmed().split('\n');
    // Exactly one prefixed line, and it is the last one; the 20 rows still reach standard output
    // and the exit code is 3.
    QCOMPARE(std::count_if(told.begin(), told.end(), [](const QByteArray &l) { return l.startsWith("tarnwick-cli:"); }),
             1);
    QVERIFY2(told.last().startsWith("tarnwick-cli: the listing is incomplete: list page 2 could not be read (HTTP "
                                    "status 404)"),
             told.last());
}

// With --tries 2, a single 503 is absorbed by the retry, giving all 60 rows and exit 0. Two 503s
// use up both tries, so page 2 is given up: exit 3, with only page 1's 20 rows listed.
void CliListTest::failingPageTriedAgain_data()
{
    QTest::addColumn<int>("failures"); // of page 2, with 2 tries
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rows");
    QTest::newRow("fails below the tries") << 1 << 0 << 60;
    QTest::newRow("fails as often as the tries") << 2 << 3 << 20;
}

void CliListTest::failingPageTriedAgain()
{
    QFETCH(int, failures);
    QFETCH(int, code);
    QFETCH(int, rows);
    TestServer server;
    // Three pages of 20 entries each; ids start at n*100, so page 1 holds 100..119, page 2 holds
    // 200..219 and page 3 holds 300..319.
    for (int n = 1; n <= 3; ++n) {
        const QString target = QString("/sort/list_9_%1.shtml").arg(n);
        const auto entries = sampleEntries(QString("P%1-").arg(n), 20, n * 100, false);
        if (n == 2) {
            // The 503 answers are queued before the real page, so the first `failures` requests
            // for page 2 get "busy".
            for (int i = 0; i < failures; ++i)
                server.serveFirst(target, TestResponse::page("busy", 503));
        }
        server.serve(target, TestResponse::page(gbk(codefansListPage(server.base(), entries, 3, 60, n))));
    }
    const Result r = runCli({"list", "Codefans%vbCode", "--tries", "2", "--verbose"}, server.base());
    QCOMPARE(r.code, code);
    QCOMPARE(r.out.trimmed().split('\n').size(), rows);
    // Page 2 is requested exactly twice in both rows: after one failure the second try succeeds,
    // and after two failures no third try is made.
    QCOMPARE(server.requests().count("/sort/list_9_2.shtml"), 2);
    const QString told = QString::fromUtf8(r.err);
    // The panel line changes from the finished message to the incomplete-listing message, and the
    // prefixed error line appears only when the exit code is 3.
    QVERIFY2(told.contains(code ? "panel1: 列表不完整：第2页读取失败\n" : "panel1: 搜索结束\n"), qPrintable(told));
    QCOMPARE(told.contains("tarnwick-cli: the listing is incomplete: list page 2 could not be read (HTTP status 503)"),
             code == 3);
}

// Panel lines go to standard error when it is a terminal or when --verbose is given, and never
// with --quiet. The program's own failure line shows even with --quiet. Giving --quiet and
// --verbose together is a usage error (2).
void CliListTest::standardError_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("terminal"); // standard error on a terminal, else a pipe
    QTest::addColumn<bool>("listed");   // a category that lists, else one whose page 1 is gone
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("told"); // what a person reads on standard error

    const QStringList panels{"panel1: 搜索结束", "panel2: 共找到：2条资源"};
    // Codefans%CSharp has no page registered on the server, so its page 1 answers 404.
    const QStringList gone{"tarnwick-cli: list page 1: HTTP status 404"};
    QTest::newRow("a pipe") << QStringList{} << false << true << 0 << QStringList{};
    QTest::newRow("a pipe, --verbose") << QStringList{"--verbose"} << false << true << 0 << panels;
    QTest::newRow("a terminal") << QStringList{} << true << true << 0 << panels;
    QTest::newRow("a terminal, --quiet") << QStringList{"--quiet"} << true << true << 0 << QStringList{};
    QTest::newRow("a failure in a pipe") << QStringList{} << false << false << 1 << gone;
    QTest::newRow("a failure, --quiet") << QStringList{"--quiet"} << true << false << 1 << gone;
    QTest::newRow("--quiet with --verbose") << QStringList{"--quiet", "--verbose"} << false << true << 2
                                            << QStringList{};
}

// Starts the process directly, not through runCli, so that its standard error can be attached to
// the TestTerminal.
void CliListTest::standardError()
{
    QFETCH(QStringList, options);
    QFETCH(bool, terminal);
    QFETCH(bool, listed);
    QFETCH(int, code);
    QFETCH(QStringList, told);
    TestServer server;
    server.serve("/sort/list_9_1.shtml",
                 TestResponse::page(gbk(codefansListPage(server.base(), sampleEntries("A", 2, 1, false), 0, 2))));

    TestTerminal screen;
    QVERIFY(screen.isOpen());
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", server.base());
    env.insert("XDG_DATA_HOME", m_dataHome.path());
    // TERM is fixed so the terminal case does not depend on the runner's own environment.
    env.insert("TERM", "xterm");
    cli.setProcessEnvironment(env);
    if (terminal)
        screen.attachStderr(cli);
    cli.start(TARNWICK_CLI, QStringList{"list", listed ? "Codefans%vbCode" : "Codefans%CSharp"} + options);
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), code);
    // A usage error ends before any listing, so the stream checks below do not apply.
    if (code == 2)
        return;
    // Standard output is empty exactly when page 1 is gone.
    QCOMPARE(cli.readAllStandardOutput().isEmpty(), !listed);
    if (terminal) {
        // What the terminal received is drained before its screen lines are compared.
        screen.drain();
        QCOMPARE(screen.screen(), told);
    } else {
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        // Trimmed and then split into lines; an empty stderr compares as no lines at all.
        QCOMPARE(err.isEmpty() ? QStringList{} : err.trimmed().split('\n'), told);
    }
}

QTEST_GUILESS_MAIN(CliListTest)
#include "tst_clilist.moc"
