/*
 * Tests the listing of list pages from two source-code sites: the page parsers on fixed HTML, and
 * whole ListingJob runs against a local TestServer serving GBK-encoded pages. Each job run goes
 * through ListingTest::run, which clears the shared model, the recorded panel texts and the
 * server's request log, points both site bases at the test server and waits for the job's finished
 * signal. The WebSession, ResultModel and RecordingPanels live as long as the test object, while
 * init gives every test function and data row a fresh server. A model tester attached once checks
 * every change to the model, and tests then compare rows, requested paths, panel texts and how
 * often listingFinished fired.
 */
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "jobs/listingjob.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "recordingpanels.h"
#include "sitepages.h"
#include "sites/codefans/codefansparser.h"
#include "sites/codefans/codefanssite.h"
#include "sites/newxing/newxingparser.h"
#include "testserver.h"
#include "util/laterptr.h"
#include "util/textcuts.h"
#include "web/pagetext.h"
#include "web/websession.h"

#include <QTcpServer>
#include <QTimer>
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Collects a row's fields in Field order, from 0 up to FieldCount, so a whole row compares as one
// string list; in the worked examples that is name, category, size, run environment, date, intro,
// page URL and file id.
QStringList rowTexts(const ResultItem &row)
{
    QStringList fields;
    for (int f = 0; f < FieldCount; ++f)
        fields << row.field(Field(f));
    return fields;
}

// Gives a base URL for a local port that was open only while probe lived; the probe closes when it
// goes out of scope, so the tests use this base as one where no server answers.
QString refusedBase()
{
    QTcpServer probe;
    // Without a port argument listen picks a free port, so the returned base does not clash with
    // the test server.
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
}

// The worked example of a Codefans list page: two entries, 356 in all, 18 pages.
QString codefansExamplePage()
{
    // The location line gives the total, 356, and the last-page link list_9_18 gives the page
    // count; the spaces in "网页 抓取示例" and "56 KB" are expected back without them.
    return QStringLiteral(
        "<div class=\"location\">您正在浏览：VB源码 一共 <span>356</span> 个资源</div>"
        "<ul class=\"list\"><li><a class=\"title\" href=\"http://cf.test/soft/12345.shtml\" "
        "target=\"_blank\">网页 抓取示例</a></li>"
        "<li class=\"info\"><span>所属分类：</span><a class=\"cate\" href=\"/sort/list_9_1.shtml\">VB源码</a>"
        "<span>最后更新：2013-08-20</span><span>运行环境：Win9x/NT/2000/XP</span><span>大小：56 KB</span></li>"
        "<li class=\"intro\">一个简单的网页抓取示例</li><li><a class=\"title\" "
        "href=\"http://cf.test/soft/12346.shtml\" target=\"_blank\">INI读写类</a></li>"
        "<li class=\"info\"><span>所属分类：</span><a class=\"cate\" href=\"/sort/list_9_1.shtml\">VB源码</a>"
        "<span>最后更新：2013-08-19</span><span>运行环境：Win2000/XP</span><span>大小：8 KB</span></li>"
        "<li class=\"intro\">读写INI文件的类模块</li></ul>"
        "<div class=\"pages\">第一页 上一页 <a href=\"/sort/list_9_2.shtml\">下一页</a> "
        "<a href=\"/sort/list_9_18.shtml\">最末页</a></div>");
}

} // namespace

// Each slot runs against the members below; the model, session and panel recorder are reused
// across slots, so run must reset them before every listing.
class ListingTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Counts listingFinished across a whole run; run sets the count back to zero, so tests
        // read it as the number of ends of their own listing.
        connect(&m_list, &ResultModel::listingFinished, this, [this] { ++m_listDoneCalls; });
        // Every listing below fills the model through the checks Qt's views
        // rely on.
        new QAbstractItemModelTester(&m_list, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    }
    // A new server for each test function and each data row, so pages served and requests logged
    // never carry over.
    void init() { m_server = std::make_unique<TestServer>(); }
    void codefansWorkedExample();
    void codefansFieldsKeepMarkCharacters_data();
    void codefansFieldsKeepMarkCharacters();
    void newxingWorkedExample();
    void codefansPageCount_data();
    void codefansPageCount();
    void parserFailures_data();
    void parserFailures();
    void newxingPageCount_data();
    void newxingPageCount();
    void pagesRequested_data();
    void pagesRequested();
    void cutFailureOnPage3KeepsEarlierRows_data();
    void cutFailureOnPage3KeepsEarlierRows();
    void pagesArrivingOutOfOrderAddRowsInOrder();
    void pageCountShrinksBetweenPages();
    void fetchFailures_data();
    void fetchFailures();
    void cancelledListingAddsNothing();
    void droppedListingAddsNothing();
    void incompleteListings_data();
    void incompleteListings();
    void failingPageTriedAgain_data();
    void failingPageTriedAgain();
    void rowLimit_data();
    void rowLimit();

private:
    // Runs a listing of `listUrl` for `site` against the test server.
    // Returns how the run ended; an empty result when nothing started.
    ListingResult run(const QString &site, const QString &listUrl, const QString &newxingBase = QString(),
                      int inFlight = 4);

    // Replaced by init before each test; run reads its base for both sites.
    std::unique_ptr<TestServer> m_server;
    // Shared by every job in the test object, including the ones tests build themselves.
    WebSession m_web;
    // The page the last run stood at when it ended.
    int m_lastPage = 0;
    // Receives the rows of every listing; run clears it, but droppedListingAddsNothing and
    // cancelledListingAddsNothing fill it through their own jobs as well.
    ResultModel m_list;
    // How often the model was told a listing ended: once per finished run.
    int m_listDoneCalls = 0;
    // Records panel texts as "panel1: ..." and "panel2: ..." in the order the job sets them.
    RecordingPanels m_panels;
    // Passed to each job by run; rowLimit lowers it to 30 and puts the default back with a scope
    // guard.
    int m_maxRows = ListingJob::DefaultMaxRows;
};

// The resets come before the job starts because every test compares absolute counts; the job is
// local, so it is gone when run returns.
ListingResult ListingTest::run(const QString &site, const QString &listUrl, const QString &newxingBase, int inFlight)
{
    m_list.clear();
    m_listDoneCalls = 0;
    m_panels.texts.clear();
    m_server->clearRequests();
    Config config;
    config.codefansBase = m_server->base();
    // fetchFailures passes a base no server answers, so Newxing pages after the first fail while
    // page 1 still comes from the list URL.
    config.newxingBase = newxingBase.isEmpty() ? m_server->base() : newxingBase;
    const SiteCatalog catalog(config);
    ListingJob job(m_web, quickLimits(2000), *catalog.site(site), listUrl, m_list, m_panels);
    job.setMaxInFlight(inFlight);
    job.setMaxRows(m_maxRows);
    QSignalSpy finished(&job, &ListingJob::finished);
    job.start();
    // Waits up to 20 seconds; on timeout only a warning is printed and the checks that follow show
    // what was reached.
    if (!finished.wait(20000))
        qWarning("the listing did not end");
    // Read while the job still exists, before it is destroyed at return.
    m_lastPage = job.currentPage();
    // With no finished signal the spy is empty, value(0) yields an empty argument list and an
    // invalid variant, so the result is a default ListingResult.
    return finished.value(0).value(0).value<ListingResult>();
}

void ListingTest::codefansWorkedExample()
{
    const QString page = codefansExamplePage();
    // Page count and total come back as text: "18" from the last-page link, "356" from the
    // location line.
    const ParsedPage parsed = ParseCodefansPage(page, "http://cf.test");
    QVERIFY2(!parsed.failed(), qPrintable(parsed.error));
    QCOMPARE(parsed.pageCount, QString("18"));
    QCOMPARE(parsed.totalText, QString("356"));
    QCOMPARE(parsed.rows.size(), 2);
    QCOMPARE(rowTexts(parsed.rows.at(0)),
             QStringList({"网页抓取示例", "VB源码", "56KB", "Win9x/NT/2000/XP", "2013-08-20", "一个简单的网页抓取示例",
                          "http://cf.test/soft/12345.shtml", "12345"}));
    QCOMPARE(rowTexts(parsed.rows.at(1)), QStringList({"INI读写类", "VB源码", "8KB", "Win2000/XP", "2013-08-19",
                                                       "读写INI文件的类模块", "http://cf.test/soft/12346.shtml", "12346"}));
    // Every parsed row starts checked.
    QVERIFY(parsed.rows.at(0).checked);
    QVERIFY(parsed.rows.at(1).checked);
}

// Each row puts one mark character before, inside and after the name and inside size, run
// environment and date, in both page forms: 2 forms times 3 characters gives 6 rows, plus the GBK
// row.
void ListingTest::codefansFieldsKeepMarkCharacters_data()
{
    QTest::addColumn<bool>("sitePage"); // the sample sites' form; else the worked example
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("runEnv");
    QTest::addColumn<QString>("updated");

    for (const bool sitePage : {false, true}) {
        for (const char *c : {"^", "|", "]"}) {
            const QString m = QString::fromLatin1(c);
            QTest::addRow("%s in %s", c, sitePage ? "sample page" : "worked example")
                << sitePage << m + "网页 抓取" + m + "示例" + m << "56" + m + " KB" << "Win9x" + m + "NT"
                << "2013" + m + "08-20";
        }
    }
    // Whatever the parser marks its text with must be a character no page
    // can hold: every character a two-byte GBK code decodes to, in one name.
    QString everyCharacter;
    // Lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE give 126 times 191, that is 24066
    // two-byte codes; codes that decode to the replacement character are left out.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            const char code[2] = {char(lead), char(trail)};
            for (const QChar c : SitePageText(QByteArray(code, 2))) {
                if (c != QChar::ReplacementCharacter)
                    everyCharacter += c;
            }
        }
    }
    // Only the name holds every character; the other fields keep plain values so a failure points
    // at the name.
    QTest::newRow("every GBK character") << false << everyCharacter << "56 KB" << "WinXP" << "2013-08-20";
}

void ListingTest::codefansFieldsKeepMarkCharacters()
{
    QFETCH(bool, sitePage);
    QFETCH(QString, name);
    QFETCH(QString, size);
    QFETCH(QString, runEnv);
    QFETCH(QString, updated);

    QString page;
    if (sitePage) {
        // The sample form builds two entries with ids from 12345 and overrides only the first
        // entry's fields.
        QVector<SampleEntry> entries = sampleEntries("E", 2, 12345, false);
        entries[0].name = name;
        entries[0].size = size;
        entries[0].runEnv = runEnv;
        entries[0].updated = updated;
        page = codefansListPage("http://cf.test", entries, 18, 356);
    } else {
        // The worked example form swaps the texts in place, so the rest of the page stays as in
        // codefansWorkedExample.
        page = codefansExamplePage()
                   .replace("网页 抓取示例", name)
                   .replace("56 KB", size)
                   .replace("Win9x/NT/2000/XP", runEnv)
                   .replace("2013-08-20", updated);
    }
    const ParsedPage parsed = ParseCodefansPage(page, "http://cf.test");
    QCOMPARE(parsed.rows.size(), 2);
    // Takes its argument by value, so removing spaces leaves the fetched strings untouched; the
    // expected field is the input with spaces removed and every mark character kept.
    const auto spaceless = [](QString text) { return text.remove(QLatin1Char(' ')); };
    const ResultItem &first = parsed.rows.at(0);
    QCOMPARE(first.name, spaceless(name));
    QCOMPARE(first.size, spaceless(size));
    QCOMPARE(first.runEnv, spaceless(runEnv));
    QCOMPARE(first.updated, spaceless(updated));
    QCOMPARE(first.pageUrl, QString("http://cf.test/soft/12345.shtml"));
    QCOMPARE(first.fileId, QString("12345"));
    // The second entry must still come out with its own id after the marked first entry.
    QCOMPARE(parsed.rows.at(1).fileId, QString("12346"));
}

// The full name comes from the link's title attribute, not the shortened link text; the second
// field is "新星网络提供" for both rows although the page names VB源码; the leading "·" of the intro is
// dropped; the file id is the number in the link, with or without a "soft_" prefix.
void ListingTest::newxingWorkedExample()
{
    const QString page = QStringLiteral(
        "<div class=\"mainListTitle\">VB源码</div>\r\n"
        "<div class=\"mainListInfo\"><div class=\"mainSoftName\"><a href=\"/Code/VB/12345.html\" title=\"远程 "
        "控制源码\">远程控制...</a></div>\r\n"
        "<div class=\"mainListSize\">120 KB</div>\r\n"
        "<div class=\"mainListEnv\"><span>运行环境</span>Win9x/NT/2000/XP</div>\r\n"
        "<div class=\"mainListDate\"><em class=\"Date\">2013-08-01</em></div>\r\n"
        "<div class=\"soft_content\">·一个远程控制程序的完整源码</div></div>\r\n"
        "<div class=\"mainListInfo\"><div class=\"mainSoftName\"><a href=\"/Code/VB/soft_12346.html\" "
        "title=\"屏幕截图工具\">屏幕截图工具</a></div>\r\n"
        "<div class=\"mainListSize\">35 KB</div>\r\n"
        "<div class=\"mainListEnv\"><span>运行环境</span>WinXP</div>\r\n"
        "<div class=\"mainListDate\"><em class=\"Date\">2013-07-30</em></div>\r\n"
        "<div class=\"soft_content\">·截取全屏或选定区域</div></div>\r\n"
        "<div class=\"pageNum\"><b>总数：123</b><b>第1页</b></div>");
    const ParsedPage parsed = ParseNewxingPage(page, 1, "http://nx.test", false);
    QVERIFY2(!parsed.failed(), qPrintable(parsed.error));
    QCOMPARE(parsed.totalText, QString("123"));
    // A total of 123 gives 7 pages, matching 123 / 20 = 6.15 rounded up.
    QCOMPARE(parsed.pageCount, QString("7"));
    QCOMPARE(parsed.rows.size(), 2);
    QCOMPARE(rowTexts(parsed.rows.at(0)), QStringList({"远程控制源码", "新星网络提供", "120KB", "Win9x/NT/2000/XP", "2013-08-01",
                                             "一个远程控制程序的完整源码", "http://nx.test/Code/VB/12345.html", "12345"}));
    QCOMPARE(rowTexts(parsed.rows.at(1)), QStringList({"屏幕截图工具", "新星网络提供", "35KB", "WinXP", "2013-07-30",
                                                       "截取全屏或选定区域", "http://nx.test/Code/VB/soft_12346.html", "12346"}));
    QVERIFY(parsed.rows.at(0).checked && parsed.rows.at(1).checked);

    // Later pages state neither count nor total: page 1's stand.
    const ParsedPage second = ParseNewxingPage(QString(page).replace("总数：123", "总数：5"), 2, "http://nx.test", true);
    // Page 2 leaves count and total unset even though its total was changed to 5.
    QVERIFY(!second.pageCount && !second.totalText);
    QCOMPARE(second.rows.size(), 2);
}

void ListingTest::codefansPageCount_data()
{
    QTest::addColumn<QString>("listPath");
    QTest::addColumn<QString>("pageCount");

    // All three forms of the last-page link must give the 18 pages stated by codefansListPage,
    // whether the list id has one or two numbers or the link is absolute on another host.
    QTest::newRow("two numbers") << "/sort/list_9_" << "18";
    QTest::newRow("three numbers") << "/sort/list_11_112_" << "18";
    QTest::newRow("absolute link") << "http://www.cf.test/sort/list_9_" << "18";
}

void ListingTest::codefansPageCount()
{
    QFETCH(QString, listPath);
    QFETCH(QString, pageCount);
    // Builds page 1 of 18 with a total of 356 and the given list path in its page links.
    const QString page = codefansListPage("http://cf.test", sampleEntries("E", 2, 100, false), 18, 356, 1, listPath);
    const ParsedPage parsed = ParseCodefansPage(page, "http://cf.test");
    QCOMPARE(parsed.pageCount, pageCount);
    QCOMPARE(parsed.rows.size(), 2);
}

// Each row breaks one piece of a valid page; rowsKept is how many rows the parser returns
// alongside the failure: a broken second entry keeps the first, while a broken first entry or a
// missing page marker keeps none.
void ListingTest::parserFailures_data()
{
    QTest::addColumn<bool>("newxing");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("rowsKept");

    const QVector<SampleEntry> two = sampleEntries("E", 2, 100, false);
    QTest::newRow("codefans without last-page link")
        << false << codefansListPage("http://cf.test", two, 5, 2).replace("最末页", "尾页") << 0;
    QTest::newRow("codefans entry without info item")
        << false << codefansListPage("http://cf.test", two, 5, 2).replace("</a></li><li class=\"info\"><span>所属分类", "</a>X<span>所属分类") << 0;
    QString secondBroken = codefansListPage("http://cf.test", two, 5, 2);
    // lastIndexOf finds the second entry's size span; 9 is the length of "<span>大小：", replaced by
    // a span of the same length.
    secondBroken.replace(secondBroken.lastIndexOf("<span>大小："), 9, "<span>尺寸：");
    QTest::newRow("codefans second entry without size") << false << secondBroken << 1;
    const QVector<SampleEntry> nx = sampleEntries("N", 2, 100, true);
    QTest::newRow("newxing blank piece on an empty list")
        << true << newxingListPage(nx, 2, 1).replace("mainListInfo\"><div class=\"mainSoftName\"><a href=\"/Code/VB/100",
                                                      "mainListInfo\"><a href=\"x\">mainSoftName<a href=\"/Code/VB/100")
        << 0;
    // With ids 100 and 101, only the second entry's link loses its file name, so the first row is
    // kept.
    QTest::newRow("newxing folder link") << true << newxingListPage(nx, 2, 1).replace("/Code/VB/101.html", "/Code/VB/") << 1;
    QTest::newRow("newxing without total") << true << newxingListPage(nx, 2, 1).replace("总数：", "总计：") << 0;
}

void ListingTest::parserFailures()
{
    QFETCH(bool, newxing);
    QFETCH(QString, page);
    QFETCH(int, rowsKept);
    // Newxing pages are parsed as page 1, so they must state a total.
    const ParsedPage parsed =
        newxing ? ParseNewxingPage(page, 1, "http://nx.test", false) : ParseCodefansPage(page, "http://cf.test");
    QVERIFY(parsed.failed());
    QCOMPARE(parsed.rows.size(), rowsKept);
}

void ListingTest::newxingPageCount_data()
{
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("pages");
    // The expected counts match the total divided by 20 and rounded up: 123 gives 7, 120 gives 6;
    // 20.5 is first rounded to the even 20, which gives 1; a total that is not a number gives 0.
    QTest::newRow("123") << "123" << 7;
    QTest::newRow("120") << "120" << 6;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("20.5 rounds to even") << "20.5" << 1;
    QTest::newRow("not a number") << "many" << 0;
}

void ListingTest::newxingPageCount()
{
    QFETCH(QString, total);
    QFETCH(int, pages);
    // The page is built with a total of 0 and its total text then replaced; totalText must come
    // back as the raw text, "many" included.
    const QString page = newxingListPage(sampleEntries("N", 1, 1, true), 0, 1).replace("总数：0", "总数：" + total);
    const ParsedPage parsed = ParseNewxingPage(page, 1, "http://nx.test", false);
    QCOMPARE(parsed.pageCount, QString::number(pages));
    QCOMPARE(parsed.totalText, total);
}

// The expected paths are in sorted order: Codefans pages append the page number and ".shtml" to
// the list prefix, Newxing page 1 is the list URL itself and later pages are index_N.html; panel1
// keeps saying two pages while page 3 is read.
void ListingTest::pagesRequested_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("statusTexts");

    QTest::newRow("codefans")
        << "Codefans"
        << QStringList({"/sort/list_9_1.shtml", "/sort/list_9_2.shtml", "/sort/list_9_3.shtml"})
        << QStringList({"panel1: 共2页,正在查找第2页资源信息。", "panel2: 正在分析数据，请稍候。。当前已经找到：20条资源",
                        "panel1: 共2页,正在查找第3页资源信息。", "panel2: 正在分析数据，请稍候。。当前已经找到：40条资源",
                        "panel1: 搜索结束", "panel2: 共找到：41条资源"});
    QTest::newRow("newxing")
        << "Newxing" << QStringList({"/Code/VB/", "/Code/VB/index_2.html", "/Code/VB/index_3.html"})
        << QStringList({"panel1: 共2页,正在查找第2页资源信息。", "panel2: 正在分析数据，请稍候。。当前已经找到：20条资源",
                        "panel1: 共2页,正在查找第3页资源信息。", "panel2: 正在分析数据，请稍候。。当前已经找到：40条资源",
                        "panel1: 搜索结束", "panel2: 共找到：41条资源"});
}

void ListingTest::pagesRequested()
{
    QFETCH(QString, site);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, statusTexts);
    const bool newxing = site == "Newxing";
    // Two pages of 20, then the count test lets page 3 be read too.
    for (int n = 1; n <= 3; ++n) {
        // Pages 1 and 2 hold 20 entries each and page 3 one; ids start at n * 100, so page 3's
        // only row has id 300.
        const QVector<SampleEntry> entries = sampleEntries(QString("P%1-").arg(n), n == 3 ? 1 : 20, n * 100, newxing);
        // Both sites state two pages: Codefans with a count of 2 and a total of 41, Newxing with a
        // total of 40.
        const QString page = newxing ? newxingListPage(entries, 40, n) : codefansListPage(m_server->base(), entries, 2, 41);
        m_server->serve(expected[n - 1], TestResponse::page(gbk(page)));
    }
    run(site, m_server->base() + (newxing ? "/Code/VB/" : "/sort/list_9_"));
    // Pages in flight reach the server in any order.
    QStringList requested = m_server->requests();
    requested.sort();
    QCOMPARE(requested, expected);
    QCOMPARE(m_panels.texts, statusTexts);
    // 41 rows: 20 + 20 from the stated pages and 1 from page 3, the page after the last, which is
    // read as well.
    QCOMPARE(m_list.rowCount(), 41);
    QCOMPARE(m_list.field(40, Field::Name), QString("P3-1"));
    QCOMPARE(m_list.field(40, Field::FileId), QString("300"));
    QCOMPARE(m_list.item(0)->site, site);
    QCOMPARE(m_list.item(40)->site, site);
    QCOMPARE(m_listDoneCalls, 1);
    QCOMPARE(m_lastPage, 3);
}

void ListingTest::cutFailureOnPage3KeepsEarlierRows_data()
{
    // With one page in flight exactly pages 1 to 3 are asked for; with four the count depends on
    // timing and is not checked.
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<int>("requests"); // -1: any number
    QTest::newRow("one page at a time") << 1 << 3;
    QTest::newRow("four pages in flight") << 4 << -1;
}

void ListingTest::cutFailureOnPage3KeepsEarlierRows()
{
    QFETCH(int, inFlight);
    QFETCH(int, requests);
    for (int n = 1; n <= 6; ++n) {
        // Every page states 9 pages and 180 entries.
        QString page = codefansListPage(m_server->base(), sampleEntries(QString("P%1-").arg(n), 20, n * 100, false), 9, 180);
        if (n == 3) {
            int at = -1;
            // Starting at -1 makes the first search begin at 0; five searches land on the fifth
            // entry's size span, so page 3 keeps its first four rows.
            for (int i = 0; i < 5; ++i)
                at = page.indexOf("<span>大小：", at + 1);
            page.replace(at, 9, "<span>尺寸：");
        }
        m_server->serve(QString("/sort/list_9_%1.shtml").arg(n), TestResponse::page(gbk(page)));
    }
    run("codefans", m_server->base() + "/sort/list_9_", QString(), inFlight);
    // Pages fetched ahead of the broken one add nothing.
    QCOMPARE(m_list.rowCount(), 44);
    QCOMPARE(m_list.field(43, Field::Name), QString("P3-4"));
    QCOMPARE(m_panels.texts.mid(m_panels.texts.size() - 2),
             QStringList({"panel1: 列表不完整：第3页读取失败", "panel2: 共找到：44条资源"}));
    QCOMPARE(m_listDoneCalls, 1);
    if (requests >= 0)
        QCOMPARE(m_server->requests().size(), requests);
}

void ListingTest::pagesArrivingOutOfOrderAddRowsInOrder()
{
    // Page 2 answers last; its rows still come before those of pages 3 to 5.
    const auto gate = std::make_shared<TestGate>();
    for (int n = 1; n <= 6; ++n) {
        // Five pages are stated with a total of 101, so page 6 is the one after the last and holds
        // a single entry.
        const int entries = n == 6 ? 1 : 20;
        TestResponse page = TestResponse::page(gbk(codefansListPage(
            m_server->base(), sampleEntries(QString("P%1-").arg(n), entries, n * 100, false), 5, 101)));
        if (n == 2)
            page.gate = gate;
        m_server->serve(QString("/sort/list_9_%1.shtml").arg(n), page);
    }
    // Page 2 is held until pages 1 and 3 to 5, those in flight with it, have
    // gone out.
    QTimer::singleShot(0, [&] {
        QTRY_COMPARE(m_server->answered().size(), 4);
        gate->open();
    });
    run("codefans", m_server->base() + "/sort/list_9_");
    QCOMPARE(m_list.rowCount(), 101);
    // Each page's first row sits at a multiple of 20, so rows follow page order, not arrival
    // order.
    for (int n = 1; n <= 5; ++n)
        QCOMPARE(m_list.field((n - 1) * 20, Field::Name), QString("P%1-1").arg(n));
    QCOMPARE(m_list.field(100, Field::Name), QString("P6-1"));
    // Six panel1 texts: pages 2 to 6 announced with the count of 5, then the end text.
    QStringList pageTexts = m_panels.texts.filter("panel1");
    QCOMPARE(pageTexts.size(), 6);
    for (int n = 2; n <= 6; ++n)
        QCOMPARE(pageTexts.at(n - 2), QString("panel1: ") + ListingPageText("5", n));
    QCOMPARE(pageTexts.last(), QString("panel1: 搜索结束"));
}

void ListingTest::pageCountShrinksBetweenPages()
{
    // Page 1 states five pages, page 2 only two: the run ends after page 3,
    // and pages 4 and 5, already in flight, add nothing.
    for (int n = 1; n <= 6; ++n) {
        // Page 1 states five pages and every later page two, each with a total of 100.
        const QString page = codefansListPage(m_server->base(), sampleEntries(QString("P%1-").arg(n), 20, n * 100, false),
                                              n == 1 ? 5 : 2, 100);
        m_server->serve(QString("/sort/list_9_%1.shtml").arg(n), TestResponse::page(gbk(page)));
    }
    run("codefans", m_server->base() + "/sort/list_9_");
    // 60 rows: pages 1 and 2 and page 3, the page after the newly stated last.
    QCOMPARE(m_list.rowCount(), 60);
    QCOMPARE(m_list.field(59, Field::Name), QString("P3-20"));
    QVERIFY(!m_server->requests().contains("/sort/list_9_6.shtml"));
    QCOMPARE(m_panels.texts.filter("panel1"),
             QStringList({"panel1: 共5页,正在查找第2页资源信息。", "panel1: 共2页,正在查找第3页资源信息。", "panel1: 搜索结束"}));
    QCOMPARE(m_panels.texts.last(), QString("panel2: 共找到：60条资源"));
    QCOMPARE(m_listDoneCalls, 1);
}

void ListingTest::fetchFailures_data()
{
    // Chooses whether page 1 or a later page is fetched from a base no server answers.
    QTest::addColumn<bool>("firstPage");
    QTest::newRow("first page") << true;
    QTest::newRow("later page") << false;
}

void ListingTest::fetchFailures()
{
    QFETCH(bool, firstPage);
    // Page 1 comes from the list prefix, later pages from the Newxing base,
    // which here points at a port nobody listens on.
    const QVector<SampleEntry> entries = sampleEntries("N", 20, 1, true);
    // The total of 60 makes three Newxing pages, so pages 2 and 3 would come from the Newxing
    // base.
    m_server->serve("/Code/VB/", TestResponse::page(gbk(newxingListPage(entries, 60, 1))));
    const QString listUrl = (firstPage ? refusedBase() : m_server->base()) + "/Code/VB/";
    m_panels.texts = QStringList{"before"};
    if (firstPage) {
        const ListingResult result = run("Newxing", listUrl, refusedBase());
        QVERIFY(result.firstPageFailed);
        QVERIFY(!result.error.isEmpty());
        // When page 1 fails, the run leaves no panel texts, no rows and no listingFinished.
        QCOMPARE(m_panels.texts, QStringList());
        QCOMPARE(m_list.rowCount(), 0);
        QCOMPARE(m_listDoneCalls, 0);
    } else {
        const ListingResult result = run("Newxing", listUrl, refusedBase());
        QVERIFY(!result.firstPageFailed);
        // Page 2 of the 3 the total states could not be fetched.
        QCOMPARE(result.failedPage, 2);
        QVERIFY(!result.error.isEmpty());
        // Page 1's 20 rows stay and panel2 counts them as for a normal end.
        QCOMPARE(m_list.rowCount(), 20);
        QCOMPARE(m_panels.texts.last(), QString("panel2: 共找到：20条资源"));
        QCOMPARE(m_listDoneCalls, 1);
    }
}

void ListingTest::droppedListingAddsNothing()
{
    // Pages 3 to 5 have come and wait for page 2, held at the gate; the
    // listing's owner drops it as page 2 is added.
    const auto gate = std::make_shared<TestGate>();
    for (int n = 1; n <= 6; ++n) {
        // Five pages stated with a total of 120; page 2's answer waits at the gate.
        TestResponse page = TestResponse::page(gbk(codefansListPage(
            m_server->base(), sampleEntries(QString("P%1-").arg(n), 20, n * 100, false), 5, 120)));
        if (n == 2)
            page.gate = gate;
        m_server->serve(QString("/sort/list_9_%1.shtml").arg(n), page);
    }
    m_list.clear();
    const CodefansSite codefans(m_server->base());
    auto job = makeLater<ListingJob>(m_web, quickLimits(2000), codefans, m_server->base() + "/sort/list_9_", m_list,
                                     m_panels);
    QSignalSpy finished(job.get(), &ListingJob::finished);
    // Resets the job from inside its own pageAdded handler, as soon as page 2 has been added.
    connect(job.get(), &ListingJob::pageAdded, this, [&job](int page) {
        if (page == 2)
            job.reset();
    });
    job->start();
    // Four answers (page 1 and pages 3 to 5) go out before the gate lets page 2 through.
    QTRY_COMPARE(m_server->answered().size(), 4);
    gate->open();
    // Waits for the job pointer to become empty after the reset in the handler.
    QTRY_VERIFY(!job);
    QTRY_COMPARE(m_server->answered().size(), 5);
    QTest::qWait(100); // nothing more may come
    // Only pages 1 and 2 add rows, and finished is never emitted.
    QCOMPARE(m_list.rowCount(), 40);
    QCOMPARE(finished.size(), 0);
}

void ListingTest::cancelledListingAddsNothing()
{
    // The old Codefans listing states five pages, so without the cancel it would go on to page 2.
    m_server->serve("/sort/list_9_1.shtml", TestResponse::page(gbk(codefansListPage(
                                                m_server->base(), sampleEntries("Old", 20, 1, false), 5, 100))));
    m_server->serve("/Code/VB/", TestResponse::page(gbk(newxingListPage(sampleEntries("New", 3, 500, true), 3, 1))));
    const CodefansSite codefans(m_server->base());
    // The old job shares the model and panels with the Newxing run below and stays alive until the
    // test returns.
    ListingJob old(m_web, quickLimits(2000), codefans, m_server->base() + "/sort/list_9_", m_list, m_panels);
    QSignalSpy oldFinished(&old, &ListingJob::finished);
    old.start();
    // Cancelled right after start, before page 1 can answer.
    old.cancel();
    QVERIFY(!old.isRunning());

    run("Newxing", m_server->base() + "/Code/VB/");

    QCOMPARE(oldFinished.size(), 0);
    QVERIFY(!m_server->requests().contains("/sort/list_9_2.shtml"));
    // Only the Newxing run's three rows are in the model.
    QCOMPARE(m_list.rowCount(), 3);
    QCOMPARE(m_list.field(0, Field::Name), QString("New1"));
    QCOMPARE(m_listDoneCalls, 1);
    QCOMPARE(m_panels.texts.last(), QString("panel2: 共找到：3条资源"));
}

void ListingTest::incompleteListings_data()
{
    QTest::addColumn<int>("pageCount"); // stated by every page
    QTest::addColumn<int>("badPage");
    QTest::addColumn<QByteArray>("badAnswer"); // empty: not served, a 404
    QTest::addColumn<int>("failedPage");
    QTest::addColumn<QString>("reason"); // a part of it

    // A bad page inside the stated four keeps the earlier rows and names its page and reason.
    QTest::newRow("page 2 answers 404") << 4 << 2 << QByteArray() << 2 << "HTTP status 404";
    QTest::newRow("page 3 cannot be cut") << 4 << 3 << QByteArray("<html>busy</html>") << 3 << "cannot be read";
    QTest::newRow("the last page answers 404") << 4 << 4 << QByteArray() << 4 << "HTTP status 404";
    // Page 5 is the page after the last; its 404 is not a failure, so failedPage is 0 and the
    // reason empty.
    QTest::newRow("the page after the last answers 404") << 4 << 5 << QByteArray() << 0 << "";
}

void ListingTest::incompleteListings()
{
    QFETCH(int, pageCount);
    QFETCH(int, badPage);
    QFETCH(QByteArray, badAnswer);
    QFETCH(int, failedPage);
    QFETCH(QString, reason);
    // Serves pages 1 to pageCount + 1, each stating the same count; the bad page is either left
    // unserved or given a page without a list.
    for (int n = 1; n <= pageCount + 1; ++n) {
        const QString target = QString("/sort/list_9_%1.shtml").arg(n);
        if (n != badPage) {
            const auto entries = sampleEntries(QString("P%1-").arg(n), 20, n * 100, false);
            m_server->serve(target, TestResponse::page(gbk(codefansListPage(m_server->base(), entries, pageCount,
                                                                            pageCount * 20, n))));
        } else if (!badAnswer.isEmpty()) {
            m_server->serve(target, TestResponse::page(badAnswer));
        }
    }
    const ListingResult result = run("codefans", m_server->base() + "/sort/list_9_");

    QVERIFY(!result.firstPageFailed);
    QCOMPARE(result.failedPage, failedPage);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    // The rows before the page stay, and panel 2 counts them as usual.
    QCOMPARE(m_list.rowCount(), (std::min(badPage, pageCount + 1) - 1) * 20);
    QCOMPARE(m_panels.texts.last(), QString("panel2: 共找到：%1条资源").arg(m_list.rowCount()));
}

void ListingTest::failingPageTriedAgain_data()
{
    QTest::addColumn<int>("status"); // of the failing answers; 0: cut short after some bytes
    QTest::addColumn<int>("failures"); // the tries are 3
    QTest::addColumn<int>("requests"); // of page 3
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("panel1"); // the last text

    // A failing answer is tried again up to three tries in all: two failures still reach the page
    // (3 requests, 80 rows), three leave page 3 failed with 40 rows.
    QTest::newRow("503 once") << 503 << 1 << 2 << 80 << "搜索结束";
    QTest::newRow("503 twice") << 503 << 2 << 3 << 80 << "搜索结束";
    QTest::newRow("503 as often as the tries") << 503 << 3 << 3 << 40 << "列表不完整：第3页读取失败";
    QTest::newRow("cut short twice") << 0 << 2 << 3 << 80 << "搜索结束";
    QTest::newRow("cut short as often as the tries") << 0 << 3 << 3 << 40 << "列表不完整：第3页读取失败";
    // A failure a later try would meet again is not tried again.
    QTest::newRow("404 once") << 404 << 1 << 1 << 40 << "列表不完整：第3页读取失败";
}

// Page 5, after the four stated, is not served, so its 404 ends a complete listing.
void ListingTest::failingPageTriedAgain()
{
    QFETCH(int, status);
    QFETCH(int, failures);
    QFETCH(int, requests);
    QFETCH(int, rows);
    QFETCH(QString, panel1);
    // Four pages stated (the one after them is not there); page 3 fails
    // `failures` times, then comes.
    for (int n = 1; n <= 4; ++n) {
        const QString target = QString("/sort/list_9_%1.shtml").arg(n);
        const auto entries = sampleEntries(QString("P%1-").arg(n), 20, n * 100, false);
        const QByteArray page = gbk(codefansListPage(m_server->base(), entries, 4, 80, n));
        if (n == 3) {
            TestResponse failing = TestResponse::page("<html>busy</html>", status);
            // Status 0 stands for an answer with status 200 that declares the full length but
            // sends only half the body.
            if (status == 0) {
                failing.status = 200;
                failing.mode = TestResponse::Mode::Short;
                failing.body = page.left(page.size() / 2);
                failing.declaredLength = page.size();
            }
            // Each serveFirst adds one failing answer to page 3, given before the page itself.
            for (int i = 0; i < failures; ++i)
                m_server->serveFirst(target, failing);
        }
        m_server->serve(target, TestResponse::page(page));
    }
    const ListingResult result = run("codefans", m_server->base() + "/sort/list_9_");

    QCOMPARE(m_server->requests().count("/sort/list_9_3.shtml"), requests);
    QCOMPARE(m_list.rowCount(), rows);
    // With 80 rows the listing is complete and no page is named; otherwise page 3 is.
    QCOMPARE(result.failedPage, rows == 80 ? 0 : 3);
    QCOMPARE(m_panels.texts.filter("panel1").last(), "panel1: " + panel1);
    QCOMPARE(m_panels.texts.last(), QString("panel2: 共找到：%1条资源").arg(rows));
}

void ListingTest::rowLimit_data()
{
    QTest::addColumn<bool>("newxing");
    QTest::addColumn<QString>("total");
    // Codefans pages state 3 pages and a total of 60; the total text also goes through toInt into
    // codefansListPage.
    QTest::newRow("codefans, 3 pages") << false << "60";
    // A count past 32 bits states more pages than any listing reads: the
    // rows are kept up to the limit, as for any other count.
    QTest::newRow("newxing, total past 32 bits") << true << "2147483648";
    QTest::newRow("newxing, total of 10^20") << true << "100000000000000000000";
}

void ListingTest::rowLimit()
{
    QFETCH(bool, newxing);
    QFETCH(QString, total);
    // Four pages of 20 are served, more than the limit of 30 can take.
    for (int n = 1; n <= 4; ++n) {
        const auto entries = sampleEntries(QString("P%1-").arg(n), 20, n * 100, newxing);
        if (newxing) {
            m_server->serve(n == 1 ? QString("/Code/VB/") : QString("/Code/VB/index_%1.html").arg(n),
                            TestResponse::page(gbk(newxingListPage(entries, 0, n).replace("总数：0", "总数：" + total))));
        } else {
            m_server->serve(QString("/sort/list_9_%1.shtml").arg(n),
                            TestResponse::page(gbk(codefansListPage(m_server->base(), entries, 3, total.toInt(), n))));
        }
    }
    m_maxRows = 30;
    // Puts the default limit back when the test returns, even after a failed check.
    const auto defaultLimit = qScopeGuard([this] { m_maxRows = ListingJob::DefaultMaxRows; });
    const ListingResult result = newxing ? run("Newxing", m_server->base() + "/Code/VB/", m_server->base())
                                         : run("codefans", m_server->base() + "/sort/list_9_");

    QVERIFY(result.rowLimitReached);
    QCOMPARE(m_list.rowCount(), 30);
    // Row 29 is the tenth row of page 2, as 20 rows come from page 1 and 10 from page 2.
    QCOMPARE(m_list.field(29, Field::Name), QString("P2-10"));
    QCOMPARE(m_panels.texts.mid(m_panels.texts.size() - 2),
             QStringList({"panel1: 搜索结束", "panel2: " + ListingLimitText(30)}));
    QCOMPARE(m_listDoneCalls, 1);
}

// Runs the tests without a GUI application; the class is declared in this file with Q_OBJECT, so
// its moc output is included below.
QTEST_GUILESS_MAIN(ListingTest)
#include "tst_listing.moc"
