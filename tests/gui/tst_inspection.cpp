/*
 * Drives a window through its list of results. Picking a row shows the row's details and fetches
 * its detail page and preview picture from a local TestServer. The tests also cover the keyword
 * search, the three mark boxes, the clicks on rows and the pop-up menu, with its browser, copy,
 * open and extract items. Each test builds its window with makeForm, which keeps a Session in
 * m_sessions so the window's reference stays valid. init makes a fresh server and shell, and
 * cleanup runs the deferred deletes before it drops the sessions. PopupForm records menus instead
 * of showing them, and can pick one item by its caption.
 */
#include "app/form1.h"
#include "app/resultlistview.h"
#include "app/sitetree.h"
#include "app/statusbar.h"
#include "model/resultmodel.h"
#include "rararchive.h"
#include "recordingshell.h"
#include "session/session.h"
#include "sitepages.h"
#include "testserver.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

// The colour is irrelevant: the tests only compare the shown pixmap's size with the size encoded
// here, so 40 x 30 and 20 x 10 tell two pictures apart.
QByteArray png(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture address goes in unchanged. The tests pass relative ones such as
// "uploadfile/2/pic.png" and expect the server to be asked for "/uploadfile/2/pic.png", so it
// resolves against the detail page's address.
QString codefansDetailPage(const QString &picture)
{
    return QStringLiteral("<html><body><h1>详细</h1>\r\n<h2>软件截图：</h2>\r\n"
                          "<div id=\"softcontent_main\"><img src=\"%1\" alt=\"截图\"></div></body></html>")
        .arg(picture);
}

// The items are pasted between the parentheses as they are, so an empty string gives "new
// Array()", which is the case with no picture.
QString newxingDetailPage(const QString &arrayItems)
{
    return QStringLiteral("<html><script type=\"text/javascript\">\r\nvar pics = new Array(%1);\r\n</script></html>")
        .arg(arrayItems);
}

// The preview frame's title once a preview has ended, and while one is on its way.
const QString Finished = QStringLiteral("源码预览图获取结束!");
const QString Waiting = QStringLiteral("正在获取预览图，请稍候。。。");

// Read from Frame3's palette; the tests expect red while the Waiting title shows and black at
// every other time.
QColor captionColour(const Form1 &form)
{
    return form.Frame3->palette().color(QPalette::WindowText);
}

// The tests read 800 x 600 as the design's picture, 0 x 0 as a cleared box, and anything else as a
// fetched picture.
QSize shownPicture(const Form1 &form)
{
    return form.Picture1->pixmap().size();
}

// The window's rows. Row numbers in these tests count from 1, as a user
// counts the lines of the list; the model counts from 0.
ResultModel &model(const Form1 &form)
{
    return *form.ListView1->resultModel();
}

// Rows added straight to the list, all checked and the last one selected, as
// a listing leaves them; they name no site, so no preview is fetched.
void addRows(Form1 &form, const QStringList &names)
{
    // Every row gets the same fields except its name, so a test that needs a distinct page address
    // sets it afterwards with setField.
    QVector<ResultItem> rows;
    for (const QString &name : names)
        rows.append({name, "VB源码", "8KB", "WinXP", "2013-08-20", "简介", "http://cf.test/soft/1.shtml", "1", "", true});
    model(form).appendRows(rows);
    // The guard keeps an empty list from asking for the row rowCount() - 1, which would be -1.
    if (!rows.isEmpty())
        model(form).selectRow(model(form).rowCount() - 1);
}

// The three boxes 全选, 反选, 取消 as "1" for checked and "0" for cleared.
QString boxStates(const Form1 &form)
{
    // For example, only 反选 checked gives "010", the form used in checkBoxes_data.
    QString states;
    for (const QCheckBox *box : {form.Check1, form.Check2, form.Check3})
        states += box->isChecked() ? '1' : '0';
    return states;
}

// A window whose pop-up menu is recorded instead of shown; the item in
// `choice`, if any, is then picked as the user would.
class PopupForm : public Form1
{
public:
    using Form1::Form1;
    // Each menu handed to PopupMenu, in order; a test counts them to tell whether a right click
    // opened one.
    QList<QMenu *> shown;
    // The caption to trigger; while it is empty, the menu is only recorded.
    QString choice;

protected:
    // Form1's own PopupMenu is never called, so nothing pops up. A matching item is triggered
    // right away, so its effect is done before the right click returns. Two items sharing the
    // caption would both fire.
    void PopupMenu(QMenu *menu, const QPoint &) override
    {
        shown << menu;
        for (QAction *item : menu->actions()) {
            if (!choice.isEmpty() && item->text() == choice)
                item->trigger();
        }
    }
};

// A right click as the desktop delivers it: the press, the request for a
// context menu, the release.
void rightClick(QWidget *viewport, const QPoint &at)
{
    // The menu event carries both the viewport point and its global position, taken from
    // mapToGlobal, as a desktop menu request does.
    QTest::mousePress(viewport, Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menu);
    QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
}

// The row numbers come out from 1: rows 0 and 2 of the model checked give {1, 3}, matching the
// lists in the data tables.
QList<int> checkedRows(const Form1 &form)
{
    QList<int> rows;
    for (int row = 0; row < model(form).rowCount(); ++row) {
        if (model(form).isChecked(row))
            rows << row + 1;
    }
    return rows;
}

} // namespace

// Every test makes its own window, so no list, mark or panel text carries over from one test to
// the next.
class InspectionTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup()
    {
        // The jobs the windows dropped go before the sessions they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_sessions.clear();
    }
    void pickShowsDetailsAndPreview_data();
    void pickShowsDetailsAndPreview();
    void latestPickWins();
    void failingPageFetch_data();
    void failingPageFetch();
    void detailsFollowTheCurrentRow();
    void listingMovesNoPreview_data();
    void listingMovesNoPreview();
    void search_data();
    void search();
    void nothingToSearch_data();
    void nothingToSearch();
    void checkBoxes_data();
    void checkBoxes();
    void doubleClickTogglesMark();
    void rowClicks_data();
    void rowClicks();
    void popupMenu_data();
    void popupMenu();
    void openDetailPage_data();
    void openDetailPage();
    void downloadedRowItems();
    void copyItems_data();
    void copyItems();
    void closingEndsTheExtraction();

private:
    // The stall timeout defaults to 5000 ms; failingPageFetch passes 300 so its stalled page gives
    // up quickly.
    std::unique_ptr<PopupForm> makeForm(int fetchTimeoutMs = 5000);
    // Lists the VB category of `site` with `count` entries from the server.
    void list(Form1 &form, const QString &site, int count);
    void clickRow(Form1 &form, int row);

    // Held by pointer so init can replace it; served paths and recorded requests start empty in
    // every test.
    std::unique_ptr<TestServer> m_server;
    // Rebuilt in init with both sites pointing at the test server and no home page.
    Config m_config;
    // The sessions of the windows a test made; they go when the test ends.
    std::vector<std::unique_ptr<Session>> m_sessions;
    RecordingShell m_shell;
    // Given to each window as its only skin folder.
    QTemporaryDir m_emptyFolder;
};

void InspectionTest::init()
{
    m_server = std::make_unique<TestServer>();
    m_config = Config();
    m_config.codefansBase = m_server->base();
    m_config.newxingBase = m_server->base();
    m_config.homePage.clear();
    // Nothing a test told the shell (answers, a folder to pick) outlives it.
    m_shell = RecordingShell();
}

std::unique_ptr<PopupForm> InspectionTest::makeForm(int fetchTimeoutMs)
{
    Form1Options options;
    options.skinFolders = QStringList{m_emptyFolder.path()};
    WebLimits limits;
    limits.stallTimeoutMs = fetchTimeoutMs;
    // The vector holds unique_ptrs, so each Session stays put when the vector grows and the
    // window's reference to it stays valid until cleanup.
    m_sessions.push_back(std::make_unique<Session>(m_config, limits));
    auto form = std::make_unique<PopupForm>(*m_sessions.back(), m_shell, options);
    form->Timer2->stop();
    form->show();
    return form;
}

void InspectionTest::list(Form1 &form, const QString &site, int count)
{
    // Any site other than "Newxing" lists Codefans.
    const bool newxing = site == "Newxing";
    // With count 3 the rows are 源码1 to 源码3. The tests find row 2's detail page at "/soft/2.shtml"
    // or "/Code/VB/2.html", so the ids count from 1.
    const QVector<SampleEntry> entries = sampleEntries("源码", count, 1, newxing);
    if (newxing)
        m_server->serve("/Code/VB/", TestResponse::page(gbk(newxingListPage(entries, count, 1))));
    else
        m_server->serve("/sort/list_9_1.shtml",
                        TestResponse::page(gbk(codefansListPage(m_server->base(), entries, 0, count))));
    // Top-level node 0 is Codefans and 1 is Newxing; child 0 is the category the server answers
    // for.
    QTreeWidgetItem *category = form.TreeView1->topLevelItem(newxing ? 1 : 0)->child(0);
    form.TreeView1->setCurrentItem(category);
    form.TreeView1_Click();
    // The spy is made before the double click so it cannot miss the listingFinished that the
    // double click starts.
    QSignalSpy listed(&form, &Form1::listingFinished);
    form.TreeView1_DblClick();
    QVERIFY(listed.wait(10000));
    // A failing QCOMPARE only returns from this helper; the calling test goes on.
    QCOMPARE(model(form).rowCount(), count);
    // Cleared so that the later request checks see only what the test itself caused.
    m_server->clearRequests();
}

void InspectionTest::clickRow(Form1 &form, int row)
{
    ResultListView *list = form.ListView1;
    // Converts the row number, which counts from 1. Column 2 is the size cell, away from the check
    // box, so the click picks the row without toggling its mark.
    const QModelIndex cell = list->model()->index(row - 1, 2);
    // Scrolled first so that visualRect gives a point inside the viewport, even for rows below the
    // fold.
    list->scrollTo(cell);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(cell).center());
}

void InspectionTest::pickShowsDetailsAndPreview_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<bool>("otherNodeClicked"); // a node of the other site clicked after the listing
    QTest::addColumn<QString>("detailPage");
    QTest::addColumn<QString>("picture"); // the address requested for the picture; empty: none
    QTest::addColumn<QSize>("shown");     // 0 x 0: the box is cleared

    // The size of the served picture, which a fetched preview must show.
    const QSize size(40, 30);
    const QSize cleared(0, 0);
    QTest::newRow("codefans") << "Codefans" << false << codefansDetailPage("uploadfile/2/pic.png")
                              << "/uploadfile/2/pic.png" << size;
    QTest::newRow("codefans rows after a newxing node was clicked")
        << "Codefans" << true << codefansDetailPage("uploadfile/2/pic.png") << "/uploadfile/2/pic.png" << size;
    // The word appears first in a link that comes before the real heading. The expected outcome is
    // no picture request and a cleared box.
    QTest::newRow("codefans word first in a menu")
        << "Codefans" << false << "<a href=\"/shots\">软件截图</a>" + codefansDetailPage("uploadfile/2/pic.png")
        << "" << cleared;
    // The picture is asked for but never served, so the box ends cleared.
    QTest::newRow("codefans picture missing") << "Codefans" << false << codefansDetailPage("uploadfile/2/gone.png")
                                              << "/uploadfile/2/gone.png" << cleared;
    // Only the first array item is expected to be fetched.
    QTest::newRow("newxing two pictures") << "Newxing" << false
                                          << newxingDetailPage("\"/UploadPic/2/pic.png\", \"/UploadPic/2/b.png\"")
                                          << "/UploadPic/2/pic.png" << size;
    QTest::newRow("newxing one picture") << "Newxing" << false << newxingDetailPage("\"/UploadPic/2/pic.png\"")
                                         << "/UploadPic/2/pic.png" << size;
    QTest::newRow("newxing no picture") << "Newxing" << false << newxingDetailPage("") << "" << cleared;
}

void InspectionTest::pickShowsDetailsAndPreview()
{
    QFETCH(QString, site);
    QFETCH(bool, otherNodeClicked);
    QFETCH(QString, detailPage);
    QFETCH(QString, picture);
    QFETCH(QSize, shown);

    auto form = makeForm();
    list(*form, site, 3);
    if (otherNodeClicked) {
        // After the click, a Newxing node is the one browsed, yet the Codefans rows are still
        // expected to fetch Codefans pages: the row's own site decides.
        form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(1)->child(2));
        form->TreeView1_Click();
        QCOMPARE(form->browsingState().site, QString("Newxing"));
    }
    // Row 2 has id 2, which gives the site's detail path.
    const QString detailPath = site == "Newxing" ? "/Code/VB/2.html" : "/soft/2.shtml";
    m_server->serve(detailPath, TestResponse::page(gbk(detailPage)));
    // Both pictures are served whatever the site; the request list shows which one was fetched.
    m_server->serve("/uploadfile/2/pic.png", TestResponse::page(png(QSize(40, 30))));
    m_server->serve("/UploadPic/2/pic.png", TestResponse::page(png(QSize(40, 30))));

    // While the page is on its way the panel shows the new row and the
    // caption says so in red.
    QSignalSpy previewed(form.get(), &Form1::previewFinished);
    // Checked right after the click, before any reply can arrive: the name and the red Waiting
    // title are set at once.
    clickRow(*form, 2);
    QCOMPARE(form->Text1->text(), QString("源码2"));
    QCOMPARE(form->Frame3->title(), Waiting);
    QCOMPARE(captionColour(*form), QColor(255, 0, 0));
    QVERIFY(previewed.wait(10000));

    // Model row 1 is the row clicked, which is list row 2.
    const std::optional<ResultItem> picked = model(*form).item(1);
    QVERIFY(picked);
    const ResultItem &row = *picked;
    QCOMPARE(form->Text1->text(), row.name);
    QCOMPARE(form->Text2->text(), row.category);
    QCOMPARE(form->Text7->text(), row.size);
    QCOMPARE(form->Text5->text(), row.runEnv);
    QCOMPARE(form->Text6->text(), row.updated);
    QCOMPARE(form->Text4->toPlainText(), row.intro);
    // The details panel shows the full address: server base plus detail path.
    QCOMPARE(form->Text3->text(), m_server->base() + detailPath);
    QCOMPARE(form->Text9->text(), row.fileId);
    QVERIFY(!row.fileId.isEmpty());

    QStringList requested{detailPath};
    if (!picture.isEmpty())
        requested << picture;
    // An exact list: the detail page, then at most one picture.
    QCOMPARE(m_server->requests(), requested);
    QCOMPARE(shownPicture(*form), shown);
    QCOMPARE(form->Frame3->title(), Finished);
    QCOMPARE(captionColour(*form), QColor(Qt::black));
}

void InspectionTest::latestPickWins()
{
    auto form = makeForm();
    list(*form, "Codefans", 2);
    m_server->serve("/soft/1.shtml", TestResponse::page(gbk(codefansDetailPage("pic1.png"))));
    m_server->serve("/soft/2.shtml", TestResponse::page(gbk(codefansDetailPage("pic2.png"))));
    m_server->serve("/pic1.png", TestResponse::page(png(QSize(40, 30))));
    // The two pictures differ in size, so the size shown tells whose preview landed.
    m_server->serve("/pic2.png", TestResponse::page(png(QSize(20, 10))));

    // The second row is picked while the first row's page is awaited.
    QSignalSpy previewed(form.get(), &Form1::previewFinished);
    clickRow(*form, 1);
    clickRow(*form, 2);
    QVERIFY(previewed.wait(10000));

    // One signal only: the first pick's preview ends without one, and its picture is never asked
    // for.
    QCOMPARE(previewed.size(), 1);
    QCOMPARE(form->Text1->text(), QString("源码2"));
    QCOMPARE(shownPicture(*form), QSize(20, 10));
    QCOMPARE(form->Frame3->title(), Finished);
    QCOMPARE(captionColour(*form), QColor(Qt::black));
    QVERIFY(!m_server->requests().contains("/pic1.png"));
}

void InspectionTest::failingPageFetch_data()
{
    QTest::addColumn<QString>("pageUrl");

    // The probe takes a free local port and then closes, so the address points at a port with
    // nothing listening and the connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    QTest::newRow("refused") << QString("http://127.0.0.1:%1/soft/1.shtml").arg(probe.serverPort());
    probe.close();
    // The unclosed bracket makes the host part unparsable.
    QTest::newRow("malformed address") << "http://[bad/soft/1.shtml";
    // A marker that the test body replaces with a server address whose page stalls.
    QTest::newRow("timed out") << "stall";
}

void InspectionTest::failingPageFetch()
{
    QFETCH(QString, pageUrl);

    auto form = makeForm(300);
    list(*form, "Codefans", 1);
    if (pageUrl == "stall") {
        TestResponse stall = TestResponse::page("<html>");
        stall.mode = TestResponse::Mode::Stall;
        stall.stallAfter = 2;
        m_server->serve("/soft/1.shtml", stall);
        // Replaced with the real address so that the Text3 check compares against what the row
        // holds.
        pageUrl = m_server->base() + "/soft/1.shtml";
    }
    // Overrides the address the listing stored for the only row.
    model(*form).setField(0, Field::PageUrl, pageUrl);
    // Before the click the box still holds the design's 800 x 600 picture.
    QCOMPARE(shownPicture(*form), QSize(800, 600));

    QSignalSpy previewed(form.get(), &Form1::previewFinished);
    clickRow(*form, 1);
    // An address off the site ends the preview at once.
    QVERIFY(previewed.size() == 1 || previewed.wait(10000));
    QCOMPARE(form->Text3->text(), pageUrl);
    QCOMPARE(shownPicture(*form), QSize(0, 0));
    QCOMPARE(form->Frame3->title(), Finished);
    QCOMPARE(captionColour(*form), QColor(Qt::black));
}

void InspectionTest::detailsFollowTheCurrentRow()
{
    auto form = makeForm();
    // Made before the listing, so the preview that the listing's final current row starts is
    // counted.
    QSignalSpy previewed(form.get(), &Form1::previewFinished);
    list(*form, "Newxing", 3);
    // The listing leaves its last row current, and the panel shows it.
    QCOMPARE(form->Text1->text(), QString("源码3"));
    QVERIFY(previewed.size() == 1 || previewed.wait(10000));
    m_server->clearRequests();

    // A key that moves: the new row at once, the design picture back until
    // its own comes.
    QTest::keyClick(form->ListView1, Qt::Key_Up);
    QCOMPARE(form->Text1->text(), QString("源码2"));
    QCOMPARE(form->Text2->text(), QString("新星网络提供"));
    QCOMPARE(shownPicture(*form), QSize(800, 600));
    QCOMPARE(form->Frame3->title(), Waiting);
    QVERIFY(previewed.wait(10000));
    // Only row 2's detail page is requested after the key press.
    QCOMPARE(m_server->requests(), QStringList({"/Code/VB/2.html"}));
    // A key that moves nothing changes nothing.
    QTest::keyClick(form->ListView1, Qt::Key_Shift);
    QCOMPARE(form->Frame3->title(), Finished);

    // A right click picks its row as a left click does.
    ResultListView *list = form->ListView1;
    rightClick(list->viewport(), list->visualRect(list->model()->index(0, 2)).center());
    QCOMPARE(form->Text1->text(), QString("源码1"));
    // A search leaves its last match current.
    form->Text8->setText("源码3");
    // Command1 runs the keyword search; "源码3" matches only row 3, which becomes current.
    QTest::mouseClick(form->Command1, Qt::LeftButton);
    QCOMPARE(form->Text1->text(), QString("源码3"));

    // An emptied list leaves an empty panel and the design's preview.
    model(*form).clear();
    // The box's object name in the message tells which one still holds text.
    for (QLineEdit *box : {form->Text1, form->Text2, form->Text3, form->Text5, form->Text6, form->Text7, form->Text9})
        QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    QVERIFY(form->Text4->toPlainText().isEmpty());
    QCOMPARE(shownPicture(*form), QSize(800, 600));
    QCOMPARE(form->Frame3->title(), QString("源码效果预览图"));
    QCOMPARE(captionColour(*form), QColor(Qt::black));
}

void InspectionTest::listingMovesNoPreview_data()
{
    QTest::addColumn<QString>("pick"); // what the user does once page 1 is in: "", "click", "key", "search", "Esc"
    QTest::addColumn<QStringList>("detailPages"); // every detail page asked for, to the end
    QTest::addColumn<int>("selected");           // the row current at the end (from 1)
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("panel1");

    // Pages give ids 100 and 101, then 200 and 201, then 300 and 301, so six rows. Left alone, the
    // last row, id 301, ends current and is the only one previewed.
    QTest::newRow("left alone") << "" << QStringList({"/soft/301.shtml"}) << 6 << 6 << "搜索结束";
    QTest::newRow("a row clicked") << "click" << QStringList({"/soft/100.shtml"}) << 1 << 6 << "搜索结束";
    QTest::newRow("a key moves") << "key" << QStringList({"/soft/100.shtml"}) << 1 << 6 << "搜索结束";
    QTest::newRow("a search") << "search" << QStringList({"/soft/100.shtml"}) << 1 << 6 << "搜索结束";
    // Picking the last row while page 1 is the whole list keeps row 2 current as pages 2 and 3
    // append below it.
    QTest::newRow("the last row clicked") << "click last" << QStringList({"/soft/101.shtml"}) << 2 << 6 << "搜索结束";
    // Escape ends the listing after page 1, so only two rows remain and the gates never open; the
    // preview then goes to row 2, id 101.
    QTest::newRow("stopped") << "Esc" << QStringList({"/soft/101.shtml"}) << 2 << 2 << "搜索已停止";
}

void InspectionTest::listingMovesNoPreview()
{
    QFETCH(QString, pick);
    QFETCH(QStringList, detailPages);
    QFETCH(int, selected);
    QFETCH(int, rows);
    QFETCH(QString, panel1);

    // Three pages of two rows (ids 100, 101, 200...), then the page past the
    // count; pages 2 and 3 wait for the test. Detail pages are not found.
    std::vector<std::shared_ptr<TestGate>> gates;
    for (int page = 1; page <= 4; ++page) {
        const QVector<SampleEntry> entries = sampleEntries(QString("P%1-").arg(page), page < 4 ? 2 : 0, 100 * page, false);
        TestResponse answer = TestResponse::page(gbk(codefansListPage(m_server->base(), entries, 3, 6, page)));
        // The gated pages hold their answers until the test opens them, so each pick happens while
        // the listing is still running.
        if (page == 2 || page == 3) {
            answer.gate = std::make_shared<TestGate>();
            gates.push_back(answer.gate);
        }
        m_server->serve(QString("/sort/list_9_%1.shtml").arg(page), answer);
    }
    auto form = makeForm();
    QSignalSpy listed(form.get(), &Form1::listingFinished);
    QSignalSpy previewed(form.get(), &Form1::previewFinished);
    form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(0)->child(0));
    form->TreeView1_Click();
    form->TreeView1_DblClick();
    // No listing signal has come yet, so the test waits for page 1's two rows instead.
    QTRY_COMPARE(model(*form).rowCount(), 2);
    // The details follow the listing; the preview does not.
    QCOMPARE(form->Text1->text(), QString("P1-2"));
    QCOMPARE(form->Frame3->title(), QString("源码效果预览图"));

    if (pick == "click")
        clickRow(*form, 1);
    else if (pick == "click last")
        clickRow(*form, 2);
    else if (pick == "key")
        QTest::keyClick(form->ListView1, Qt::Key_Up);
    else if (pick == "search") {
        form->Text8->setText("P1-1");
        form->Command1_Click();
    } else if (pick == "Esc")
        QTest::keyClick(form.get(), Qt::Key_Escape);
    // Escape is not a pick, so it starts no preview of its own.
    if (!pick.isEmpty() && pick != "Esc")
        QCOMPARE(form->Frame3->title(), Waiting);

    // Gates are opened one at a time, and each page's two rows are awaited before the next. The
    // loop stops once the listing has ended, as it has after Escape.
    for (const auto &gate : gates) {
        if (listed.size() > 0)
            break;
        const int before = model(*form).rowCount();
        gate->open();
        QTRY_COMPARE(model(*form).rowCount(), before + 2);
        // A listing's move asks for no preview.
        if (pick.isEmpty() && listed.isEmpty())
            QCOMPARE(form->Frame3->title(), QString("源码效果预览图"));
    }
    QVERIFY(listed.size() == 1 || listed.wait(10000));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(model(*form).rowCount(), rows);
    QCOMPARE(form->StatusBar1->panelText(1), panel1);
    // Converted so it counts from 1, as the data table does.
    QCOMPARE(model(*form).selectedRow() + 1, selected);
    QCOMPARE(form->Text1->text(), model(*form).field(selected - 1, Field::Name));
    // Every row a page added is checked, whatever the user picked.
    for (int row = 2; row < rows; ++row)
        QVERIFY(model(*form).isChecked(row));
    // One preview, for the row picked or else the row current at the end.
    QVERIFY(previewed.size() == 1 || previewed.wait(10000));
    QCOMPARE(form->Frame3->title(), Finished);
    QCOMPARE(previewed.size(), 1);
    // The filter keeps the detail-page requests and drops the list pages.
    QCOMPARE(m_server->requests().filter("/soft/"), detailPages);
}

void InspectionTest::search_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("found");

    const QStringList latin{"vbzip控件", "VB播放器", "CppTool"};
    // "VBZ" matches "vbzip控件", so case is ignored; "vb" then matches both VB names but not
    // "CppTool".
    QTest::newRow("upper-case keyword") << latin << "VBZ" << QList<int>{1};
    QTest::newRow("lower-case keyword") << latin << "vb" << QList<int>{1, 2};
    // The keyword keeps its leading space, and no name contains " vb".
    QTest::newRow("keyword with a space") << latin << " vb" << QList<int>{};
    // Every row from addRows carries "WinXP" in another field, yet none matches.
    QTest::newRow("only the name is searched") << latin << "WinXP" << QList<int>{};
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << (i == 2 || i == 5 || i == 9 ? QString("音乐播放器%1").arg(i) : QString("文本编辑%1").arg(i));
    QTest::newRow("three matches among ten") << ten << "播放" << QList<int>{2, 5, 9};
}

void InspectionTest::search()
{
    QFETCH(QStringList, names);
    QFETCH(QString, keyword);
    QFETCH(QList<int>, found);

    auto form = makeForm();
    addRows(*form, names);
    // Set first so that the test can check that a search clears it.
    form->Check2->setChecked(true);
    // Typing only edits the box.
    QTest::keyClicks(form->Text8, "ab");
    QCOMPARE(form->Text8->text(), QString("ab"));
    // No shell call came from typing.
    QCOMPARE(m_shell.calls, QStringList());
    form->Text8->setText(keyword);

    QTest::mouseClick(form->Command1, Qt::LeftButton);
    // addRows checked every row, so the search must clear the non-matches as well as check the
    // matches; an empty found list means every mark is cleared.
    QCOMPARE(checkedRows(*form), found);
    QVERIFY(!form->Check2->isChecked());
    if (!found.isEmpty()) {
        QCOMPARE(model(*form).selectedRow() + 1, found.last());
        const QRect last = form->ListView1->visualRect(form->ListView1->model()->index(found.last() - 1, 0));
        // Retried, since the scroll to the last match may need events to settle.
        QTRY_VERIFY(form->ListView1->viewport()->rect().contains(last));
    }

    // Enter in the search box runs it once more, counting from 0 again.
    QTest::keyClick(form->Text8, Qt::Key_Return);
    // The shell records each message as "message title|text|icon"; {2, 5, 9} gives a count of 3.
    // Two entries are expected, from the button and from Return.
    const QString result = QString("message 提示|查找完毕，共找到%1条相关源码|information").arg(found.size());
    QCOMPARE(m_shell.calls, QStringList({result, result}));
    QCOMPARE(checkedRows(*form), found);
    QCOMPARE(form->Text8->text(), keyword);
}

void InspectionTest::nothingToSearch_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("warned");

    // A keyword of only spaces is treated as empty: a warning, an emptied box with the focus, and
    // no change to the marks.
    QTest::newRow("empty keyword") << "" << 3 << true;
    QTest::newRow("spaces only") << "   " << 3 << true;
    // With an empty list, no warning comes and the keyword stays.
    QTest::newRow("empty list") << "vb" << 0 << false;
}

void InspectionTest::nothingToSearch()
{
    QFETCH(QString, keyword);
    QFETCH(int, rows);
    QFETCH(bool, warned);

    auto form = makeForm();
    addRows(*form, QStringList({"vb1", "vb2", "vb3"}).mid(0, rows));
    form->Check2->setChecked(true);
    form->Text8->setText(keyword);
    form->ListView1->setFocus();
    QTest::mouseClick(form->Command1, Qt::LeftButton);

    if (warned) {
        QCOMPARE(m_shell.calls, QStringList({"message 提示|请输入要查找的源码名称或关键字！|warning"}));
        QCOMPARE(form->Text8->text(), QString());
        QCOMPARE(form->focusWidget(), form->Text8);
    } else {
        QCOMPARE(m_shell.calls, QStringList());
        QCOMPARE(form->Text8->text(), keyword);
    }
    QCOMPARE(checkedRows(*form).size(), rows);
    // Still checked: the search never ran, so nothing cleared it.
    QVERIFY(form->Check2->isChecked());
}

void InspectionTest::checkBoxes_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("checkedBefore");
    QTest::addColumn<QString>("boxesBefore");
    QTest::addColumn<QList<int>>("clicks"); // 1: 全选, 2: 反选, 3: 取消
    QTest::addColumn<QList<int>>("checkedAfter");
    QTest::addColumn<QString>("boxesAfter");

    const QList<int> none;
    const QList<int> all{1, 2, 3};
    // Inverting {1, 3} among five rows gives {2, 4, 5}, and 反选 ends checked ("010").
    QTest::newRow("invert two of five") << 5 << QList<int>{1, 3} << "000" << QList<int>{2} << QList<int>{2, 4, 5}
                                        << "010";
    // Clicking the checked 反选 only unchecks it; the marks stay as they were.
    QTest::newRow("invert again only clears the box")
        << 5 << QList<int>{1, 3} << "000" << QList<int>{2, 2} << QList<int>{2, 4, 5} << "000";
    QTest::newRow("third invert flips again")
        << 5 << QList<int>{1, 3} << "000" << QList<int>{2, 2, 2} << QList<int>{1, 3} << "010";
    QTest::newRow("check all clears the others") << 3 << none << "011" << QList<int>{1} << all << "100";
    QTest::newRow("invert after a listing") << 3 << all << "000" << QList<int>{2} << none << "010";
    QTest::newRow("clear after a listing") << 3 << all << "110" << QList<int>{3} << none << "001";
    // With nothing to clear, 取消 becomes checked and leaves the other two boxes checked. After a
    // listing, as in the row above, it unchecks them.
    QTest::newRow("clear with no checked row") << 3 << none << "110" << QList<int>{3} << none << "111";
    QTest::newRow("clicking a checked box clears it only") << 3 << QList<int>{2} << "100" << QList<int>{1}
                                                           << QList<int>{2} << "000";
    // On an empty list, 全选 keeps the other boxes as they were, while 反选 in the next row unchecks
    // them.
    QTest::newRow("check all, empty list") << 0 << none << "010" << QList<int>{1} << none << "110";
    QTest::newRow("invert, empty list") << 0 << none << "101" << QList<int>{2} << none << "010";
    QTest::newRow("clear, empty list") << 0 << none << "110" << QList<int>{3} << none << "111";
}

void InspectionTest::checkBoxes()
{
    QFETCH(int, rows);
    QFETCH(QList<int>, checkedBefore);
    QFETCH(QString, boxesBefore);
    QFETCH(QList<int>, clicks);
    QFETCH(QList<int>, checkedAfter);
    QFETCH(QString, boxesAfter);

    auto form = makeForm();
    addRows(*form, QStringList({"a", "b", "c", "d", "e"}).mid(0, rows));
    // Marks are set one row at a time to match checkedBefore; the numbers count from 1.
    for (int row = 1; row <= rows; ++row)
        model(*form).setChecked(row - 1, checkedBefore.contains(row));
    // Boxes set from code do nothing by themselves.
    QCheckBox *boxes[] = {form->Check1, form->Check2, form->Check3};
    for (int i = 0; i < 3; ++i)
        boxes[i]->setChecked(boxesBefore.at(i) == '1');
    // Setting the boxes from code left these marks unchanged.
    QCOMPARE(checkedRows(*form), checkedBefore);

    // Real clicks, in the order the table lists them.
    for (int box : clicks)
        QTest::mouseClick(boxes[box - 1], Qt::LeftButton);
    QCOMPARE(checkedRows(*form), checkedAfter);
    QCOMPARE(boxStates(*form), boxesAfter);
}

void InspectionTest::doubleClickTogglesMark()
{
    auto form = makeForm();
    addRows(*form, {"a", "b", "c"});
    ResultListView *list = form->ListView1;
    const QPoint at = list->visualRect(list->model()->index(1, 2)).center();
    // The full event sequence of a double click, aimed at row 2's size cell.
    const auto doubleClick = [list, at] {
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    };

    // The first double click clears row 2's mark and makes it current; the second sets the mark
    // again.
    doubleClick();
    QCOMPARE(checkedRows(*form), QList<int>({1, 3}));
    QCOMPARE(form->Text1->text(), QString("b"));
    doubleClick();
    QCOMPARE(checkedRows(*form), QList<int>({1, 2, 3}));
    // Rows of no site have no preview rule.
    QCOMPARE(form->Frame3->title(), QString("源码效果预览图"));
    QCOMPARE(m_server->requests(), QStringList());
}

void InspectionTest::rowClicks_data()
{
    QTest::addColumn<bool>("onCheckBox"); // else on the row's size cell
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("shown"); // the name in the details panel

    // Three checked rows, the last one current and shown; row 2 is clicked.
    QTest::newRow("click on a cell") << false << false << QList<int>{1, 2, 3} << 2 << "b";
    QTest::newRow("double-click on a cell") << false << true << QList<int>{1, 3} << 2 << "b";
    // A click on the box toggles the mark but leaves row 3 current and shown. A double click there
    // also ends with a single toggle.
    QTest::newRow("click on a check box") << true << false << QList<int>{1, 3} << 3 << "c";
    QTest::newRow("double-click on a check box") << true << true << QList<int>{1, 3} << 3 << "c";
}

void InspectionTest::rowClicks()
{
    QFETCH(bool, onCheckBox);
    QFETCH(bool, doubleClick);
    QFETCH(QList<int>, checked);
    QFETCH(int, selected);
    QFETCH(QString, shown);

    auto form = makeForm();
    addRows(*form, {"a", "b", "c"});
    ResultListView *list = form->ListView1;
    QCOMPARE(list->resultModel()->selectedRow() + 1, 3);
    const QModelIndex cell = list->model()->index(1, onCheckBox ? 0 : 2);
    QPoint at = list->visualRect(cell).center();
    if (onCheckBox) {
        // Along the row's middle from the left until the box is under the pointer.
        for (at.setX(list->visualRect(cell).left()); list->checkBoxRowAt(at) != 1; at.rx()++)
            QVERIFY(at.x() < list->visualRect(cell).right());
    }

    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    if (doubleClick) {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(checkedRows(*form), checked);
    QCOMPARE(list->resultModel()->selectedRow() + 1, selected);
    QCOMPARE(form->Text1->text(), shown);
}

void InspectionTest::popupMenu_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("overRow");
    QTest::addColumn<bool>("opens");

    QTest::newRow("right button over a row") << 3 << Qt::RightButton << true << true;
    // The point is near the viewport's bottom-right corner, past the three rows; a menu is still
    // expected there. Only an empty list gets no menu.
    QTest::newRow("right button over empty space") << 3 << Qt::RightButton << false << true;
    QTest::newRow("right button, empty list") << 0 << Qt::RightButton << false << false;
    // A left button never opens the menu.
    QTest::newRow("left button") << 3 << Qt::LeftButton << true << false;
}

void InspectionTest::popupMenu()
{
    QFETCH(int, rows);
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, overRow);
    QFETCH(bool, opens);

    auto form = makeForm();
    addRows(*form, QStringList({"a", "b", "c"}).mid(0, rows));
    ResultListView *list = form->ListView1;
    const QPoint at = overRow ? list->visualRect(list->model()->index(1, 2)).center()
                              : QPoint(list->viewport()->width() - 2, list->viewport()->height() - 2);
    if (button == Qt::RightButton)
        rightClick(list->viewport(), at);
    else
        QTest::mouseClick(list->viewport(), button, {}, at);

    QCOMPARE(form->shown.size(), opens ? 1 : 0);
    if (opens) {
        // The menu recorded must be the window's own Menu.
        QCOMPARE(form->shown.first(), form->Menu);
        QStringList items;
        // Separators show as "-" so the expected list shows the menu's grouping.
        for (const QAction *item : form->Menu->actions())
            items << (item->isSeparator() ? QString("-") : item->text());
        QCOMPARE(items, QStringList({"下载文件", "-", "IE查看详细信息", "复制名称", "复制链接", "-", "打开文件",
                                     "解压到文件夹", "打开所在文件夹", "-", "关于软件"}));
    }
}

void InspectionTest::openDetailPage_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<bool>("browser"); // a browser takes web addresses
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QString>("panel2"); // empty: the greeting stays

    QTest::newRow("http") << "http://cf.test/soft/7.shtml" << true << true << "";
    QTest::newRow("https") << "https://nx.test/Code/VB/7.html" << true << true << "";
    // Without a browser, the open call is still recorded, and panel 2 reports the failure.
    QTest::newRow("no browser") << "http://cf.test/soft/7.shtml" << false << true
                                << "找不到可以打开网页的浏览器：http://cf.test/soft/7.shtml";
    // Addresses that are not web addresses, and relative ones, are never passed to the shell.
    QTest::newRow("not a web address") << "file:///etc/passwd" << true << false
                                       << "不是网页地址，无法打开：file:///etc/passwd";
    QTest::newRow("relative") << "/soft/7.shtml" << true << false << "不是网页地址，无法打开：/soft/7.shtml";
}

void InspectionTest::openDetailPage()
{
    QFETCH(QString, pageUrl);
    QFETCH(bool, browser);
    QFETCH(bool, opened);
    QFETCH(QString, panel2);

    // Set before the window exists, so every open call of this test sees it.
    m_shell.canOpen = browser;
    auto form = makeForm();
    // Captured first, so the test can check that a successful open leaves panel 2 as it was.
    const QString greeting = form->StatusBar1->panelText(2);
    addRows(*form, {"a", "b", "c"});
    model(*form).setField(1, Field::PageUrl, pageUrl);
    clickRow(*form, 2);
    QCOMPARE(form->Text3->text(), pageUrl);

    // Picked from the pop-up of a right-click on the row.
    form->choice = "IE查看详细信息";
    ResultListView *list = form->ListView1;
    rightClick(list->viewport(), list->visualRect(list->model()->index(1, 2)).center());
    QCOMPARE(form->shown.size(), 1);
    // The shell records an open as "open " followed by the address.
    QCOMPARE(m_shell.calls, opened ? QStringList({"open " + pageUrl}) : QStringList());
    QCOMPARE(form->StatusBar1->panelText(2), panel2.isEmpty() ? greeting : panel2);

    // With no row selected it does nothing.
    m_shell.calls.clear();
    // With the selection cleared, the item is triggered directly, and it must not reach the shell.
    list->clearSelection();
    form->Openie->trigger();
    QCOMPARE(m_shell.calls, QStringList());
}

void InspectionTest::downloadedRowItems()
{
    // Rows a, b, c; b's file is a good archive, c's a damaged one.
    QTemporaryDir folder;
    const QByteArray good = StoredRarArchive({{"readme.txt", "archive"}}, QDateTime(QDate(2013, 8, 20), QTime(12, 0)));
    QByteArray damaged = good;
    damaged.replace("archive", "archivf"); // its CRC fails
    // Both files go into one folder, which later shows what each extraction left behind.
    for (const auto &[name, bytes] : {std::pair{"B.rar", good}, std::pair{"C.rar", damaged}}) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    auto form = makeForm();
    addRows(*form, {"a", "b", "c"});
    // Model rows 1 and 2 are b and c; row 0 has no file.
    model(*form).setDownloadedTo(1, folder.filePath("B.rar"));
    model(*form).setDownloadedTo(2, folder.filePath("C.rar"));
    ResultListView *list = form->ListView1;
    const auto popUpAt = [&](int row, const QString &choice) {
        form->choice = choice;
        rightClick(list->viewport(), list->visualRect(list->model()->index(row, 2)).center());
    };
    // The window's members are the same objects as the menu's children with those names.
    QCOMPARE(form->Jieya, form->Menu->findChild<QAction *>("Jieya"));
    QCOMPARE(form->Openfolder, form->Menu->findChild<QAction *>("Openfolder"));

    // A row with no file: the file's items are off.
    popUpAt(0, "");
    // Checked after a menu for the file-less row was opened, so the state is the one set for that
    // row.
    QVERIFY(!form->Openfile->isEnabled() && !form->Jieya->isEnabled() && !form->Openfolder->isEnabled());
    popUpAt(1, "打开所在文件夹");
    QVERIFY(form->Openfile->isEnabled() && form->Jieya->isEnabled() && form->Openfolder->isEnabled());
    // Opening the folder passes a file URL of the archive's folder.
    QCOMPARE(m_shell.calls, QStringList({"open " + QUrl::fromLocalFile(folder.path()).toString()}));
    m_shell.calls.clear();
    popUpAt(1, "打开文件");
    QCOMPARE(m_shell.calls, QStringList({"open " + QUrl::fromLocalFile(folder.filePath("B.rar")).toString()}));
    // Nothing on the desktop takes them: panel 2 says so.
    m_shell.canOpen = false;
    popUpAt(1, "打开文件");
    QCOMPARE(form->StatusBar1->panelText(2), "找不到可以打开此文件的程序：" + folder.filePath("B.rar"));
    popUpAt(1, "打开所在文件夹");
    // The folder appears as an absolute path in the message.
    QCOMPARE(form->StatusBar1->panelText(2), "无法打开文件夹：" + QDir(folder.path()).absolutePath());
    m_shell.canOpen = true;

    // Each extraction makes a folder of its own beside the archive, and opens it.
    for (const QString made : {"B", "B(2)"}) {
        m_shell.calls.clear();
        popUpAt(1, "解压到文件夹");
        // Read right after the pick: the message about the running extraction is already shown,
        // before it completes.
        QCOMPARE(form->StatusBar1->panelText(2), QString("正在解压[ B.rar ]"));
        QTRY_COMPARE(form->StatusBar1->panelText(2), "解压完毕：" + folder.filePath(made));
        // Panel 1 shows the progress as a percentage with one decimal.
        QCOMPARE(form->StatusBar1->panelText(1), QString("100.0 %"));
        QVERIFY(QFile::exists(folder.filePath(made + "/readme.txt")));
        QCOMPARE(m_shell.calls, QStringList({"open " + QUrl::fromLocalFile(folder.filePath(made)).toString()}));
    }
    // One that fails says why, and leaves nothing.
    m_shell.calls.clear();
    // Row 2 holds the archive whose CRC fails.
    popUpAt(2, "解压到文件夹");
    QTRY_VERIFY(form->StatusBar1->panelText(2).startsWith("解压失败："));
    // The message must give a reason after its prefix, not the bare prefix.
    QVERIFY(form->StatusBar1->panelText(2).size() > QString("解压失败：").size());
    QCOMPARE(m_shell.calls, QStringList());
    // No folder was made for C.rar; only the two from B.rar remain beside the archives.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"B", "B(2)", "B.rar", "C.rar"}));
}

void InspectionTest::copyItems_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("copied");

    QTest::newRow("name") << "复制名称"
                          << "b";
    // Copies the address set with setField below, not the one addRows gave every row.
    QTest::newRow("page address") << "复制链接"
                                  << "http://cf.test/soft/2.shtml";
}

void InspectionTest::copyItems()
{
    QFETCH(QString, choice);
    QFETCH(QString, copied);

    auto form = makeForm();
    addRows(*form, {"a", "b", "c"});
    model(*form).setField(1, Field::PageUrl, "http://cf.test/soft/2.shtml");
    // The row right-clicked is the one copied.
    form->choice = choice;
    ResultListView *list = form->ListView1;
    rightClick(list->viewport(), list->visualRect(list->model()->index(1, 2)).center());
    // The shell records a copy as "copy " followed by the text.
    QCOMPARE(m_shell.calls, QStringList({"copy " + copied}));
}

void InspectionTest::closingEndsTheExtraction()
{
    // The tool's stand-in writes a file, then never ends.
    qputenv("TARNWICK_ARCHIVE_TOOL", TARNWICK_ARCHIVE_STANDIN);
    QTemporaryDir folder;
    QFile archive(folder.filePath("Slow.rar"));
    QVERIFY(archive.open(QIODevice::WriteOnly));
    // The file's contents do not matter to the program run here.
    archive.write("partial\n");
    archive.close();
    auto form = makeForm();
    addRows(*form, {"a"});
    model(*form).setDownloadedTo(0, archive.fileName());
    form->choice = "解压到文件夹";
    ResultListView *list = form->ListView1;
    rightClick(list->viewport(), list->visualRect(list->model()->index(0, 2)).center());
    // The window stays live while the tool works.
    QTRY_COMPARE(form->StatusBar1->panelText(1), QString("50.0 %"));
    // A second extraction waits for the first.
    form->choice.clear();
    rightClick(list->viewport(), list->visualRect(list->model()->index(0, 2)).center());
    // While one extraction runs, the extract item is off, but the folder item stays on.
    QVERIFY(!form->Jieya->isEnabled());
    QVERIFY(form->Openfolder->isEnabled());

    form->close();

    // Unset so the variable, which the whole process shares, does not reach anything run later in
    // it.
    qunsetenv("TARNWICK_ARCHIVE_TOOL");
    // Retried until closing has removed what the running extraction wrote, leaving only the
    // archive.
    QTRY_COMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"Slow.rar"}));
    // Closing the window is recorded by the shell as an exit with status 0.
    QCOMPARE(m_shell.calls, QStringList({"exit 0"}));
}

QTEST_MAIN(InspectionTest)
#include "tst_inspection.moc"
