#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "jobs/batchdownload.h"
#include "jobs/downloadhistory.h"
#include "model/resultmodel.h"
#include "sitepages.h"
#include "testserver.h"
#include "web/websession.h"

#include <QDir>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// A window that records what the batch asks of it, in order.
class RecordingView : public BatchView
{
public:
    QStringList calls;
    QString folderToPick;
    std::function<void()> onPick; // runs when the picker is shown

    void setDownloadCaption(const QString &caption) override { calls << "caption " + caption; }
    void setControlsEnabled(bool enabled) override { calls << (enabled ? "controls on" : "controls off"); }
    void setBatchText(const QString &text) override { calls << "panel2 " + text; }
    void setProgressValue(int value) override { calls << QStringLiteral("progress %1").arg(value); }
    QString GetSaveFolder(const QString &title) override
    {
        calls << "pick " + title;
        return folderToPick;
    }
    void showEndMessage(const QString &title, const QString &text) override { calls << title + "|" + text; }
    void showWarning(const QString &title, const QString &text) override { calls << "warning " + title + "|" + text; }
    void historyFailed(const QString &path, const QString &) override { calls << "history " + path; }
    void openFolder(const QString &path) override { calls << "open " + path; }

    QStringList panel2() const { return calls.filter(QRegularExpression("^panel2 ")); }
};

QString endMessage(bool cancelled, const QString &folder)
{
    return QString::fromUtf8(cancelled ? "任务完成|取消下载成功！" : "任务完成|下载完毕，请查看！")
        + QString::fromUtf8("\r\n\r\n文件保存路径：\r\n\r\n") + folder;
}

QString failuresMessage(int done, int failed, const QString &folder)
{
    return QString::fromUtf8("任务完成|下载结束：%1个下载完毕，%2个下载失败（仍保持勾选），请查看！").arg(done).arg(failed)
        + QString::fromUtf8("\r\n\r\n文件保存路径：\r\n\r\n") + folder;
}

QByteArray archive(int id)
{
    return "archive " + QByteArray::number(id) + TestResponse::generatedBytes(2000);
}

} // namespace

class BatchDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void nothingStarts_data();
    void nothingStarts();
    void noCheckedRow();
    void existingFileCountsAsDownloaded();
    void nameCollisionKeepsBoth();
    void failingRows();
    void unwritableFolder_data();
    void unwritableFolder();
    void stopDuringTransfer();
    void historyTellsWhoseFileItIs();
    void damagedHistoryIsPassedOver();
    void stopDuringAddressFetch();
    void abandonedAsTheWindowCloses();

private:
    void addRow(const QString &name, int id, bool checked = true);
    // Starts a batch for `site` and waits for its end, when it started.
    void runBatch(const QString &site);
    QByteArray fileBytes(const QString &name) const;
    QString category(int row) const { return m_list.field(row, Field::Category); }

    TestServer m_server;
    WebSession m_web;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BatchDownload> m_batch;
    Config m_config;
    std::unique_ptr<SiteCatalog> m_catalog;
    ResultModel m_list;
    RecordingView m_view;
    // How the last batch that runBatch waited for ended.
    BatchResult m_result;
};

void BatchDownloadTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.codefansBase = m_server.base();
    m_config.newxingBase = m_server.base();
    m_catalog = std::make_unique<SiteCatalog>(m_config);
    m_batch = std::make_unique<BatchDownload>(m_list, m_web, quickLimits(2000), m_view);
    m_list.clear();
    m_view = RecordingView();
    m_view.folderToPick = m_dir->path();
    m_server.clearRequests();
}

void BatchDownloadTest::addRow(const QString &name, int id, bool checked)
{
    ResultItem row;
    row.name = name;
    row.category = QString::fromUtf8("VB源码");
    row.size = "56KB";
    row.runEnv = "Win9x";
    row.updated = "2013-08-20";
    row.fileId = QString::number(id);
    row.checked = checked;
    m_list.appendRows({row});
    m_server.serve(QString("/download.php?softid=%1&type=dx").arg(id), TestResponse::page(archive(id)));
    m_server.serve(QString("/Code/downaddress.asp?id=%1").arg(id),
                   TestResponse::page(gbk(QString("ShowDown('%1','/down/%2.rar',0,8)")
                                              .arg(QString::fromUtf8("下载地址1"))
                                              .arg(id))));
    m_server.serve(QString("/down/%1.rar").arg(id), TestResponse::page(archive(id)));
}

void BatchDownloadTest::runBatch(const QString &site)
{
    QSignalSpy ended(m_batch.get(), &BatchDownload::finished);
    m_batch->startOrStop(m_catalog->site(site));
    if (m_batch->isRunning())
        QVERIFY(ended.wait(20000));
    m_result = ended.isEmpty() ? BatchResult() : ended.at(0).at(0).value<BatchResult>();
}

QByteArray BatchDownloadTest::fileBytes(const QString &name) const
{
    QFile file(m_dir->filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BatchDownloadTest::nothingStarts_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("site");
    QTest::newRow("picker cancelled") << "" << "Codefans";
    QTest::newRow("not a site") << "folder" << QString::fromUtf8("父节点");
}

void BatchDownloadTest::nothingStarts()
{
    QFETCH(QString, folder);
    QFETCH(QString, site);
    addRow("A", 1);
    m_view.folderToPick = folder;
    runBatch(site);
    QCOMPARE(m_view.calls, QStringList{QString::fromUtf8("pick 请选择源码保存路径 -By Brindlet")});
    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(m_list.isChecked(0));
    QCOMPARE(m_batch->state(), BatchDownload::State::None);
}

void BatchDownloadTest::noCheckedRow()
{
    addRow("A", 1, false);
    runBatch("codefans");
    const QString folder = m_dir->path();
    QCOMPARE(m_view.calls, QStringList({QString::fromUtf8("pick 请选择源码保存路径 -By Brindlet"),
                                        QString::fromUtf8("caption 停止下载"), "controls off", "progress 0",
                                        QString::fromUtf8("caption 一键下载"),
                                        QString::fromUtf8("panel2 文件下载完毕，请查看！"), "controls on",
                                        endMessage(false, folder), "open " + folder}));
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(m_batch->state(), BatchDownload::State::Running);
}

void BatchDownloadTest::existingFileCountsAsDownloaded()
{
    addRow("A-1", 1);
    addRow("B", 2);
    QFile old(m_dir->filePath("A1.rar"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("from before");
    old.close();

    runBatch("Codefans");

    QCOMPARE(fileBytes("A1.rar"), QByteArray("from before"));
    QVERIFY(!m_server.requests().contains("/download.php?softid=1&type=dx"));
    QCOMPARE(fileBytes("B.rar"), archive(2));
    for (int row : {0, 1}) {
        QVERIFY(!m_list.isChecked(row));
        QCOMPARE(category(row), QString::fromUtf8("下载完毕"));
    }
    QCOMPARE(m_view.panel2(), QStringList({QString::fromUtf8("panel2 正在下载[ A-1 ],请稍候。。 "),
                                           QString::fromUtf8("panel2 正在下载[ B ],请稍候。。 "),
                                           QString::fromUtf8("panel2 B 下载完毕!"),
                                           QString::fromUtf8("panel2 文件下载完毕，请查看！")}));
}

void BatchDownloadTest::nameCollisionKeepsBoth()
{
    addRow("A-B", 1);
    addRow("AB", 2);
    addRow("(AB)", 3);
    runBatch("Newxing");
    QCOMPARE(fileBytes("AB.rar"), archive(1));
    QCOMPARE(fileBytes("AB(2).rar"), archive(2));
    QCOMPARE(fileBytes("AB(3).rar"), archive(3));
    for (int row : {0, 1, 2})
        QVERIFY(!m_list.isChecked(row));
}

void BatchDownloadTest::failingRows()
{
    addRow("Gone", 1);
    m_server.serve("/down/1.rar", TestResponse::page("<html>no such file</html>", 404));
    addRow("NoAddress", 2);
    TestResponse cut = TestResponse::page("ShowDown(");
    cut.mode = TestResponse::Mode::Short; // the connection drops: the page cannot be read
    cut.declaredLength = 1000;
    m_server.serve("/Code/downaddress.asp?id=2", cut);
    addRow("Fine", 3);
    addRow("Present", 4);
    QFile present(m_dir->filePath("Present.rar"));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.close();

    QList<BatchDownload::RowResult> results;
    connect(m_batch.get(), &BatchDownload::rowDone, this,
            [&](int, BatchDownload::RowResult result, const QString &) { results << result; });
    runBatch("Newxing");

    QCOMPARE(results, QList<BatchDownload::RowResult>(
                          {BatchDownload::RowResult::Failed, BatchDownload::RowResult::Failed,
                           BatchDownload::RowResult::Downloaded, BatchDownload::RowResult::Present}));
    for (int row : {0, 1}) {
        QVERIFY(m_list.isChecked(row));
        QVERIFY(m_list.isFailed(row));
        QCOMPARE(category(row), QString::fromUtf8("下载失败"));
    }
    QVERIFY(!m_list.isFailed(2));
    QCOMPARE(m_result.downloaded, 1);
    QCOMPARE(m_result.present, 1);
    QCOMPARE(m_result.failed, 2);
    QVERIFY(!m_result.stopped);
    QCOMPARE(m_result.folder, m_dir->path());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"Fine.rar", "Present.rar"}));
    QVERIFY(m_view.panel2().contains(QString::fromUtf8("panel2 Gone 下载失败!")));
    QVERIFY(m_view.panel2().contains(QString::fromUtf8("panel2 NoAddress 下载失败!")));
    // The end tells the failures: present and downloaded rows count as done.
    QCOMPARE(m_view.panel2().last(), QString::fromUtf8("panel2 下载结束：2个下载完毕，2个下载失败！"));
    QCOMPARE(m_view.calls.at(m_view.calls.size() - 2), failuresMessage(2, 2, m_dir->path()));
    QCOMPARE(m_view.calls.last(), "open " + m_dir->path());

    // A later batch that gets every row through ends as finished again.
    m_server.serve("/down/1.rar", TestResponse::page(archive(1)));
    m_server.serve("/Code/downaddress.asp?id=2",
                   TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/2.rar',0,8)"))));
    m_view.calls.clear();
    runBatch("Newxing");
    QCOMPARE(m_view.panel2().last(), QString::fromUtf8("panel2 文件下载完毕，请查看！"));
    QCOMPARE(m_view.calls.at(m_view.calls.size() - 2), endMessage(false, m_dir->path()));
    QVERIFY(!m_list.isFailed(0) && !m_list.isFailed(1));
}

void BatchDownloadTest::unwritableFolder_data()
{
    QTest::addColumn<QString>("folder"); // under the test's folder

    QTest::newRow("missing folder") << "gone";
    QTest::newRow("a file, not a folder") << "file.rar";
}

void BatchDownloadTest::unwritableFolder()
{
    QFETCH(QString, folder);
    QFile file(m_dir->filePath("file.rar"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    addRow("A", 1);
    m_view.folderToPick = m_dir->filePath(folder);

    runBatch("Codefans");

    QCOMPARE(m_view.calls, QStringList({QString::fromUtf8("pick 请选择源码保存路径 -By Brindlet"),
                                        QString::fromUtf8("warning 提示|无法写入所选文件夹：") + m_dir->filePath(folder)}));
    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(m_list.isChecked(0));
    QCOMPARE(category(0), QString::fromUtf8("VB源码"));
    QCOMPARE(m_batch->state(), BatchDownload::State::None);
    QVERIFY(!m_batch->isRunning());
}

void BatchDownloadTest::stopDuringTransfer()
{
    addRow("Slow", 1);
    // The rest of the archive is held until the stop click is in.
    const auto gate = std::make_shared<TestGate>();
    TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    held.gate = gate;
    held.gateAfter = 4096;
    m_server.serve("/download.php?softid=1&type=dx", held);
    addRow("Later", 2);
    // The stop click lands at the engine's next pass of the event loop.
    connect(m_batch.get(), &BatchDownload::transferProgress, this, [this, gate] {
        QTimer::singleShot(0, m_batch.get(), [this, gate] {
            m_batch->startOrStop(m_catalog->site("Codefans"));
            gate->open();
        });
    }, Qt::SingleShotConnection);

    runBatch("Codefans");

    QVERIFY(m_list.isChecked(0));
    QCOMPARE(category(0), QString::fromUtf8("已停止"));
    QVERIFY(m_list.isChecked(1));
    QCOMPARE(category(1), QString::fromUtf8("VB源码"));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!m_server.requests().contains("/download.php?softid=2&type=dx"));
    QCOMPARE(m_batch->state(), BatchDownload::State::Stopped);
    QVERIFY(m_result.stopped);
    QCOMPARE(m_view.panel2().last(), QString::fromUtf8("panel2 取消下载！"));
    QCOMPARE(m_view.calls.at(m_view.calls.size() - 2), endMessage(true, m_dir->path()));
}

void BatchDownloadTest::stopDuringAddressFetch()
{
    addRow("First", 1);
    addRow("Second", 2);
    QSignalSpy ended(m_batch.get(), &BatchDownload::finished);
    m_batch->startOrStop(m_catalog->site("Newxing"));
    QVERIFY(m_batch->isRunning());
    // The stop ends the batch at once: the address page is dropped.
    m_batch->startOrStop(m_catalog->site("Newxing"));
    QVERIFY(!m_batch->isRunning());
    QCOMPARE(ended.size(), 1);

    QVERIFY(m_server.requests().size() <= 1);
    QVERIFY(!m_server.requests().contains("/down/1.rar"));
    for (int row : {0, 1}) {
        QVERIFY(m_list.isChecked(row));
        QCOMPARE(category(row), QString::fromUtf8("VB源码"));
    }
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(m_view.calls.at(m_view.calls.size() - 2), endMessage(true, m_dir->path()));
}

void BatchDownloadTest::abandonedAsTheWindowCloses()
{
    addRow("Silent", 1);
    TestResponse silent = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    silent.mode = TestResponse::Mode::Stall;
    silent.stallAfter = 1000;
    m_server.serve("/download.php?softid=1&type=dx", silent);
    QElapsedTimer sinceClose;
    connect(m_batch.get(), &BatchDownload::transferProgress, this, [&] {
        QTimer::singleShot(0, m_batch.get(), [&] {
            sinceClose.start();
            m_batch->abandon();
        });
    }, Qt::SingleShotConnection);

    runBatch("Codefans");

    QVERIFY2(sinceClose.elapsed() < 500, qPrintable(QString::number(sinceClose.elapsed())));
    QVERIFY(!m_batch->isRunning());
    QCOMPARE(category(0), QString::fromUtf8("已停止"));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QVERIFY(m_view.calls.filter(QString::fromUtf8("任务完成")).isEmpty());
    QVERIFY(m_view.calls.filter(QRegularExpression("^open ")).isEmpty());
}

void BatchDownloadTest::historyTellsWhoseFileItIs()
{
    DownloadHistory history(m_dir->filePath("data/history.sqlite"));
    QVERIFY2(history.isOpen(), qPrintable(history.error()));
    m_batch->setHistory(&history);
    QList<BatchDownload::RowResult> results;
    QStringList paths;
    connect(m_batch.get(), &BatchDownload::rowDone, this,
            [&](int, BatchDownload::RowResult result, const QString &path) {
                results << result;
                paths << QFileInfo(path).fileName();
            });
    const auto batch = [&](const QString &site, const QString &name, int id) {
        m_list.clear();
        results.clear();
        paths.clear();
        m_server.clearRequests();
        addRow(name, id);
        runBatch(site);
    };
    using R = BatchDownload::RowResult;

    batch("Codefans", "VB网页抓取源码", 1);
    QCOMPARE(results, QList<R>{R::Downloaded});
    // The other site's entry of the same name (and number) gets a file of its own.
    batch("Newxing", "VB网页抓取源码", 1);
    QCOMPARE(results, QList<R>{R::Downloaded});
    QCOMPARE(paths, QStringList{"VB网页抓取源码(2).rar"});
    QCOMPARE(fileBytes("VB网页抓取源码.rar"), archive(1));
    // The same entry again: its file is there.
    batch("Codefans", "VB网页抓取源码", 1);
    QCOMPARE(results, QList<R>{R::Present});
    QCOMPARE(paths, QStringList{"VB网页抓取源码.rar"});
    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(!m_list.isChecked(0));
    QCOMPARE(category(0), QString::fromUtf8("下载完毕"));
    batch("Newxing", "VB网页抓取源码", 1);
    QCOMPARE(paths, QStringList{"VB网页抓取源码(2).rar"});
    QCOMPARE(results, QList<R>{R::Present});
    // A file the history does not know still counts as downloaded.
    QFile old(m_dir->filePath("Old.rar"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    batch("Codefans", "Old", 3);
    QCOMPARE(results, QList<R>{R::Present});

    const QList<DownloadHistory::Entry> entries = history.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].site, QString("Newxing"));
    QCOMPARE(entries[0].path, m_dir->filePath("VB网页抓取源码(2).rar"));
    QCOMPARE(entries[1].site, QString("Codefans"));
    QCOMPARE(entries[1].fileId, QString("1"));
    QCOMPARE(entries[1].size, archive(1).size());
    QCOMPARE(entries[1].sha256, QString(QCryptographicHash::hash(archive(1), QCryptographicHash::Sha256).toHex()));
    QVERIFY(qAbs(entries[1].time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QVERIFY(!m_view.calls.filter(QRegularExpression("^history ")).size());
}

void BatchDownloadTest::damagedHistoryIsPassedOver()
{
    QFile damaged(m_dir->filePath("history.sqlite"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(TestResponse::generatedBytes(8192));
    damaged.close();
    DownloadHistory history(damaged.fileName());
    QVERIFY(!history.isOpen());
    m_batch->setHistory(&history);
    addRow("A", 1);

    runBatch("Codefans");

    QCOMPARE(fileBytes("A.rar"), archive(1));
    QVERIFY(!m_list.isChecked(0));
    // Its owner told it when it opened the history; the batch says nothing.
    QVERIFY(m_view.calls.filter(QRegularExpression("^history ")).isEmpty());
}

QTEST_GUILESS_MAIN(BatchDownloadTest)
#include "tst_batchdownload.moc"
