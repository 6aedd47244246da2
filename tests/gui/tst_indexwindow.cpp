// The window and the index: listings fill it, "资源库搜索" fills the list
// from it with rows of both sites, and the rows' marks.
#include "app/form1.h"
#include "app/resultlistview.h"
#include "app/sitetree.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "cellpixels.h"
#include "model/resultmodel.h"
#include "rararchive.h"
#include "recordingshell.h"
#include "session/session.h"
#include "sitepages.h"
#include "sqlitelock.h"
#include "store/entryindex.h"
#include "store/indexwriter.h"
#include "testserver.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// An archive that checks out, as the sites' downloads are.
QByteArray checkedArchive()
{
    return StoredRarArchive({{"readme.txt", "archive"}}, QDateTime(QDate(2013, 8, 20), QTime(12, 0)));
}

} // namespace

class IndexWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void searchFillsTheListAndDownloads();
    void searchAnswers_data();
    void searchAnswers();
    void newRowsOfAListedCategoryAreBold();
    void failedIndexIsToldAfterTheListing_data();
    void failedIndexIsToldAfterTheListing();
    void searchWhileAnotherProgramHoldsTheIndex();

private:
    std::unique_ptr<Form1> makeForm(const QString &indexPath);
    // Lists the first category of the site's node (0: Codefans, 1: Newxing)
    // and waits until the index has its pages.
    void list(Form1 &form, int site);
    void serveCodefans(int entries);
    QStringList names(const ResultModel &rows) const;

    TestServer m_server;
    RecordingShell m_shell;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<Session> m_session;
    QTemporaryDir m_noSkin;
};

void IndexWindowTest::init()
{
    m_data = std::make_unique<QTemporaryDir>();
    // Nothing a test told the shell (answers, a folder to pick) outlives it.
    m_shell = RecordingShell();
    serveCodefans(3);
    m_server.serve("/Code/VB/",
                   TestResponse::page(gbk(newxingListPage(sampleEntries("串口通信示例", 2, 200, true), 2, 1))));
    m_server.serve("/Code/downaddress.asp?id=200",
                   TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/200.rar',0,8)"))));
    m_server.serve("/down/200.rar", TestResponse::page(checkedArchive()));
}

void IndexWindowTest::cleanup()
{
    // The jobs the window dropped go before the session they use.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_session.reset();
}

void IndexWindowTest::serveCodefans(int entries)
{
    m_server.serve("/sort/list_9_1.shtml",
                   TestResponse::page(
                       gbk(codefansListPage(m_server.base(), sampleEntries("串口调试助手", entries, 100, false), 1,
                                            entries))));
}

std::unique_ptr<Form1> IndexWindowTest::makeForm(const QString &indexPath)
{
    Config config;
    config.codefansBase = m_server.base();
    config.newxingBase = m_server.base();
    config.homePage.clear();
    m_session = std::make_unique<Session>(config, WebLimits(), m_data->filePath("history.sqlite"), indexPath,
                                          BusyRule::WindowWaitMs);
    Form1Options options;
    options.skinFolders = {m_noSkin.path()};
    auto form = std::make_unique<Form1>(*m_session, m_shell, options);
    form->Timer2->stop();
    form->show();
    // Its shortcuts work once it is the active window.
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the window did not become active");
    return form;
}

void IndexWindowTest::list(Form1 &form, int site)
{
    form.TreeView1->setCurrentItem(form.TreeView1->topLevelItem(site)->child(0));
    form.TreeView1_Click();
    QSignalSpy listed(&form, &Form1::listingFinished);
    form.TreeView1_DblClick();
    QVERIFY(listed.wait(10000));
    if (IndexWriter *writer = m_session->runningIndexWriter())
        QTRY_VERIFY_WITH_TIMEOUT(writer->isIdle(), 10000);
}

QStringList IndexWindowTest::names(const ResultModel &rows) const
{
    QStringList out;
    for (const ResultItem &row : rows.rows())
        out << row.site + ":" + row.name;
    return out;
}

void IndexWindowTest::searchFillsTheListAndDownloads()
{
    auto form = makeForm(m_data->filePath("index.sqlite"));
    list(*form, 0);
    list(*form, 1);
    ResultModel &rows = m_session->rows();
    QCOMPARE(rows.rowCount(), 2);

    // The menu bar's one menu: the new item sits before "关于".
    QStringList captions;
    for (QAction *action : form->mens->actions())
        captions << action->text();
    QCOMPARE(captions, QStringList({"玻璃边框", "", "资源库搜索", "关于"}));
    QCOMPARE(form->IndexSearch->shortcut(), QKeySequence("Ctrl+F"));

    form->Text8->setText("串口");
    form->IndexSearch->trigger();
    QCOMPARE(names(rows),
             QStringList({"Newxing:串口通信示例2", "Newxing:串口通信示例1", "Codefans:串口调试助手3",
                          "Codefans:串口调试助手2", "Codefans:串口调试助手1"}));
    QCOMPARE(form->StatusBar1->panelText(1), QString("资源库搜索结束"));
    QCOMPARE(form->StatusBar1->panelText(2), QString("资源库中找到：5条资源"));
    QCOMPARE(rows.selectedRow(), 0);

    // A Newxing row among Codefans ones downloads through its own site.
    rows.setChecked(1, true);
    QTemporaryDir folder;
    m_shell.folderToPick = folder.path();
    QSignalSpy batchEnded(form.get(), &Form1::batchFinished);
    QTest::mouseClick(form->Command2, Qt::LeftButton);
    QVERIFY(batchEnded.wait(10000));
    const QString file = folder.filePath("串口通信示例1.rar");
    QVERIFY(QFile::exists(file));
    QCOMPARE(rows.index(1, 0).data(Qt::ToolTipRole).toString(), "已下载：" + file);
    QCOMPARE(rows.index(0, 0).data(Qt::ToolTipRole), QVariant());
    // Drawn in grey: its darkest pixel is lighter than a plain row's.
    ResultListView *view = form->ListView1;
    view->clearSelection();
    const auto darkest = [view](int row) {
        int least = 255;
        for (const QColor &pixel : CellPixels(*view, row, 2))
            least = std::min(least, pixel.lightness());
        return least;
    };
    QVERIFY(darkest(1) > darkest(0) + 60);

    // The next search knows it from the history.
    form->Text8->setText("示例1");
    form->IndexSearch->trigger();
    QCOMPARE(names(rows), QStringList({"Newxing:串口通信示例1"}));
    QCOMPARE(rows.index(0, 3).data(ResultModel::DownloadedRole).toString(), file);

    // What the archive holds is searched too; the row names the file found.
    QTRY_VERIFY(m_session->runningIndexWriter()->isIdle());
    form->Text8->setText("README");
    form->IndexSearch->trigger();
    QCOMPARE(names(rows), QStringList({"Newxing:串口通信示例1"}));
    QCOMPARE(rows.index(0, 0).data(Qt::ToolTipRole).toString(), "包含文件：readme.txt\n已下载：" + file);

    // A file cut short since is no download the history vouches for.
    QVERIFY(QFile::resize(file, 0));
    form->Text8->setText("示例1");
    form->IndexSearch->trigger();
    QCOMPARE(names(rows), QStringList({"Newxing:串口通信示例1"}));
    QCOMPARE(rows.index(0, 3).data(ResultModel::DownloadedRole).toString(), QString());
}

void IndexWindowTest::searchAnswers_data()
{
    QTest::addColumn<bool>("listFirst");
    QTest::addColumn<QString>("words");
    QTest::addColumn<int>("rows"); // -1: the list is left as it was
    QTest::addColumn<QString>("panel2");

    QTest::newRow("empty box asks nothing")
        << true << "  " << -1 << "请在查找框输入关键字，再搜索资源库（\"词 词\"为整句，-词为排除）";
    QTest::newRow("empty index") << false << "串口" << 0 << "资源库为空：请先浏览分类，或运行 tarnwick-cli crawl";
    QTest::newRow("no match") << true << "蓝牙" << 0 << "资源库中找到：0条资源";
}

void IndexWindowTest::searchAnswers()
{
    QFETCH(bool, listFirst);
    QFETCH(QString, words);
    QFETCH(int, rows);
    QFETCH(QString, panel2);
    auto form = makeForm(m_data->filePath("index.sqlite"));
    if (listFirst)
        list(*form, 0);
    const int before = m_session->rows().rowCount();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    form->ListView1->setFocus();
    form->Text8->setText(words);
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(m_session->rows().rowCount(), rows < 0 ? before : rows);
    QCOMPARE(form->StatusBar1->panelText(2), panel2);
    // An empty box takes the focus, its blanks selected to be typed over.
    if (rows < 0) {
        QCOMPARE(QApplication::focusWidget(), form->Text8);
        QCOMPARE(form->Text8->selectedText(), words);
    } else {
        QCOMPARE(QApplication::focusWidget(), form->ListView1);
    }
}

void IndexWindowTest::newRowsOfAListedCategoryAreBold()
{
    auto form = makeForm(m_data->filePath("index.sqlite"));
    // A category listed for the first time: nothing stands out.
    list(*form, 0);
    ResultModel &rows = m_session->rows();
    for (int row = 0; row < 3; ++row)
        QVERIFY(!rows.index(row, 0).data(ResultModel::FirstSeenRole).toBool());

    serveCodefans(4);
    list(*form, 0);
    QCOMPARE(rows.rowCount(), 4);
    QTRY_VERIFY(rows.index(3, 0).data(ResultModel::FirstSeenRole).toBool());
    for (int row = 0; row < 3; ++row)
        QVERIFY(!rows.index(row, 0).data(ResultModel::FirstSeenRole).toBool());

    // Drawn bold: the new row's name takes more ink than the same name
    // drawn plain.
    ResultListView *view = form->ListView1;
    rows.setField(2, Field::Name, rows.field(3, Field::Name));
    view->clearSelection();
    const auto ink = [view](int row) {
        const QList<QColor> pixels = CellPixels(*view, row, 0);
        return std::count_if(pixels.begin(), pixels.end(), [](const QColor &pixel) { return pixel.lightness() < 128; });
    };
    QVERIFY2(ink(3) > ink(2), qPrintable(QString("%1 vs %2").arg(ink(3)).arg(ink(2))));
}

void IndexWindowTest::failedIndexIsToldAfterTheListing_data()
{
    QTest::addColumn<bool>("damaged"); // else made by a newer program

    QTest::newRow("damaged: moved aside, a new one made") << true;
    QTest::newRow("newer: left alone") << false;
}

void IndexWindowTest::failedIndexIsToldAfterTheListing()
{
    QFETCH(bool, damaged);
    const QString file = m_data->filePath("index.sqlite");
    if (damaged) {
        QFile garbage(file);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, 'x'));
    } else {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QVERIFY(QSqlQuery(db).exec(QString("PRAGMA user_version = %1").arg(EntryIndex::SchemaVersion + 1)));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("newer");
    }
    auto form = makeForm(file);
    list(*form, 0);
    QCOMPARE(m_session->rows().rowCount(), 3);
    const QStringList aside = QDir(m_data->path()).entryList({"index.sqlite.damaged-*"}, QDir::Files);
    QCOMPARE(aside.size(), damaged ? 1 : 0);
    // After the row count, which stays.
    const QString told = damaged ? IndexSetAsideText(m_data->filePath(aside.value(0))) : IndexFailedText(file);
    QCOMPARE(form->StatusBar1->panelText(2), QString("共找到：3条资源") + "　" + told);
    // Told once: the next listing keeps its own texts.
    list(*form, 0);
    QCOMPARE(form->StatusBar1->panelText(2), QString("共找到：3条资源"));
    // A damaged index's replacement holds the listing.
    if (damaged)
        QCOMPARE(EntryIndex(file).entryCount(), 3);
}

void IndexWindowTest::searchWhileAnotherProgramHoldsTheIndex()
{
    const QString indexPath = m_data->filePath("index.sqlite");
    {
        EntryIndex index(indexPath);
        QVector<ResultItem> rows;
        for (int id = 1; id <= 3; ++id) {
            ResultItem row;
            row.site = "Codefans";
            row.fileId = QString::number(id);
            row.name = QString::fromUtf8("串口调试助手%1").arg(id);
            rows << row;
        }
        QVERIFY(index.storePage("Codefans%vbCode", "VB源码", rows, true).stored);
    }
    // Another program keeps every reader out of the index until the test
    // lets go.
    auto lock = std::make_unique<SqliteLock>(indexPath, "EXCLUSIVE", SqliteLock::Reach::WholeFile);
    QVERIFY(lock->held());
    auto form = makeForm(indexPath);
    ResultModel &rows = m_session->rows();

    // The window's thread ticks on while the search waits for the index.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (ticks++ > 0)
            longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.start();
    });
    ticker.start(5);
    form->Text8->setText("串口");
    QElapsedTimer took;
    took.start();
    form->IndexSearch->trigger();
    QVERIFY2(took.elapsed() < BusyRule::WindowWaitMs + 250, qPrintable(QString::number(took.elapsed())));
    QCOMPARE(form->StatusBar1->panelText(2), QString("资源库正忙，请稍候"));
    QCOMPARE(rows.rowCount(), 0);
    // Asked again a few times meanwhile, each within the window's wait.
    QTRY_VERIFY(ticks >= 100);
    QVERIFY2(longestGap < BusyRule::WindowWaitMs + 250, qPrintable(QString::number(longestGap)));
    QCOMPARE(form->StatusBar1->panelText(2), QString("资源库正忙，请稍候"));
    QCOMPARE(rows.rowCount(), 0);

    lock.reset();
    QTRY_COMPARE(rows.rowCount(), 3);
    QCOMPARE(names(rows), QStringList({"Codefans:串口调试助手3", "Codefans:串口调试助手2", "Codefans:串口调试助手1"}));
    QCOMPARE(form->StatusBar1->panelText(1), QString("资源库搜索结束"));
    QCOMPARE(form->StatusBar1->panelText(2), QString("资源库中找到：3条资源"));
}

QTEST_MAIN(IndexWindowTest)
#include "tst_indexwindow.moc"
