// The window as a person uses it: from the keyboard, resized, remembered
// between runs, with its progress readable and its panels consistent.
#include "app/form1.h"
#include "app/resultlistview.h"
#include "app/sitetree.h"
#include "app/statusbar.h"
#include "app/transfermeter.h"
#include "model/resultmodel.h"
#include "rararchive.h"
#include "recordingshell.h"
#include "session/session.h"
#include "sitepages.h"
#include "testserver.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// An archive that checks out, as the sites' downloads are.
QByteArray checkedArchive(const QByteArray &data = "archive")
{
    // The member's date is fixed rather than taken from the clock. The default content is the text
    // that failedRowSaysWhy rewrites in place.
    return StoredRarArchive({{"readme.txt", data}}, QDateTime(QDate(2013, 8, 20), QTime(12, 0)));
}

// A window whose pop-up menu is recorded, with where it would open,
// instead of shown.
class PopupForm : public Form1
{
public:
    using Form1::Form1;
    // Global positions of each menu the window asked to open, in order. keyboard checks that there
    // is one and that it lies on the current cell.
    QList<QPoint> popups;

protected:
    void PopupMenu(QMenu *, const QPoint &globalPos) override { popups << globalPos; }
};

ResultModel &rows(const Form1 &form)
{
    return *form.ListView1->resultModel();
}

// Clicks the caption of a column of the result list.
void clickCaption(const Form1 &form, int column)
{
    QHeaderView *header = form.ListView1->horizontalHeader();
    // The midpoint of the column's section, in the header viewport's coordinates, which is where
    // the click is delivered.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

QStringList names(const Form1 &form)
{
    QStringList shown;
    // Reads the model row by row. sortingOrdersTheBatch expects caption clicks to change this
    // order, so sorting rearranges the rows the model itself reports.
    for (int row = 0; row < rows(form).rowCount(); ++row)
        shown << rows(form).field(row, Field::Name);
    return shown;
}

QString panel(const Form1 &form, int n)
{
    // The text the status bar holds for panel n; shownPanel reads the label instead.
    return form.StatusBar1->panelText(n);
}

// What a panel's label shows right now.
QString shownPanel(const Form1 &form, int n)
{
    return form.StatusBar1->findChild<QLabel *>(QString("Panel%1").arg(n))->text();
}

QScrollArea *scroller(const Form1 &form)
{
    // The central widget is a scroll area; qobject_cast gives null if it is not one.
    return qobject_cast<QScrollArea *>(form.centralWidget());
}

// The area the controls are laid out on, inside the scroller.
QWidget *clientArea(const Form1 &form)
{
    return scroller(form)->widget();
}

// The controls laid out on the client area and on the splitter's panes,
// each with its place in the client area.
QList<std::pair<QWidget *, QRect>> placedControls(const Form1 &form)
{
    QWidget *client = clientArea(form);
    QList<QWidget *> controls;
    // The splitter is left out as a whole and replaced below by its panes' own children, so the
    // list and the panels under it are checked one by one.
    for (QWidget *w : client->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (w != form.Splitter1)
            controls << w;
    }
    for (int pane = 0; pane < form.Splitter1->count(); ++pane)
        controls << form.Splitter1->widget(pane)->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QList<std::pair<QWidget *, QRect>> placed;
    for (QWidget *w : controls)
        placed.append({w, QRect(w->mapTo(client, QPoint()), w->size())});
    return placed;
}

// Drags the edge between the list and the panels below it by `dy` pixels, as the mouse does.
void dragSplitter(Form1 &form, int dy)
{
    // QSplitter never shows handle 0, so handle 1 is the edge between the first pane and the
    // second.
    QWidget *handle = form.Splitter1->handle(1);
    const QPoint from(handle->width() / 2, handle->height() / 2);
    const QPoint to = from + QPoint(0, dy);
    // Press, move and release go straight to the handle, with the left button held during the
    // move. A negative dy drags upward and shrinks the list.
    QMouseEvent press(QEvent::MouseButtonPress, from, handle->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, to, handle->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, handle->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

} // namespace

// Each slot makes its windows through makeForm and fills them through list. Both work against
// m_server, which init points both sites at.
class WindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup()
    {
        // The jobs the windows dropped go before the sessions they use.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Sessions pile up across makeForm calls within one slot (settingsRemembered makes three
        // windows) and are released only here.
        m_sessions.clear();
    }
    void keyboard_data();
    void keyboard();
    void tabFollowsTheLayout();
    void tabLeavesTheList_data();
    void tabLeavesTheList();
    void controlsHaveNames();
    void resizing();
    void fitsTheScreen_data();
    void fitsTheScreen();
    void settingsRemembered();
    void damagedSettingsIgnored();
    void progressText_data();
    void progressText();
    void panelsThroughABatch_data();
    void panelsThroughABatch();
    void nothingChecked();
    void batchEndTellsTheDesktop_data();
    void batchEndTellsTheDesktop();
    void sortingOrdersTheBatch_data();
    void sortingOrdersTheBatch();
    void failedRowSaysWhy_data();
    void failedRowSaysWhy();
    void closeQuestion_data();
    void closeQuestion();
    void panelsShownTogether();
    void incompleteListingNamesThePage();

private:
    std::unique_ptr<PopupForm> makeForm(const QString &settingsPath = QString());
    // `count` Codefans rows of the VB category, listed through the window.
    void list(Form1 &form, int count, int pages = 1, int pageDelayMs = 0);

    // Answers the pages and downloads each test serves it and keeps the paths requested, which the
    // tests read and clear.
    TestServer m_server;
    // Handed to each new Session by makeForm. init resets it, and closeQuestion sets a home page
    // on it before making its window.
    Config m_config;
    RecordingShell m_shell;
    // Owns the session of every window made in the current slot. The windows are local to the
    // slot, so they are gone first.
    std::vector<std::unique_ptr<Session>> m_sessions;
    // An empty folder, given to each window as its only skin folder.
    QTemporaryDir m_emptyFolder;
};

void WindowTest::init()
{
    // Runs before each test and each data row. Both site bases point at the local server, and no
    // home page is set, so closing a window opens none unless a test sets one.
    m_config = Config();
    m_config.codefansBase = m_server.base();
    m_config.newxingBase = m_server.base();
    m_config.homePage.clear();
    // A fresh shell drops the previous row's calls, picked folder and answers.
    m_shell = RecordingShell();
    m_server.clearRequests();
}

std::unique_ptr<PopupForm> WindowTest::makeForm(const QString &settingsPath)
{
    Form1Options options;
    options.skinFolders = QStringList{m_emptyFolder.path()};
    options.settingsPath = settingsPath;
    // The session goes into m_sessions before the window is made, so cleanup can release it after
    // the window's deferred deletions have run.
    m_sessions.push_back(std::make_unique<Session>(m_config, quickLimits(5000)));
    auto form = std::make_unique<PopupForm>(*m_sessions.back(), m_shell, options);
    form->Timer2->stop();
    form->show();
    return form;
}

void WindowTest::list(Form1 &form, int count, int pages, int pageDelayMs)
{
    // Rows per page, rounded up: 240 rows over 12 pages gives 20 a page, and 10 rows on one page
    // gives 10.
    const int perPage = (count + pages - 1) / pages;
    // Serves one page beyond the stated count. With 240 rows over 12 pages, page 13 has first 240
    // and so no entries.
    for (int page = 1; page <= pages + 1; ++page) {
        const int first = (page - 1) * perPage;
        const int here = std::max(0, std::min(perPage, count - first));
        // Each page's entries are named after the page and numbered from 100 times its number, so
        // page 1's ids match the downloads served below.
        const QVector<SampleEntry> entries = sampleEntries(QString("P%1-").arg(page), here, 100 * page, false);
        TestResponse answer = TestResponse::page(gbk(codefansListPage(m_server.base(), entries, pages, count, page)));
        answer.headerDelayMs = pageDelayMs;
        m_server.serve(QString("/sort/list_9_%1.shtml").arg(page), answer);
    }
    // Downloads are served only for a single-page listing, at ids 100 up to 100 + count - 1.
    for (int id = 100; pages == 1 && id < 100 + count; ++id)
        m_server.serve(QString("/download.php?softid=%1&type=dx").arg(id), TestResponse::page(checkedArchive()));
    // The first category of the first site. The click comes before the double click that starts
    // the listing.
    form.TreeView1->setCurrentItem(form.TreeView1->topLevelItem(0)->child(0));
    form.TreeView1_Click();
    // The spy exists before the double click, so a listing that ends quickly is still caught.
    QSignalSpy listed(&form, &Form1::listingFinished);
    form.TreeView1_DblClick();
    QVERIFY(listed.wait(10000));
    QCOMPARE(rows(form).rowCount(), count);
}

void WindowTest::keyboard_data()
{
    QTest::addColumn<QString>("start"); // "category", "heading" (both in the tree) or "row 5"
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expect");

    QTest::newRow("Enter on a category") << "category" << int(Qt::Key_Return) << 0 << "listed";
    QTest::newRow("keypad Enter on a category")
        << "category" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "listed";
    QTest::newRow("Enter on a site heading") << "heading" << int(Qt::Key_Return) << 0 << "opened";
    QTest::newRow("Space on a row") << "row 5" << int(Qt::Key_Space) << 0 << "toggled";
    QTest::newRow("Enter on a row") << "row 5" << int(Qt::Key_Return) << 0 << "toggled";
    QTest::newRow("keypad Enter on a row") << "row 5" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "toggled";
    QTest::newRow("Menu key") << "row 5" << int(Qt::Key_Menu) << 0 << "pop-up";
    QTest::newRow("Shift+F10") << "row 5" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << "pop-up";
    QTest::newRow("Home") << "row 5" << int(Qt::Key_Home) << 0 << "row 1";
    QTest::newRow("End") << "row 5" << int(Qt::Key_End) << 0 << "row 10";
    QTest::newRow("Ctrl+Home") << "row 5" << int(Qt::Key_Home) << int(Qt::ControlModifier) << "row 1";
    QTest::newRow("Ctrl+End") << "row 5" << int(Qt::Key_End) << int(Qt::ControlModifier) << "row 10";
}

void WindowTest::keyboard()
{
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expect);

    auto form = makeForm();
    QTreeWidget *tree = form->TreeView1;
    ResultListView *view = form->ListView1;
    QWidget *target = tree;
    if (start == "category") {
        // A page of two entries, so the listing that Enter starts can finish.
        m_server.serve("/sort/list_9_1.shtml",
                       TestResponse::page(
                           gbk(codefansListPage(m_server.base(), sampleEntries("E", 2, 1, false), 0, 2))));
        // Reached with the arrow keys, without a click.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    } else if (start == "heading") {
        tree->collapseAll();
        // With the tree collapsed, the second site's heading is current and closed, so Enter has
        // something to open.
        tree->setCurrentItem(tree->topLevelItem(1));
    } else {
        // Listed rows come in checked, which the toggled case relies on; index 4 is the fifth row.
        list(*form, 10);
        rows(*form).selectRow(4);
        target = view;
    }
    // Requests made during setup are dropped. This lets listed find the key's own request first
    // and lets opened demand that there be none.
    m_server.clearRequests();
    QSignalSpy listed(form.get(), &Form1::listingFinished);

    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    if (expect == "listed") {
        QVERIFY(listed.wait(10000));
        QCOMPARE(m_server.requests().first(), QString("/sort/list_9_1.shtml"));
    } else if (expect == "opened") {
        QVERIFY(tree->topLevelItem(1)->isExpanded());
        QCOMPARE(m_server.requests(), QStringList());
    } else if (expect == "toggled") {
        // Only the current row's mark flips; its neighbours stay checked and the selection stays
        // on it.
        QVERIFY(!rows(*form).isChecked(4));
        QVERIFY(rows(*form).isChecked(3) && rows(*form).isChecked(5));
        QCOMPARE(rows(*form).selectedRow(), 4);
    } else if (expect == "pop-up") {
        QCOMPARE(form->popups.size(), 1);
        const QRect cell = view->visualRect(view->currentIndex());
        // The menu opens inside the current cell, mapped to global coordinates as PopupMenu
        // receives them.
        QVERIFY(QRect(view->viewport()->mapToGlobal(cell.topLeft()), cell.size()).contains(form->popups.first()));
    } else {
        // "row 10" gives section 1, "10", and so row index 9.
        const int row = expect.section(' ', 1).toInt() - 1;
        QCOMPARE(view->currentIndex().row(), row);
        // The detail box follows the row that the key moved to.
        QCOMPARE(form->Text1->text(), rows(*form).field(row, Field::Name));
    }
}

void WindowTest::tabFollowsTheLayout()
{
    auto form = makeForm();
    form->activateWindow();
    // QApplication::focusWidget reports focus only within the active window, so the test first
    // waits for the window to become active.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->TreeView1->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    // Eight presses visit the seven other controls and then wrap back to the tree.
    for (int i = 0; i < 8; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order,
             QStringList({"TreeView1", "Text8", "Command1", "Command2", "Check1", "Check2", "Check3", "ListView1",
                          "TreeView1"}));
}

void WindowTest::tabLeavesTheList_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
}

void WindowTest::tabLeavesTheList()
{
    QFETCH(int, key);

    auto form = makeForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    list(*form, 10);
    ResultListView *view = form->ListView1;
    view->setFocus();
    // Home and then four Down presses make index 4 current.
    QTest::keyClick(view, Qt::Key_Home);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(rows(*form).selectedRow(), 4);

    // One press leaves the list; a round of the controls comes back to it.
    QTest::keyClick(view, Qt::Key(key));
    QVERIFY(QApplication::focusWidget() != view);
    // At most 20 presses, so a focus chain that never returns to the list fails the compare
    // instead of looping.
    for (int i = 0; i < 20 && QApplication::focusWidget() != view; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), view);
    QCOMPARE(rows(*form).selectedRow(), 4);
    // Coming back leaves the list scrolled to its left edge.
    QCOMPARE(view->horizontalScrollBar()->value(), 0);

    // Space still toggles the row that was current before focus left.
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(!rows(*form).isChecked(4));
    QVERIFY(rows(*form).isChecked(3) && rows(*form).isChecked(5));
}

void WindowTest::controlsHaveNames()
{
    auto form = makeForm();
    // The name the widget reports through Qt's accessibility interface.
    const auto name = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    // The detail boxes by their labels, the rest by their own or their frame's caption.
    const QList<std::pair<QWidget *, QString>> expected{
        {form->Text1, "源码名称"},
        {form->Text2, "所属分类"},
        {form->Text7, "文件大小"},
        {form->Text5, "运行环境"},
        {form->Text6, "最后日期"},
        {form->Text4, "源码简介"},
        {form->Text3, "所在页面"},
        {form->Text9, "文件ID"},
        {form->Text8, "查找"},
        {form->ListView1, "搜索结果"},
        {form->Picture1, "源码效果预览图"},
        {form->Command2, "一键下载"},
        {form->Check1, "全选"},
    };
    for (const auto &[widget, caption] : expected)
        QCOMPARE(name(widget), caption);
    // Only the start of the tree's name is fixed.
    QVERIFY(name(form->TreeView1).startsWith("站点支持"));
    for (QWidget *w : form->centralWidget()->findChildren<QWidget *>()) {
        // Every visible control that can take focus must have a name. Widgets parented straight to
        // a scroll area, such as its viewport, are skipped, and a failure names the widget.
        if (w->focusPolicy() != Qt::NoFocus && w->isVisible() && !w->parentWidget()->inherits("QAbstractScrollArea"))
            QVERIFY2(!name(w).isEmpty(), qPrintable(w->objectName()));
    }
}

void WindowTest::resizing()
{
    auto form = makeForm();
    QWidget *client = clientArea(*form);
    // The design height of 521, less the 157 pixels the list can give up (from 257 down to 100),
    // is the minimum height of 364.
    QCOMPARE(client->size(), QSize(778, 521));
    // The list may shrink to 100 pixels before the window scrolls.
    QCOMPARE(client->minimumSize(), QSize(778, 364));
    QTRY_VERIFY(!scroller(*form)->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!scroller(*form)->verticalScrollBar()->isVisible());
    const QRect list = form->ListView1->geometry();
    const QRect picture = form->Picture1->geometry();
    const QRect tree = form->TreeView1->geometry();
    const QRect details = form->Frame1->geometry();
    // Names each pair of controls whose rectangles meet, once per pair by ordering the names, so
    // lists taken at different sizes can be compared.
    const auto overlaps = [&form] {
        const QList<std::pair<QWidget *, QRect>> controls = placedControls(*form);
        QStringList pairs;
        for (const auto &[a, ra] : controls) {
            for (const auto &[b, rb] : controls) {
                if (a->objectName() < b->objectName() && ra.intersects(rb))
                    pairs << a->objectName() + " " + b->objectName();
            }
        }
        return pairs;
    };
    const QStringList designOverlaps = overlaps();

    form->resize(1920, 1080);
    // A shown window's new size may arrive later, so the compare retries.
    QTRY_COMPARE(form->size(), QSize(1920, 1080));
    // The list takes the extra height; the panels below it keep theirs.
    QVERIFY(form->ListView1->width() > list.width() && form->ListView1->height() > list.height());
    QVERIFY(form->Picture1->width() > picture.width());
    QCOMPARE(form->Picture1->height(), picture.height());
    QCOMPARE(form->TreeView1->width(), tree.width());
    QVERIFY(form->TreeView1->height() > tree.height());
    QCOMPARE(form->Frame1->width(), details.width());
    QCOMPARE(form->Frame1->height(), details.height());
    // Nothing sticks out of the client area, and no control covers a
    // neighbour it did not touch in the design (the check boxes stand on the
    // result frame's edge, the tree's frame on the progress bar's).
    QCOMPARE(overlaps(), designOverlaps);
    for (const auto &[control, place] : placedControls(*form))
        QVERIFY2(client->rect().contains(place), qPrintable(control->objectName()));
    // The status bar's last panel ends at the right edge.
    auto *third = form->StatusBar1->findChild<QLabel *>("Panel3");
    // right() is the last pixel inside the label, so it equals width - 1.
    QCOMPARE(third->geometry().right(), form->StatusBar1->width() - 1);

    // The splitter gives the panels below the list what the list gives up.
    const int listHeight = form->ListView1->height();
    const int introHeight = form->Text4->height();
    dragSplitter(*form, -300);
    // How far the list actually shrank; the panels below must grow by exactly this much.
    const int moved = listHeight - form->ListView1->height();
    // As far as the mouse went, give or take the edge's grab margin.
    QVERIFY2(qAbs(moved - 300) <= 2, qPrintable(QString::number(moved)));
    QCOMPARE(form->Picture1->height(), picture.height() + moved);
    QCOMPARE(form->Text4->height(), introHeight + moved);
    QCOMPARE(overlaps(), designOverlaps);
    // Never past the list's smallest height, nor the panels' design height.
    dragSplitter(*form, -2000);
    // The list's frame stops at 100 pixels however far the mouse goes.
    QCOMPARE(form->Frame2->height(), 100);
    dragSplitter(*form, 2000);
    QCOMPARE(form->Picture1->height(), picture.height());

    // Below the smallest size the client area scrolls.
    form->resize(400, 300);
    QTRY_COMPARE(client->size(), QSize(778, 364));
    QTRY_VERIFY(scroller(*form)->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(scroller(*form)->verticalScrollBar()->isVisible());
}

void WindowTest::fitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("scale");

    // Six rows: two screen sizes, each at three scale factors.
    for (const QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
        for (const double scale : {1.0, 1.5, 2.0}) {
            const QString name = QString("%1x%2 at %3").arg(screen.width()).arg(screen.height()).arg(scale);
            QTest::newRow(qPrintable(name)) << screen << scale;
        }
    }
}

void WindowTest::fitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(double, scale);
    // The screen as the window sees it, in its own pixels, with a frame the
    // window manager might draw around it.
    const QRect available(QPoint(), (QSizeF(screen) / scale).toSize());
    // Allows 4 pixels at the sides and bottom and 30 above.
    const QMargins frame(4, 30, 4, 4);
    auto form = makeForm();
    // The window's smallest useful size must fit inside the screen less the frame, or no start
    // size could fit. For 1366 by 768 at 2.0, that space is 675 by 350.
    QVERIFY(available.size().shrunkBy(frame).expandedTo(form->minimumSizeHint()) == available.size().shrunkBy(frame));
    const QSize start = Form1Ui::startSize(form->sizeHint(), available, frame);
    form->resize(start);
    // resize is clamped to the minimum size, so the start size grown to that minimum is where the
    // window ends up.
    QTRY_COMPARE(form->size(), start.expandedTo(form->minimumSize()));
    // The window together with its frame stays on the screen.
    QVERIFY(available.contains(QRect(QPoint(), form->size().grownBy(frame))));

    QScrollArea *scroll = scroller(*form);
    QWidget *client = clientArea(*form);
    // The client area fills what the window shows of it, and scroll bars
    // show exactly when the client area cannot shrink to fit.
    const auto settled = [&] {
        const QSize shown = scroll->viewport()->size();
        // The client area never shrinks below its minimum, and otherwise fills the viewport
        // exactly.
        return client->size() == shown.expandedTo(client->minimumSize())
            && scroll->horizontalScrollBar()->isVisible() == (shown.width() < client->minimumWidth())
            && scroll->verticalScrollBar()->isVisible() == (shown.height() < client->minimumHeight());
    };
    // Scroll bars and layout settle after the resize, so the check retries until it holds.
    QTRY_VERIFY(settled());
    const QSize shown = scroll->viewport()->size();
    // Every control lies in the client area, and the list shrinks before the
    // window scrolls.
    for (const auto &[control, place] : placedControls(*form))
        QVERIFY2(client->rect().contains(place), qPrintable(control->objectName()));
    if (shown.height() < 521)
        QCOMPARE(form->Frame2->height(), std::max(100, 257 - (521 - shown.height())));
    // When nothing scrolls, the whole status bar lies inside the viewport.
    if (shown.height() >= client->minimumHeight() && shown.width() >= client->minimumWidth())
        QVERIFY(scroll->viewport()->rect().contains(
            QRect(form->StatusBar1->mapTo(scroll->viewport(), QPoint()), form->StatusBar1->size())));
}

void WindowTest::settingsRemembered()
{
    QTemporaryDir dir;
    // The settings file lies under folders that do not exist yet, inside a temporary folder.
    const QString settings = dir.filePath("config/tarnwick/tarnwick.conf");
    const QString folder = dir.filePath("downloads");
    QVERIFY(QDir().mkpath(folder));
    int panelsHeight = 0;
    {
        // The first window runs a batch, so a folder is picked. It then changes the look, sort, a
        // column width, the size and the splitter before closing.
        auto form = makeForm(settings);
        list(*form, 1);
        // The first dialog opens at the desktop (no folder to offer).
        m_shell.folderToPick = folder;
        QSignalSpy batch(form.get(), &Form1::batchFinished);
        form->Command2_Click();
        QVERIFY(batch.wait(10000));
        // The text after '|' is the folder offered, and here it is empty.
        QCOMPARE(m_shell.calls.first(), "pick 请选择源码保存路径 -By Brindlet|");
        // Boli starts checked (damagedSettingsIgnored relies on that); one trigger turns it off,
        // which the next window must remember.
        form->Boli->trigger();
        // Sorted by size, largest first; the second column made narrow.
        clickCaption(*form, 2);
        clickCaption(*form, 2);
        form->ListView1->setColumnWidth(1, 123);
        form->resize(900, 700);
        QTRY_COMPARE(form->size(), QSize(900, 700));
        dragSplitter(*form, -120);
        panelsHeight = form->Frame3->height();
        // The window is closed and, on leaving the block, destroyed before the next window reads
        // the same file.
        form->close();
    }
    m_shell.calls.clear();
    auto form = makeForm(settings);
    QCOMPARE(form->size(), QSize(900, 700));
    QCOMPARE(form->ListView1->columnWidth(1), 123);
    QCOMPARE(form->ListView1->horizontalHeader()->sortIndicatorSection(), 2);
    QCOMPARE(form->ListView1->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The restored splitter may settle after layout, so this compare retries.
    QTRY_COMPARE(form->Frame3->height(), panelsHeight);
    QVERIFY(!form->Boli->isChecked());
    // With Boli unchecked, the window is fully opaque.
    QCOMPARE(form->windowOpacity(), 1.0);
    list(*form, 1);
    QSignalSpy batch(form.get(), &Form1::batchFinished);
    form->Command2_Click();
    // The pick is recorded as soon as the click returns, before the batch ends. Now the remembered
    // folder follows the '|'.
    QCOMPARE(m_shell.calls.first(), "pick 请选择源码保存路径 -By Brindlet|" + folder);
    QVERIFY(batch.wait(10000));

    // A folder that has gone is not offered.
    QVERIFY(QDir(folder).removeRecursively());
    m_shell.calls.clear();
    auto again = makeForm(settings);
    list(*again, 1);
    again->Command2_Click();
    QCOMPARE(m_shell.calls.first(), "pick 请选择源码保存路径 -By Brindlet|");
}

void WindowTest::damagedSettingsIgnored()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath("tarnwick.conf");
    QFile damaged(settings);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // A malformed value of each kind, bytes that are not text and an unclosed section, followed by
    // 2048 generated bytes.
    damaged.write(
        "[window]\ngeometry=@ByteArray(\x01\x02garbage)\nglass=maybe\n\xff\xfe\x00[download\nlastFolder=12\n");
    damaged.write(TestResponse::generatedBytes(2048));
    damaged.close();

    auto form = makeForm(settings);
    // Every damaged value falls back to its default: design size, Boli checked and no folder
    // offered.
    QCOMPARE(clientArea(*form)->size(), QSize(778, 521));
    QVERIFY(form->Boli->isChecked());
    list(*form, 1);
    form->Command2_Click();
    QCOMPARE(m_shell.calls.first(), "pick 请选择源码保存路径 -By Brindlet|");
}

void WindowTest::progressText_data()
{
    // Figures as (milliseconds, bytes received) on a test clock.
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<qint64>>("received");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("bar");
    QTest::addColumn<QString>("bytes");

    // 1.2 MiB a second over three seconds, 37 % of the length, 42 s to go.
    const qint64 length = 83886089;
    const qint64 received = 31037853;
    QTest::newRow("known length") << QList<qint64>{0, 3000} << QList<qint64>{received - 3774874, received} << length
                                  << "37.0 %  1.2 MB/s  剩余 0:42"
                                  << "已接收 31,037,853 字节，共 83,886,089 字节";
    // A length of 0 means unknown: the bar shows 0.0 % and no time left.
    QTest::newRow("unknown length: no time left")
        << QList<qint64>{0, 1000} << QList<qint64>{0, 1048576} << qint64(0) << "0.0 %  1.0 MB/s"
        << "已接收 1,048,576 字节";
    // One figure gives 512 of 1,024 bytes, or 50.0 %, but no interval to measure speed over.
    QTest::newRow("the first figure: no speed yet")
        << QList<qint64>{0} << QList<qint64>{512} << qint64(1024) << "50.0 %"
        << "已接收 512 字节，共 1,024 字节";
    // The speed comes only from the figures at 500 and 4000 ms: 3,584 KB in 3.5 s is 1.0 MB/s.
    // Counting from 0 would give about 13.4 MB/s.
    QTest::newRow("a fast start is out of the window")
        << QList<qint64>{0, 500, 4000} << QList<qint64>{0, 50 * 1048576, 50 * 1048576 + 3584 * 1024} << qint64(0)
        << "0.0 %  1.0 MB/s"
        << "已接收 56,098,816 字节";
    // 20,480 bytes in 2 s is 10.0 KB/s. The 3,723 × 10,240 bytes left then take 3,723 s, shown as
    // 1:02:03.
    QTest::newRow("slow, an hour and more to go") << QList<qint64>{0, 2000} << QList<qint64>{0, 20480}
                                                  << qint64(20480 + 3723 * 10240) << "0.0 %  10.0 KB/s  剩余 1:02:03"
                                                  << "已接收 20,480 字节，共 38,144,000 字节";
    // No bytes over 3 s gives 0 B/s, and the time left is dropped.
    QTest::newRow("stalled") << QList<qint64>{0, 3000} << QList<qint64>{400, 400} << qint64(1000) << "40.0 %  0 B/s"
                             << "已接收 400 字节，共 1,000 字节";
}

void WindowTest::progressText()
{
    QFETCH(QList<qint64>, times);
    QFETCH(QList<qint64>, received);
    QFETCH(qint64, length);
    QFETCH(QString, bar);
    QFETCH(QString, bytes);
    qint64 now = 0;
    // The meter reads its clock through the lambda, so each update sees the time the loop just
    // set.
    TransferMeter meter([&now] { return now; });
    meter.restart();
    for (int i = 0; i < times.size(); ++i) {
        now = times[i];
        meter.update(received[i], length);
    }
    QCOMPARE(meter.barText(), bar);
    QCOMPARE(meter.bytesText(), bytes);
}

void WindowTest::panelsThroughABatch_data()
{
    QTest::addColumn<QString>("rows"); // how each of two rows' archives answer: "ok", "404", "stop"
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<QString>("panel3");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<bool>("folderOpened");

    QTest::newRow("both rows come through") << "ok ok"
                                            << "下载进度： 100.0 %"
                                            << "连接状态： 下载完成"
                                            << "information" << true;
    // The stopped row's panel 1 is not compared, and the folder is not opened after a stop.
    QTest::newRow("stopped in the first row") << "stop ok"
                                              << ""
                                              << "连接状态： 停止下载"
                                              << "information" << false;
    // With every row failing, the end message carries the warning icon and the folder is not
    // opened.
    QTest::newRow("every row fails") << "404 404"
                                     << "下载进度： 0.0 %"
                                     << "连接状态： 下载完成"
                                     << "warning" << false;
}

void WindowTest::panelsThroughABatch()
{
    QFETCH(QString, rows);
    QFETCH(QString, panel1);
    QFETCH(QString, panel3);
    QFETCH(QString, icon);
    QFETCH(bool, folderOpened);

    auto form = makeForm();
    list(*form, 2);
    const QStringList answers = rows.split(' ');
    // One gate shared by the test and the held response. The response pauses after 4,096 bytes
    // until the gate opens.
    const auto gate = std::make_shared<TestGate>();
    for (int i = 0; i < 2; ++i) {
        // 64 KB of generated content, so each transfer runs far past the 4,096 bytes before the
        // gate.
        TestResponse answer = TestResponse::page(checkedArchive(TestResponse::generatedBytes(64 * 1024)));
        if (answers[i] == "404")
            answer = TestResponse::page("gone", 404);
        if (answers[i] == "stop") {
            answer.gate = gate;
            answer.gateAfter = 4096;
        }
        m_server.serve(QString("/download.php?softid=%1&type=dx").arg(100 + i), answer);
    }
    QTemporaryDir folder;
    m_shell.folderToPick = folder.path();
    // What the last batch left.
    form->StatusBar1->setPanelText(1, "下载进度： 100.0 %");
    form->StatusBar1->setPanelText(3, "连接状态： 下载完成");
    form->ProgressBar1->setValue(100);
    if (rows.startsWith("stop")) {
        // The stop click comes with the first figure above 0.
        connect(form->ProgressBar1, &QProgressBar::valueChanged, form.get(),
                [&form, gate, clicked = std::make_shared<bool>(false)](int value) {
                    if (value > 0 && !*clicked) {
                        *clicked = true;
                        form->Command2_Click();
                        // The gate opens only after the stop click, so the held response is
                        // released once the stop has been asked for.
                        gate->open();
                    }
                });
    }
    QSignalSpy batch(form.get(), &Form1::batchFinished);

    form->Command2_Click();
    // A new batch starts from nothing.
    QCOMPARE(panel(*form, 1), QString("下载进度： 0.0 %"));
    QCOMPARE(panel(*form, 3), QString("连接状态： 连接服务器..."));
    QCOMPARE(form->ProgressBar1->value(), 0);
    QCOMPARE(form->ProgressBar1->text(), QString("0.0 %"));
    QVERIFY(batch.wait(10000));

    // An empty expected text, used for the stopped row, skips the panel 1 check.
    if (!panel1.isEmpty())
        QCOMPARE(panel(*form, 1), panel1);
    QCOMPARE(panel(*form, 3), panel3);
    // Panel 1 keeps the last figure; the bar is back at 0, with no text.
    QCOMPARE(form->ProgressBar1->value(), 0);
    QVERIFY(!form->ProgressBar1->isTextVisible());
    // Exactly one end message, whatever the rows did; its icon name follows the last '|'.
    const QStringList messages = m_shell.calls.filter(QRegularExpression("^message 任务完成"));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().endsWith("|" + icon));
    // The shell receives the folder as a file URL.
    QCOMPARE(m_shell.calls.contains("open " + QUrl::fromLocalFile(folder.path()).toString()), folderOpened);
    QCOMPARE(form->Command2->text(), QString("一键下载"));
}

void WindowTest::nothingChecked()
{
    auto form = makeForm();
    list(*form, 3);
    rows(*form).setChecked(0, false);
    rows(*form).setChecked(1, false);
    rows(*form).setChecked(2, false);
    // What the last batch left on the bar goes.
    form->ProgressBar1->setValue(100);
    form->ProgressBar1->setTextVisible(true);
    form->Command2_Click();
    // Dolwnd is triggered after the click; neither may reach the shell or the server.
    form->Dolwnd->trigger();
    QCOMPARE(m_shell.calls, QStringList());
    QCOMPARE(panel(*form, 2), QString("没有勾选要下载的条目。"));
    QCOMPARE(form->ProgressBar1->value(), 0);
    QVERIFY(!form->ProgressBar1->isTextVisible());
    QCOMPARE(form->Command2->text(), QString("一键下载"));
    QCOMPARE(m_server.requests().filter("/download.php"), QStringList());
}

void WindowTest::batchEndTellsTheDesktop_data()
{
    QTest::addColumn<bool>("active");       // the window is the active one at the end
    QTest::addColumn<bool>("fileManager");  // something on the desktop opens folders
    QTest::addColumn<bool>("notified");

    QTest::newRow("window active") << true << true << false;
    QTest::newRow("another window active") << false << true << true;
    QTest::newRow("no file manager") << true << false << false;
}

void WindowTest::batchEndTellsTheDesktop()
{
    QFETCH(bool, active);
    QFETCH(bool, fileManager);
    QFETCH(bool, notified);

    auto form = makeForm();
    list(*form, 1);
    // A second window to take the activation away from the form.
    QWidget other;
    if (active) {
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    } else {
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!form->isActiveWindow());
    }
    QTemporaryDir folder;
    m_shell.folderToPick = folder.path();
    // canOpen decides what the shell reports back to the window's open request.
    m_shell.canOpen = fileManager;
    QSignalSpy batch(form.get(), &Form1::batchFinished);
    form->Command2_Click();
    QVERIFY(batch.wait(10000));

    const QString end = "任务完成|下载完毕，请查看！\r\n\r\n文件保存路径：\r\n\r\n" + folder.path();
    // The desktop notification is sent only when another window is active.
    QCOMPARE(m_shell.notifications, notified ? QStringList({end}) : QStringList());
    // The message box and the open request happen in every row; only panel 2 tells whether the
    // folder opened.
    QVERIFY(m_shell.calls.contains("message " + end + "|information"));
    QVERIFY(m_shell.calls.contains("open " + QUrl::fromLocalFile(folder.path()).toString()));
    QCOMPARE(panel(*form, 2), fileManager ? QString("文件下载完毕，请查看！") : "无法打开文件夹：" + folder.path());
}

void WindowTest::sortingOrdersTheBatch_data()
{
    QTest::addColumn<QList<int>>("clicks"); // the columns whose captions are clicked, in turn
    QTest::addColumn<QStringList>("shown");

    const QStringList listed{"Gamma10", "alpha", "Beta", "Gamma9"};
    QTest::newRow("nothing clicked: as listed") << QList<int>{} << listed;
    // Names compare without regard to case and with digits read as numbers, so Gamma9 comes before
    // Gamma10.
    QTest::newRow("by name") << QList<int>{0} << QStringList({"alpha", "Beta", "Gamma9", "Gamma10"});
    QTest::newRow("by name, reversed") << QList<int>{0, 0} << QStringList({"Gamma10", "Gamma9", "Beta", "alpha"});
    // A third click on the same caption goes back to the listed order.
    QTest::newRow("by name, then as listed") << QList<int>{0, 0, 0} << listed;
    // Sizes compare by value across units and spacing: 56KB, 356 KB, 1.2 MB, 2MB.
    QTest::newRow("by size") << QList<int>{2} << QStringList({"Gamma9", "alpha", "Gamma10", "Beta"});
    // Dates compare as dates: 2013-8-2 comes before 2013-08-20 and 2013-10-1, where text order
    // would not put them.
    QTest::newRow("by date") << QList<int>{4} << QStringList({"Beta", "alpha", "Gamma10", "Gamma9"});
    QTest::newRow("by date, reversed") << QList<int>{4, 4} << QStringList({"Gamma9", "Gamma10", "alpha", "Beta"});
    // A new column's first click sorts by that column alone, ascending; the earlier name sort
    // leaves no trace.
    QTest::newRow("by name, then by size") << QList<int>{0, 2} << QStringList({"Gamma9", "alpha", "Gamma10", "Beta"});
}

void WindowTest::sortingOrdersTheBatch()
{
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, shown);

    // Names compared as the program's users compare them.
    const QLocale locale;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // The guard restores the locale even when a compare returns early.
    const auto restore = qScopeGuard([&locale] { QLocale::setDefault(locale); });
    // Sizes and dates as the sites write them.
    const QStringList listed{"Gamma10", "alpha", "Beta", "Gamma9"};
    const QStringList sizes{"1.2 MB", "356 KB", "2MB", "56KB"};
    const QStringList dates{"2013-08-20", "2013-8-2", "2012-12-31", "2013-10-1"};
    QVector<SampleEntry> entries;
    for (int i = 0; i < 4; ++i) {
        SampleEntry entry{listed[i], QString("/soft/%1.shtml").arg(100 + i)};
        entry.size = sizes[i];
        entry.updated = dates[i];
        entries << entry;
        m_server.serve(QString("/download.php?softid=%1&type=dx").arg(100 + i), TestResponse::page(checkedArchive()));
    }
    m_server.serve("/sort/list_9_1.shtml", TestResponse::page(gbk(codefansListPage(m_server.base(), entries, 1, 4))));
    // An empty page 2 is served as well, as list does for its page past the count.
    m_server.serve("/sort/list_9_2.shtml", TestResponse::page(gbk(codefansListPage(m_server.base(), {}, 1, 4, 2))));
    auto form = makeForm();
    form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(0)->child(0));
    form->TreeView1_Click();
    QSignalSpy listed1(form.get(), &Form1::listingFinished);
    form->TreeView1_DblClick();
    QVERIFY(listed1.wait(10000));
    QCOMPARE(names(*form), listed);

    for (const int column : clicks)
        clickCaption(*form, column);
    QCOMPARE(names(*form), shown);
    // The details still show the row current before.
    QCOMPARE(form->Text1->text(), rows(*form).field(rows(*form).selectedRow(), Field::Name));
    // Gamma9, the last listed row, is selected when the listing ends and stays selected through
    // every sort.
    QCOMPARE(form->Text1->text(), QString("Gamma9"));

    // The batch goes down the rows as shown, and the order stays meanwhile.
    QTemporaryDir folder;
    m_shell.folderToPick = folder.path();
    m_server.clearRequests();
    QSignalSpy batch(form.get(), &Form1::batchFinished);
    form->Command2_Click();
    clickCaption(*form, 1);
    QCOMPARE(names(*form), shown);
    QVERIFY(batch.wait(10000));
    QStringList downloaded;
    for (const QString &request : m_server.requests().filter("/download.php"))
        downloaded << listed[request.section('=', 1, 1).section('&', 0, 0).toInt() - 100];
    QCOMPARE(downloaded, shown);

    // A new listing comes in the chosen order.
    listed1.clear();
    form->TreeView1_DblClick();
    QVERIFY(listed1.wait(10000));
    QTRY_COMPARE(names(*form), shown);
}

void WindowTest::failedRowSaysWhy_data()
{
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("answer"); // how the archive (or the address page) answers
    QTest::addColumn<QString>("why");    // the first line of the row's tool tip

    QTest::newRow("gone") << "Codefans"
                          << "404"
                          << "服务器返回错误：404";
    QTest::newRow("cut short") << "Codefans"
                               << "short"
                               << "文件不完整";
    QTest::newRow("no archive named") << "Newxing"
                                      << "no address"
                                      << "找不到下载地址";
    QTest::newRow("damaged archive") << "Codefans"
                                     << "damaged"
                                     << "压缩包已损坏";
    QTest::newRow("a web page for an archive") << "Codefans"
                                               << "web page"
                                               << "不是压缩包";
}

void WindowTest::failedRowSaysWhy()
{
    QFETCH(QString, site);
    QFETCH(QString, answer);
    QFETCH(QString, why);

    auto form = makeForm();
    // The row goes straight into the model, without a listing, already checked.
    ResultItem row;
    row.name = "Failing";
    row.fileId = "7";
    row.site = site;
    row.checked = true;
    rows(*form).appendRows({row});
    TestResponse archive = TestResponse::page("gone", 404);
    if (answer == "short") {
        archive = TestResponse::page("half");
        // Declares 1,000 bytes, but the body is only the four bytes of "half".
        archive.mode = TestResponse::Mode::Short;
        archive.declaredLength = 1000;
    } else if (answer == "damaged") {
        // One byte of the member's data changed: its CRC fails.
        archive = TestResponse::page(checkedArchive().replace("archive", "archivf"));
    } else if (answer == "web page") {
        archive = TestResponse::page("<html><body>File not found</body></html>");
        // The content type claims a binary file, so only the content can show that it is a web
        // page.
        archive.contentType = "application/octet-stream";
    }
    m_server.serve("/download.php?softid=7&type=dx", archive);
    // An address page with no address in it; a row whose site reads this page fails for that
    // reason.
    m_server.serve("/Code/downaddress.asp?id=7", TestResponse::page("<html>no address here</html>"));
    QTemporaryDir folder;
    m_shell.folderToPick = folder.path();
    QSignalSpy batch(form.get(), &Form1::batchFinished);
    form->Command2_Click();
    QVERIFY(batch.wait(10000));

    // In the list and in the details panel, which shows the row.
    const QString tip = rows(*form).index(0, 3).data(Qt::ToolTipRole).toString();
    // The first line of the tip is the reason; the lines after it hold more detail and must not be
    // empty.
    QCOMPARE(tip.section('\n', 0, 0), why);
    QVERIFY(!tip.section('\n', 1).isEmpty());
    QCOMPARE(form->Text2->text(), QString("下载失败"));
    QCOMPARE(form->Text2->toolTip(), tip);
    // A later batch that gets it through takes the note away; the row then
    // tells where its file is.
    m_server.serve("/download.php?softid=7&type=dx", TestResponse::page(checkedArchive()));
    m_server.serve("/Code/downaddress.asp?id=7",
                   TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/7.rar',0,8)"))));
    // Both the direct download and the file named on the address page answer, so the row succeeds
    // whichever way its site fetches.
    m_server.serve("/down/7.rar", TestResponse::page(checkedArchive()));
    form->Command2_Click();
    QVERIFY(batch.wait(10000));
    QVERIFY(rows(*form).index(0, 3).data(Qt::ToolTipRole).toString().startsWith(QString::fromUtf8("已下载：")));
    QVERIFY(form->Text2->toolTip().isEmpty());
}

void WindowTest::closeQuestion_data()
{
    QTest::addColumn<QString>("running"); // "batch" or "listing"
    QTest::addColumn<bool>("bySignal");   // a stop signal in place of the close box
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("closes");

    QTest::newRow("batch, 否 keeps it running") << "batch" << false << false << false;
    QTest::newRow("batch, 是 closes") << "batch" << false << true << true;
    QTest::newRow("listing closes at once") << "listing" << false << false << true;
    QTest::newRow("stop signal during a batch closes unasked") << "batch" << true << false << true;
}

void WindowTest::closeQuestion()
{
    QFETCH(QString, running);
    QFETCH(bool, bySignal);
    QFETCH(bool, answer);
    QFETCH(bool, closes);

    // A home page here makes its opening visible in the shell's calls.
    m_config.homePage = "http://home.test/";
    auto form = makeForm();
    const auto gate = std::make_shared<TestGate>();
    QTemporaryDir folder;
    if (running == "batch") {
        list(*form, 1);
        TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
        held.gate = gate;
        // The held archive stops after 1,024 bytes until the gate opens, keeping the batch running
        // through the close.
        held.gateAfter = 1024;
        m_server.serve("/download.php?softid=100&type=dx", held);
        m_shell.folderToPick = folder.path();
        form->Command2_Click();
        // Waits until the transfer is under way before closing.
        QTRY_COMPARE(panel(*form, 3), QString("连接状态： 下载数据..."));
    } else {
        TestResponse held = TestResponse::page("<html>");
        held.gate = gate;
        m_server.serve("/sort/list_9_1.shtml", held);
        form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(0)->child(0));
        form->TreeView1_Click();
        form->TreeView1_DblClick();
        QVERIFY(form->isListing());
    }
    // Setup calls are dropped so that only the close's calls are counted.
    m_shell.calls.clear();
    m_shell.answer = answer;

    if (bySignal)
        form->endOnStopSignal();
    else
        form->close();

    const QStringList asked = m_shell.calls.filter(QRegularExpression("^ask "));
    // Only a user closing during a batch is asked; a listing or a stop signal ends without asking.
    QCOMPARE(asked, running == "batch" && !bySignal ? QStringList{"ask 提示|正在下载，确定要退出吗？"} : QStringList());
    QCOMPARE(m_shell.calls.contains("exit 0"), closes);
    // The makers' page opens when the user closes the window, never on a signal.
    QCOMPARE(m_shell.calls.contains("open http://home.test/"), closes && !bySignal);
    QCOMPARE(form->isVisible(), !closes);
    if (!closes)
        QCOMPARE(form->Command2->text(), QString("停止下载"));
    // Releases the held response either way, so the server is not left waiting when the slot ends.
    gate->open();
}

void WindowTest::panelsShownTogether()
{
    // While a listing runs, panel 1's page and panel 2's count are seen
    // together: whenever panel 1 shows page N, panel 2 shows the rows of the
    // pages before it.
    auto form = makeForm();
    QStringList mismatches;
    int samples = 0;
    QTimer sampler;
    // Runs on every timeout. A sample where panel 1 is not reading a page is skipped and not
    // counted.
    connect(&sampler, &QTimer::timeout, this, [&] {
        static const QRegularExpression page("^共\\d+页,正在查找第(\\d+)页资源信息。$");
        static const QRegularExpression count("当前已经找到：(\\d+)条资源$");
        const QString first = shownPanel(*form, 1);
        const QString second = shownPanel(*form, 2);
        const QRegularExpressionMatch p = page.match(first);
        if (!p.hasMatch())
            return;
        ++samples;
        const QRegularExpressionMatch c = count.match(second);
        // With 20 rows a page, page N must come with (N - 1) × 20 rows; page 3, for example, with
        // 40.
        if (!c.hasMatch() || c.captured(1).toInt() != (p.captured(1).toInt() - 1) * 20)
            mismatches << first + " | " + second;
    });
    // An interval of 0 fires whenever the event loop is free, which is throughout list's wait.
    sampler.start(0);
    // Pages that take a moment each, so that the listing spans several
    // showings of the status bar.
    list(*form, 240, 12, 40);
    sampler.stop();
    // At least one sample was taken, so an empty mismatch list means something was actually
    // checked.
    QVERIFY(samples > 0);
    QCOMPARE(mismatches, QStringList());
    QTRY_COMPARE(shownPanel(*form, 1), QString("搜索结束"));
    QCOMPARE(shownPanel(*form, 2), QString("共找到：240条资源"));
}

void WindowTest::incompleteListingNamesThePage()
{
    // Three pages stated; page 2 answers an error status.
    auto form = makeForm();
    m_server.serve("/sort/list_9_1.shtml",
                   TestResponse::page(
                       gbk(codefansListPage(m_server.base(), sampleEntries("P1-", 20, 100, false), 3, 60, 1))));
    // Page 3 is never served. The list keeps page 1's 20 rows, and the status bar names page 2.
    m_server.serve("/sort/list_9_2.shtml", TestResponse::page("<html>busy</html>", 500));
    form->TreeView1->setCurrentItem(form->TreeView1->topLevelItem(0)->child(0));
    form->TreeView1_Click();
    QSignalSpy listed(form.get(), &Form1::listingFinished);
    form->TreeView1_DblClick();
    QVERIFY(listed.wait(10000));

    QCOMPARE(rows(*form).rowCount(), 20);
    auto *first = form->StatusBar1->findChild<QLabel *>("Panel1");
    QTRY_COMPARE(first->text(), QString("列表不完整：第2页读取失败"));
    QCOMPARE(first->toolTip(), QString("第2页未能读取，列表不完整：服务器返回错误：500\nHTTP status 500"));
    // No dialog or other shell call reports the failure; the status bar alone does.
    QCOMPARE(m_shell.calls, QStringList());
}

QTEST_MAIN(WindowTest)
#include "tst_window.moc"
