/*
 * Drives a shown Form1 with mouse clicks and direct calls, against a local TestServer for the site
 * pages and a RecordingShell whose calls list holds the messages, opened addresses and exit codes
 * the window asks for. Each test builds its window with makeForm, which creates a Session kept in
 * m_sessions. init resets config, limits and shell for each test, and cleanup drops
 * deferred-deleted jobs before those sessions go. The tests cover listing a category, failures on
 * its first page, a batch download with per-row failure marks, a damaged history file, status
 * texts that must fit, skin files and translucency, the about box and closing.
 */
#include "app/form1.h"
#include "app/resultlistview.h"
#include "app/sitetree.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "cellpixels.h"
#include "jobs/listingjob.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "rararchive.h"
#include "recordingshell.h"
#include "session/session.h"
#include "sitepages.h"
#include "testserver.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// An archive that checks out, as the sites' downloads are.
QByteArray checkedArchive()
{
    return StoredRarArchive({{"readme.txt", "archive"}}, QDateTime(QDate(2013, 8, 20), QTime(12, 0)));
}

// The real message box, with the addresses it would open recorded instead.
class BoxShell : public DesktopShell
{
public:
    // Every address the box asks to open, in order.
    QStringList opened;

protected:
    // Returns true so the caller sees the open as done, while nothing is launched.
    bool openUrl(const QUrl &url) override
    {
        opened << url.toString();
        return true;
    }
};

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void titleNamesTheVersion();
    void doubleClickOnCategoryLists();
    void firstPageFailureIsToldInABox_data();
    void firstPageFailureIsToldInABox();
    void doubleClickOnSiteHeadingLeavesTheList();
    void batchMarksCanBeRead();
    void damagedHistoryIsToldInPanel2();
    void statusTextsFit_data();
    void statusTextsFit();
    void skinAndGlass_data();
    void skinAndGlass();
    void aboutBoxClosesItself();
    void closingOpensHomePageAndEnds();

private:
    // A window over a session of its own, which lives until the test ends.
    std::unique_ptr<Form1> makeForm(const Form1Options &options = {}, const QString &historyPath = QString());
    // Each session stays in m_sessions until cleanup, so a window can be destroyed before the
    // session it uses.
    Session &newSession(const QString &historyPath = QString());
    void doubleClick(QTreeWidgetItem *node);

    TestServer m_server;
    Config m_config;
    WebLimits m_limits;
    RecordingShell m_shell;
    std::vector<std::unique_ptr<Session>> m_sessions;
    // Handed over as the skin folder when a test names none, so no skin file on the machine
    // changes the style sheet.
    QTemporaryDir m_emptyFolder;
};

void Form1Test::init()
{
    // Both site bases point at the one local server, so every page request lands in m_server.
    m_config = Config();
    m_config.codefansBase = m_server.base();
    m_config.newxingBase = m_server.base();
    m_config.homePage = "http://home.test/";
    m_limits = WebLimits();
    // Nothing a test told the shell (answers, a folder to pick) outlives it.
    m_shell = RecordingShell();
    m_server.clearRequests();
}

void Form1Test::cleanup()
{
    // The style sheet is set on the whole application; a skin loaded by one test would otherwise
    // carry into the next.
    qApp->setStyleSheet(QString());
    // The jobs the windows dropped go before the sessions they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_sessions.clear();
}

Session &Form1Test::newSession(const QString &historyPath)
{
    m_sessions.push_back(std::make_unique<Session>(m_config, m_limits, historyPath));
    return *m_sessions.back();
}

std::unique_ptr<Form1> Form1Test::makeForm(const Form1Options &options, const QString &historyPath)
{
    Form1Options o = options;
    // Same reason as m_emptyFolder: no skin unless the test supplies its own folders.
    if (o.skinFolders.isEmpty())
        o.skinFolders = QStringList{m_emptyFolder.path()};
    auto form = std::make_unique<Form1>(newSession(historyPath), m_shell, o);
    // Timer2 is stopped so whatever it triggers cannot run between a test's steps.
    form->Timer2->stop();
    form->show();
    return form;
}

void Form1Test::doubleClick(QTreeWidgetItem *node)
{
    QTreeWidget *tree = node->treeWidget();
    // Scrolled into view first so the item's rectangle lies inside the viewport and the clicks
    // land on it.
    tree->scrollToItem(node);
    const QPoint at = tree->visualItemRect(node).center();
    // A single click first selects the item, as a user's double click would.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    auto *form = qobject_cast<Form1 *>(tree->window());
    // The spy exists before the double click, so a listingFinished emitted during it still counts.
    QSignalSpy listed(form, &Form1::listingFinished);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
    // A listing, if one started, runs to its end.
    if (form->isListing())
        QVERIFY(listed.wait(10000));
}

void Form1Test::titleNamesTheVersion()
{
    auto form = makeForm();
    QCOMPARE(form->windowTitle(), QString("Tarnwick 版本:V2.1.2 By Brindlet （永久免费） 最终版"));
}

void Form1Test::firstPageFailureIsToldInABox_data()
{
    QTest::addColumn<QString>("answer"); // how the first page answers
    QTest::addColumn<QString>("kind");   // what the box calls the failure

    QTest::newRow("nobody listens") << "refused" << "无法连接服务器";
    QTest::newRow("silence") << "stall" << "连接超时";
    QTest::newRow("a page too large") << "large" << "页面过大";
    // A page that came but holds no list is no empty category.
    QTest::newRow("service unavailable") << "503" << "服务器返回错误：503";
    QTest::newRow("a maintenance page") << "maintenance" << "页面内容无法识别";
}

void Form1Test::firstPageFailureIsToldInABox()
{
    QFETCH(QString, answer);
    QFETCH(QString, kind);
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    // The probe only supplies a free port; once closed, the refused row points the first site's
    // base at it.
    if (answer == "refused")
        m_config.codefansBase = QString("http://127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    // The default answer, used by the stall row, sends two bytes and then stops until the 300 ms
    // stall limit set below.
    TestResponse page = TestResponse::page("<html>");
    page.mode = TestResponse::Mode::Stall;
    page.stallAfter = 2;
    if (answer == "large") {
        page = TestResponse::page("");
        // 64 KiB against the 16 KiB page limit set below.
        page.generatedSize = 64 * 1024;
    } else if (answer == "503") {
        page = TestResponse::page("<html>Service Unavailable</html>", 503);
    } else if (answer == "maintenance") {
        // A readable page without any list, which must be told apart from an empty category.
        page = TestResponse::page(gbk("<html><body>网站维护中</body></html>"));
    }
    m_server.serve("/sort/list_9_1.shtml", page);
    m_limits.stallTimeoutMs = 300;
    m_limits.maxPageBytes = 16 * 1024;
    // The page is still tried again before the box, with short pauses.
    m_limits.retryDelaysMs = {10};
    auto form = makeForm();
    // Child 0 of the first heading is the category whose first list page is /sort/list_9_1.shtml,
    // as the expected address below shows.
    doubleClick(form->TreeView1->topLevelItem(0)->child(0));

    // The kind of failure and the address in the box, the detail in its tool tip.
    const QString url = m_config.codefansBase + "/sort/list_9_1.shtml";
    // One warning box only, after the retry; its fields are title, text and icon joined by |, the
    // text joining kind and address with CR LF pairs.
    QCOMPARE(m_shell.calls, QStringList{"message 读取失败|无法读取该分类的列表页：\r\n\r\n" + kind + "\r\n\r\n" + url + "|warning"});
    QVERIFY(!m_shell.lastDetail.isEmpty());
    QCOMPARE(form->ListView1->resultModel()->rowCount(), 0);
    // Panel 1 shows the author contact, as it does when no listing has run.
    QCOMPARE(form->StatusBar1->panelText(1), m_config.authorContact);
}

void Form1Test::doubleClickOnCategoryLists()
{
    m_server.serve("/sort/list_9_1.shtml",
                   TestResponse::page(gbk(codefansListPage(m_server.base(), sampleEntries("示例", 3, 40, false), 0, 3))));
    auto form = makeForm();
    QTreeWidgetItem *vb = form->TreeView1->topLevelItem(0)->child(0);
    doubleClick(vb);

    // Three entries and a page count of 0 fit on one page, so only the first list page is fetched.
    QCOMPARE(m_server.requests(), QStringList({"/sort/list_9_1.shtml"}));
    QCOMPARE(form->browsingState().site, QString("Codefans"));
    // listUrl holds the list address without the page number and extension.
    QCOMPARE(form->browsingState().listUrl, m_server.base() + "/sort/list_9_");
    QCOMPARE(form->ListView1->resultModel()->rowCount(), 3);
    QCOMPARE(form->ListView1->resultModel()->field(2, Field::Name), QString("示例3"));
    // The last listed row, index 2, ends up selected.
    QCOMPARE(form->ListView1->resultModel()->selectedRow(), 2);
    QCOMPARE(form->StatusBar1->panelText(1), QString("搜索结束"));
    QCOMPARE(form->StatusBar1->panelText(2), QString("共找到：3条资源"));

    // Listing the same category again starts from page 1 on an emptied list.
    doubleClick(vb);
    // The second double click fetches page 1 again, and the count stays 3 rather than 6.
    QCOMPARE(m_server.requests().size(), 2);
    QCOMPARE(form->ListView1->resultModel()->rowCount(), 3);
}

void Form1Test::doubleClickOnSiteHeadingLeavesTheList()
{
    auto form = makeForm();
    ResultItem old;
    old.name = "old";
    old.checked = true;
    // A checked row put in by hand, which the heading clicks must leave as it is.
    form->ListView1->resultModel()->appendRows({old});
    form->TreeView1->collapseAll();
    QTreeWidgetItem *heading = form->TreeView1->topLevelItem(1);

    // It opens the heading, and a second one closes it.
    doubleClick(heading);
    QVERIFY(heading->isExpanded());
    doubleClick(heading);
    QVERIFY(!heading->isExpanded());

    // The browsing state takes the heading's value instead of a site name.
    QCOMPARE(form->browsingState().site, QString("父节点"));
    QCOMPARE(form->ListView1->resultModel()->rowCount(), 1);
    QVERIFY(form->ListView1->resultModel()->isChecked(0));
    QCOMPARE(m_server.requests(), QStringList());
    QCOMPARE(form->StatusBar1->panelText(1), m_config.authorContact);
    QCOMPARE(form->StatusBar1->panelText(2), m_config.shareLine());
}

void Form1Test::batchMarksCanBeRead()
{
    m_server.serve("/sort/list_9_1.shtml",
                   TestResponse::page(gbk(codefansListPage(m_server.base(), sampleEntries("示例", 3, 40, false), 0, 3))));
    // Rows 0 and 2 (ids 40 and 42) get a valid archive and row 1 (id 41) a 404, so the batch ends
    // with two done and one failed.
    for (int id : {40, 42})
        m_server.serve(QString("/download.php?softid=%1&type=dx").arg(id), TestResponse::page(checkedArchive()));
    m_server.serve("/download.php?softid=41&type=dx", TestResponse::page("gone", 404));
    QTemporaryDir folder;
    // The shell hands this folder to the window when it asks where to save.
    m_shell.folderToPick = folder.path();
    auto form = makeForm();
    QTreeWidgetItem *vb = form->TreeView1->topLevelItem(0)->child(0);
    doubleClick(vb);
    ResultListView *list = form->ListView1;
    // Column 1's width before the batch; the failure mark must neither narrow it nor be cut off.
    const int listedWidth = list->columnWidth(1);

    // Command2 starts the batch download of the listed rows.
    QTest::mouseClick(form->Command2, Qt::LeftButton);

    // Polls with events running, for up to 10 s, until the batch's summary appears.
    QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar1->panelText(2), QString("下载结束：2个下载完毕，1个下载失败！"), 10000);
    QCOMPARE(list->resultModel()->field(1, Field::Category), QString("下载失败"));
    QVERIFY(list->columnWidth(1) >= listedWidth);
    for (int row = 0; row < 3; ++row)
        QVERIFY(list->columnWidth(1) >= list->sizeHintForIndex(list->model()->index(row, 1)).width());
    // The failed row is drawn in red, the others in the list's own colour.
    const auto textColour = [list](int row) {
        // Any strongly red pixel in column 2 of the row counts as red text; otherwise an invalid
        // QColor comes back.
        for (const QColor &c : CellPixels(*list, row, 2)) {
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80)
                return QColor(Qt::red);
        }
        return QColor();
    };
    // Selection is cleared so the highlight does not hide the text colour.
    list->clearSelection();
    QCOMPARE(textColour(1), QColor(Qt::red));
    QCOMPARE(textColour(0), QColor());
    QCOMPARE(textColour(2), QColor());

    // The next listing starts in the list's own colour.
    doubleClick(vb);
    list->clearSelection();
    // After the new listing row 1 is no longer red.
    QCOMPARE(textColour(1), QColor());
}

void Form1Test::damagedHistoryIsToldInPanel2()
{
    QTemporaryDir data;
    QFile damaged(data.filePath("history.sqlite"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // 4096 bytes of x, which the history cannot open as a database.
    damaged.write(QByteArray(4096, 'x'));
    damaged.close();
    auto form = makeForm({}, damaged.fileName());
    // Told once the window is up, not before its first frame.
    QTRY_COMPARE(form->StatusBar1->panelText(2), "下载记录无法使用，下载照常进行：" + damaged.fileName());
}

void Form1Test::statusTextsFit_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("whole"); // else shortened with "…"

    // A default Config rather than m_config, as data functions run before init.
    const Config defaults;
    QTest::newRow("contact") << 1 << defaults.authorContact << true;
    QTest::newRow("share line") << 2 << defaults.shareLine() << true;
    QTest::newRow("listing page") << 1 << ListingPageText("999", 999) << true;
    QTest::newRow("listing count") << 2 << "正在分析数据，请稍候。。当前已经找到：9999条资源" << true;
    QTest::newRow("listing end") << 2 << "共找到：9999条资源" << true;
    QTest::newRow("listing stopped") << 1 << ListingStoppedText() << true;
    QTest::newRow("progress") << 1 << DownloadProgressText(100) << true;
    // Each state value from 1 to 10 gets its own row.
    for (int state = 1; state <= 10; ++state)
        QTest::addRow("state %d", state) << 3 << DownloadStateText(FileTransfer::State(state)) << true;
    QTest::newRow("downloading") << 2 << "正在下载[ 一个十五个字的源码名称示例程序 ],请稍候。。 " << true;
    QTest::newRow("batch end with failures") << 2 << "下载结束：999个下载完毕，999个下载失败！" << true;
    // Ten repeats of a seven-character name cannot fit panel 2, so this row must be shortened.
    QTest::newRow("a name too long") << 2 << "正在下载[ " + QString("很长的源码名称").repeated(10) + " ],请稍候。。 "
                                     << false;
    QTest::newRow("index search end") << 1 << IndexSearchDone() << true;
    QTest::newRow("index found") << 2 << IndexFoundText(99999, 2000) << true;
    QTest::newRow("index found past the cap") << 2 << IndexFoundText(10000, 2000, true) << true;
    QTest::newRow("index empty") << 2 << IndexEmptyText() << true;
    QTest::newRow("index hint") << 2 << IndexSearchHint() << true;
    QTest::newRow("index busy") << 2 << IndexBusyText() << true;
}

void Form1Test::statusTextsFit()
{
    QFETCH(int, panel);
    QFETCH(QString, text);
    QFETCH(bool, whole);
    auto form = makeForm();
    auto *label = form->StatusBar1->findChild<QLabel *>(QString("Panel%1").arg(panel));
    QVERIFY(label);

    form->StatusBar1->setPanelText(panel, text);
    QCOMPARE(form->StatusBar1->panelText(panel), text);
    // Texts in quick succession show within a tenth of a second.
    QTRY_VERIFY(label->text() == text || label->toolTip() == text);
    // The label must not ask for more width than it has and must end inside the status bar.
    QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(label->text()));
    QVERIFY(label->geometry().right() < form->StatusBar1->width());
    if (whole) {
        QCOMPARE(label->text(), text);
    } else {
        // A shortened text ends in U+2026, keeps the start of the full text and carries the whole
        // text in its tool tip.
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(text.startsWith(label->text().chopped(1)));
        QCOMPARE(label->toolTip(), text);
    }
}

void Form1Test::skinAndGlass_data()
{
    // Skin files in the user's config folder and in the program's folder;
    // empty: none there.
    QTest::addColumn<QByteArray>("configSkin");
    QTest::addColumn<QByteArray>("programSkin");
    QTest::addColumn<QString>("styleSheet");

    const QByteArray red("QPushButton { color: #800000; }");
    const QByteArray blue("QPushButton { color: #000080; }");
    // Bytes that must be rejected as a skin's text.
    const QByteArray notText("\xff\xfe\x00\x01", 4);
    QTest::newRow("no skin file") << QByteArray() << QByteArray() << QString();
    QTest::newRow("program's folder") << QByteArray() << red << QString(red);
    QTest::newRow("config folder first") << blue << red << QString(blue);
    // An unreadable skin in the config folder does not end the search: the program folder's file
    // is used.
    QTest::newRow("config skin not text") << notText << red << QString(red);
    // With only an unreadable skin no style sheet is set.
    QTest::newRow("not text") << QByteArray() << notText << QString();
}

void Form1Test::skinAndGlass()
{
    QFETCH(QByteArray, configSkin);
    QFETCH(QByteArray, programSkin);
    QFETCH(QString, styleSheet);
    QTemporaryDir config;
    QTemporaryDir program;
    // Only non-empty skins are written, each under the same file name in its folder.
    for (const auto &[folder, skin] : {std::pair(&config, configSkin), std::pair(&program, programSkin)}) {
        if (skin.isEmpty())
            continue;
        QFile file(folder->filePath("brindlet.she"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(skin);
    }
    Form1Options options;
    // Config folder first, then program folder: this order decides which skin wins when both
    // exist.
    options.skinFolders = QStringList{config.path(), program.path()};
    auto form = makeForm(options);
    QCOMPARE(qApp->styleSheet(), styleSheet);

    // The platform keeps the opacity in 8 bits.
    const auto translucent = [&form] { return qAbs(form->windowOpacity() - 0.92) < 0.01; };
    // Boli starts checked with the window at about 0.92 opacity; each trigger switches between
    // that and fully opaque.
    QVERIFY(form->Boli->isChecked());
    QVERIFY(translucent());
    form->Boli->trigger();
    QVERIFY(!form->Boli->isChecked());
    // 1.0 is compared exactly; only the translucent value loses precision.
    QCOMPARE(form->windowOpacity(), 1.0);
    form->Boli->trigger();
    QVERIFY(form->Boli->isChecked());
    QVERIFY(translucent());
}

void Form1Test::aboutBoxClosesItself()
{
    BoxShell shell;
    Form1Options options;
    options.skinFolders = QStringList{m_emptyFolder.path()};
    // 200 ms lets the box close itself well inside the 5 s guard below.
    options.aboutTimeoutMs = 200;
    Form1 form(newSession(), shell, options);
    form.show();

    // Should the box not close itself, this fails the test rather than hang it.
    bool stillOpen = false;
    // After 5 s a modal box that is still open is closed and recorded, so the test fails instead
    // of blocking in trigger().
    QTimer::singleShot(5000, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            stillOpen = true;
            box->close();
        }
    });
    // trigger() returns only after the modal box has closed.
    form.abouts->trigger();
    QVERIFY(!stillOpen);
    // Closing the box opens the home page once.
    QCOMPARE(shell.opened, QStringList({"http://home.test/"}));

    // The box's text, as the recording shell sees it.
    Form1 recorded(newSession(), m_shell, options);
    // Called directly, the recording shell records the message, its timeout and the open that
    // follows.
    recorded.about_Click();
    QCOMPARE(m_shell.calls.first(),
             "message 关于|本程序花了四天多的时间专为编程初学者精心打造\r\n\r\n记得常来我们的网盘看看哦！\r\n\r\n"
             "http://home.test/\r\n\r\n"
                 + m_config.authorContact + "\r\n\r\n" + m_config.groupContact + "|information");
    QCOMPARE(m_shell.lastTimeoutMs, 200);
    QCOMPARE(m_shell.calls.last(), QString("open http://home.test/"));
}

void Form1Test::closingOpensHomePageAndEnds()
{
    auto form = makeForm();
    form->close();
    // Closing opens the home page first, then ends the program with 0.
    QCOMPARE(m_shell.calls, QStringList({"open http://home.test/", "exit 0"}));

    // With no home page configured, closing only exits.
    m_config.homePage.clear();
    m_shell.calls.clear();
    auto quiet = makeForm();
    quiet->close();
    QCOMPARE(m_shell.calls, QStringList({"exit 0"}));
}

QTEST_MAIN(Form1Test)
#include "tst_form1.moc"
