#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "jobs/batchdownload.h"
#include "model/resultmodel.h"
#include "recordingpanels.h"
#include "samplearchives.h"
#include "sitepages.h"
#include "store/downloadhistory.h"
#include "testserver.h"
#include "web/websession.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

// A RAR that checks out, of one member.
QByteArray archive(int id)
{
    return StoredRarArchive({{"readme.txt", "archive " + QByteArray::number(id) + TestResponse::generatedBytes(2000)}},
                            SampleArchiveStamp());
}

using R = BatchDownload::RowResult;
using C = ArchiveCheckOutcome;

// The archive tool's stand-in (see archivestandin.cpp) for as long as it
// lives.
struct StandIn
{
    StandIn() { qputenv("TARNWICK_ARCHIVE_TOOL", TARNWICK_ARCHIVE_STANDIN); }
    ~StandIn() { qunsetenv("TARNWICK_ARCHIVE_TOOL"); }
};

} // namespace

class BatchDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The batch's marks go through the checks Qt's views rely on.
        new QAbstractItemModelTester(&m_list, QAbstractItemModelTester::FailureReportingMode::QtTest, this);
    }
    void init();
    void refusals_data();
    void refusals();
    void existingFileCountsAsDownloaded();
    void nameCollisionKeepsBoth();
    void failingRows();
    void rowsFollowTheirOwnSite();
    void stopDuringTransfer();
    void stopDuringAddressFetch();
    void droppedBatchLeavesNothing();
    void historyTellsWhoseFileItIs_data();
    void historyTellsWhoseFileItIs();
    void damagedHistoryIsPassedOver();
    void marksFollowTheirEntry_data();
    void marksFollowTheirEntry();
    void checkedArchives_data();
    void checkedArchives();
    void brokenCheckDoesNoHarm();
    void staleFileIsReplacedOnceGood_data();
    void staleFileIsReplacedOnceGood();

private:
    // A checked row of `site` whose archive the server has at both sites' addresses.
    void addRow(const QString &name, int id, const QString &site = "Codefans", bool checked = true);
    ResultItem entry(const QString &name, int id, const QString &site, bool checked) const;
    void serveArchive(int id);
    // Each row as "ID CATEGORY", then " +" when checked and " !" when failed.
    QStringList listMarks() const;
    // A batch that reports to the test, with the test's history.
    LaterPtr<BatchDownload> newBatch();
    // Starts the next batch into the test's folder (or `folder`) and waits
    // for its end; the one after it is a new job.
    void runBatch(const QString &folder = QString());
    QByteArray fileBytes(const QString &name) const;
    QString category(int row) const { return m_list.field(row, Field::Category); }
    QStringList panel2() const { return m_panels.texts.filter(QRegularExpression("^panel2: ")); }

    TestServer m_server;
    WebSession m_web;
    std::unique_ptr<QTemporaryDir> m_dir;
    Config m_config;
    std::unique_ptr<SiteCatalog> m_catalog;
    ResultModel m_list;
    RecordingPanels m_panels;
    DownloadHistory *m_history = nullptr;
    // The next batch to run.
    LaterPtr<BatchDownload> m_batch;
    // What the batches that runBatch waited for reported.
    QList<BatchDownload::RowReport> m_reports;
    int m_historyFailures = 0;
    BatchResult m_result;
};

void BatchDownloadTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config.codefansBase = m_server.base();
    m_config.newxingBase = m_server.base();
    m_catalog = std::make_unique<SiteCatalog>(m_config);
    m_history = nullptr;
    m_historyFailures = 0;
    m_batch = newBatch();
    m_list.clear();
    m_panels.texts.clear();
    m_reports.clear();
    m_server.clearRequests();
}

LaterPtr<BatchDownload> BatchDownloadTest::newBatch()
{
    auto batch = makeLater<BatchDownload>(m_list, *m_catalog, m_web, quickLimits(2000), m_panels);
    connect(batch.get(), &BatchDownload::rowDone, this,
            [this](const BatchDownload::RowReport &report) { m_reports << report; });
    connect(batch.get(), &BatchDownload::historyFailed, this, [this] { ++m_historyFailures; });
    batch->setHistory(m_history);
    return batch;
}

void BatchDownloadTest::addRow(const QString &name, int id, const QString &site, bool checked)
{
    m_list.appendRows({entry(name, id, site, checked)});
    serveArchive(id);
}

ResultItem BatchDownloadTest::entry(const QString &name, int id, const QString &site, bool checked) const
{
    ResultItem row;
    row.name = name;
    row.category = QString::fromUtf8("VB源码");
    row.size = "56KB";
    row.runEnv = "Win9x";
    row.updated = "2013-08-20";
    row.fileId = QString::number(id);
    row.site = site;
    row.checked = checked;
    return row;
}

void BatchDownloadTest::serveArchive(int id)
{
    m_server.serve(QString("/download.php?softid=%1&type=dx").arg(id), TestResponse::page(archive(id)));
    m_server.serve(QString("/Code/downaddress.asp?id=%1").arg(id),
                   TestResponse::page(
                       gbk(QString("ShowDown('%1','/down/%2.rar',0,8)").arg(QString::fromUtf8("下载地址1")).arg(id))));
    m_server.serve(QString("/down/%1.rar").arg(id), TestResponse::page(archive(id)));
}

void BatchDownloadTest::runBatch(const QString &folder)
{
    QSignalSpy ended(m_batch.get(), &BatchDownload::finished);
    QCOMPARE(m_batch->start(folder.isEmpty() ? m_dir->path() : folder), BatchDownload::StartResult::Started);
    QVERIFY(m_batch->isRunning());
    // Nothing is told before the event loop runs.
    QCOMPARE(ended.size(), 0);
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.size(), 1);
    QCOMPARE(m_batch->state(), BatchDownload::State::Ended);
    m_result = ended.at(0).at(0).value<BatchResult>();
    m_batch = newBatch();
}

QByteArray BatchDownloadTest::fileBytes(const QString &name) const
{
    QFile file(m_dir->filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BatchDownloadTest::refusals_data()
{
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("folder"); // under the test's folder
    QTest::addColumn<BatchDownload::StartResult>("refusal");

    QTest::newRow("no row checked") << false << "" << BatchDownload::StartResult::NothingChecked;
    QTest::newRow("missing folder") << true << "gone" << BatchDownload::StartResult::UnwritableFolder;
    QTest::newRow("a file, not a folder") << true << "file.rar" << BatchDownload::StartResult::UnwritableFolder;
}

void BatchDownloadTest::refusals()
{
    QFETCH(bool, checked);
    QFETCH(QString, folder);
    QFETCH(BatchDownload::StartResult, refusal);
    QFile file(m_dir->filePath("file.rar"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    addRow("A", 1, "Codefans", checked);
    QSignalSpy ended(m_batch.get(), &BatchDownload::finished);

    QCOMPARE(m_batch->start(m_dir->filePath(folder)), refusal);

    QCOMPARE(m_batch->state(), BatchDownload::State::Ready);
    QTest::qWait(50);
    QCOMPARE(ended.size(), 0);
    QVERIFY(m_panels.texts.isEmpty());
    QVERIFY(m_server.requests().isEmpty());
    QCOMPARE(m_list.isChecked(0), checked);
    QCOMPARE(category(0), QString::fromUtf8("VB源码"));
}

void BatchDownloadTest::existingFileCountsAsDownloaded()
{
    addRow("A-1", 1);
    addRow("B", 2);
    QFile old(m_dir->filePath("A1.rar"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("from before");
    old.close();

    runBatch();

    QCOMPARE(fileBytes("A1.rar"), QByteArray("from before"));
    QVERIFY(!m_server.requests().contains("/download.php?softid=1&type=dx"));
    QCOMPARE(fileBytes("B.rar"), archive(2));
    for (int row : {0, 1}) {
        QVERIFY(!m_list.isChecked(row));
        QCOMPARE(category(row), QString::fromUtf8("下载完毕"));
    }
    QCOMPARE(panel2(),
             QStringList({QString::fromUtf8("panel2: 正在下载[ A-1 ],请稍候。。 "),
                          QString::fromUtf8("panel2: 正在下载[ B ],请稍候。。 "),
                          QString::fromUtf8("panel2: B 下载完毕!"),
                          QString::fromUtf8("panel2: 文件下载完毕，请查看！")}));
    QCOMPARE(m_result.present, 1);
    QCOMPARE(m_result.downloaded, 1);
}

void BatchDownloadTest::nameCollisionKeepsBoth()
{
    addRow("A-B", 1, "Newxing");
    addRow("AB", 2, "Newxing");
    addRow("(AB)", 3, "Newxing");
    runBatch();
    QCOMPARE(fileBytes("AB.rar"), archive(1));
    QCOMPARE(fileBytes("AB(2).rar"), archive(2));
    QCOMPARE(fileBytes("AB(3).rar"), archive(3));
    for (int row : {0, 1, 2})
        QVERIFY(!m_list.isChecked(row));
}

void BatchDownloadTest::failingRows()
{
    addRow("Gone", 1, "Newxing");
    m_server.serve("/down/1.rar", TestResponse::page("<html>no such file</html>", 404));
    addRow("NoAddress", 2, "Newxing");
    TestResponse cut = TestResponse::page("ShowDown(");
    cut.mode = TestResponse::Mode::Short; // the connection drops: the page cannot be read
    cut.declaredLength = 1000;
    m_server.serve("/Code/downaddress.asp?id=2", cut);
    addRow("Fine", 3, "Newxing");
    addRow("Present", 4, "Newxing");
    QFile present(m_dir->filePath("Present.rar"));
    QVERIFY(present.open(QIODevice::WriteOnly));
    present.close();
    addRow("NoSite", 5, "Elsewhere");
    // No check runs behind a row: each reports before the next starts.
    m_batch->setCheckArchives(false);

    runBatch();

    QList<R> results;
    for (const BatchDownload::RowReport &report : m_reports)
        results << report.result;
    QCOMPARE(results, QList<R>({R::Failed, R::Failed, R::Downloaded, R::Present, R::Failed}));
    // A failed row says why; the others have nothing to say.
    QVERIFY2(m_reports[0].error.contains("404"), qPrintable(m_reports[0].error));
    QVERIFY(!m_reports[1].error.isEmpty());
    QVERIFY(m_reports[2].error.isEmpty() && m_reports[3].error.isEmpty());
    QVERIFY(m_reports[4].error.contains("Elsewhere"));
    for (int row : {0, 1, 4}) {
        QVERIFY(m_list.isChecked(row));
        QVERIFY(m_list.isFailed(row));
        QCOMPARE(category(row), QString::fromUtf8("下载失败"));
        // The reason stays with the row, for its tool tip.
        const QModelIndex index = m_list.index(row, 0);
        QCOMPARE(index.data(ResultModel::FailureRole).toString(), m_reports[row].error);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), m_reports[row].error);
    }
    QVERIFY(!m_list.isFailed(2));
    QCOMPARE(m_result.downloaded, 1);
    QCOMPARE(m_result.present, 1);
    QCOMPARE(m_result.failed, 3);
    QVERIFY(!m_result.stopped);
    QCOMPARE(m_result.folder, m_dir->path());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"Fine.rar", "Present.rar"}));
    QVERIFY(panel2().contains(QString::fromUtf8("panel2: Gone 下载失败!")));
    QVERIFY(panel2().contains(QString::fromUtf8("panel2: NoAddress 下载失败!")));
    // The end tells the failures: present and downloaded rows count as done.
    QCOMPARE(panel2().last(), QString::fromUtf8("panel2: 下载结束：2个下载完毕，3个下载失败！"));

    // A later batch that gets every row through ends as finished again.
    m_server.serve("/down/1.rar", TestResponse::page(archive(1)));
    m_server.serve("/Code/downaddress.asp?id=2",
                   TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/2.rar',0,8)"))));
    m_list.setChecked(4, false);
    runBatch();
    QCOMPARE(panel2().last(), QString::fromUtf8("panel2: 文件下载完毕，请查看！"));
    QVERIFY(!m_list.isFailed(0) && !m_list.isFailed(1));
}

void BatchDownloadTest::rowsFollowTheirOwnSite()
{
    // One list with rows of both sites: each row by its own site's rules.
    addRow("Codefans row", 1, "Codefans");
    addRow("Newxing row", 2, "Newxing");
    runBatch();
    QStringList requested = m_server.requests();
    requested.sort();
    QCOMPARE(requested, QStringList({"/Code/downaddress.asp?id=2", "/down/2.rar", "/download.php?softid=1&type=dx"}));
    QCOMPARE(fileBytes("Codefans row.rar"), archive(1));
    QCOMPARE(fileBytes("Newxing row.rar"), archive(2));
}

void BatchDownloadTest::stopDuringTransfer()
{
    addRow("Slow", 1);
    // The rest of the archive is held until the stop is in.
    const auto gate = std::make_shared<TestGate>();
    TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    held.gate = gate;
    held.gateAfter = 4096;
    m_server.serve("/download.php?softid=1&type=dx", held);
    addRow("Later", 2);
    connect(
        m_batch.get(), &BatchDownload::transferProgress, this,
        [this, gate] {
            m_batch->stop();
            QCOMPARE(m_batch->state(), BatchDownload::State::Stopping);
            gate->open();
        },
        Qt::SingleShotConnection);

    runBatch();

    QVERIFY(m_list.isChecked(0));
    QCOMPARE(category(0), QString::fromUtf8("已停止"));
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].result, R::Stopped);
    QVERIFY(m_list.isChecked(1));
    QCOMPARE(category(1), QString::fromUtf8("VB源码"));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(!m_server.requests().contains("/download.php?softid=2&type=dx"));
    QVERIFY(m_result.stopped);
    QCOMPARE(panel2().last(), QString::fromUtf8("panel2: 取消下载！"));
}

void BatchDownloadTest::stopDuringAddressFetch()
{
    addRow("First", 1, "Newxing");
    addRow("Second", 2, "Newxing");
    // The address page is held until the stop is in; no transfer follows.
    const auto gate = std::make_shared<TestGate>();
    TestResponse held = TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/1.rar',0,8)")));
    held.gate = gate;
    m_server.serve("/Code/downaddress.asp?id=1", held);
    connect(
        m_batch.get(), &BatchDownload::rowStarted, this,
        [this](const ResultItem &entry) {
            QCOMPARE(entry.name, QString("First"));
            QTimer::singleShot(0, m_batch.get(), [this] { m_batch->stop(); });
        },
        Qt::SingleShotConnection);

    runBatch();
    gate->open();

    QVERIFY(m_result.stopped);
    QVERIFY(m_reports.isEmpty());
    QVERIFY(!m_server.requests().contains("/down/1.rar"));
    for (int row : {0, 1}) {
        QVERIFY(m_list.isChecked(row));
        QCOMPARE(category(row), QString::fromUtf8("VB源码"));
    }
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(panel2().last(), QString::fromUtf8("panel2: 取消下载！"));
}

void BatchDownloadTest::droppedBatchLeavesNothing()
{
    // The owner drops the batch in the middle of a transfer (the window
    // closes): the transfer goes with it, and so does its temporary file.
    addRow("Silent", 1);
    TestResponse silent = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    silent.mode = TestResponse::Mode::Stall;
    silent.stallAfter = 1000;
    m_server.serve("/download.php?softid=1&type=dx", silent);
    QSignalSpy ended(m_batch.get(), &BatchDownload::finished);
    QSignalSpy progress(m_batch.get(), &BatchDownload::transferProgress);
    QCOMPARE(m_batch->start(m_dir->path()), BatchDownload::StartResult::Started);
    QVERIFY(progress.wait(10000));
    QPointer<BatchDownload> batch(m_batch.get());

    m_batch.reset();

    QTRY_VERIFY(!batch);
    QTRY_VERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(ended.size(), 0);
}

void BatchDownloadTest::historyTellsWhoseFileItIs_data()
{
    // The folder each of the four batches below is given: one folder,
    // reached through its own name or through a link to it.
    QTest::addColumn<QStringList>("folders");
    QTest::newRow("one folder") << QStringList{"real", "real", "real", "real"};
    QTest::newRow("through a link") << QStringList{"link", "real", "real", "link"};
}

void BatchDownloadTest::historyTellsWhoseFileItIs()
{
    QFETCH(QStringList, folders);
    QVERIFY(QDir(m_dir->path()).mkdir("real"));
    QVERIFY(QFile::link(m_dir->filePath("real"), m_dir->filePath("link")));
    const QString real = m_dir->filePath("real");
    DownloadHistory history(m_dir->filePath("data/history.sqlite"));
    QVERIFY2(history.isOpen(), qPrintable(history.error()));
    m_history = &history;
    m_batch->setHistory(m_history);
    const auto batch = [&](const QString &site, const QString &name, int id, const QString &folder) {
        m_list.clear();
        m_reports.clear();
        m_server.clearRequests();
        addRow(name, id, site);
        runBatch(m_dir->filePath(folder));
        QCOMPARE(m_reports.size(), 1);
    };
    const auto file = [this] { return QFileInfo(m_reports[0].path).fileName(); };

    batch("Codefans", "VB网页抓取源码", 1, folders[0]);
    QCOMPARE(m_reports[0].result, R::Downloaded);
    // The other site's entry of the same name (and number) gets a file of its own.
    batch("Newxing", "VB网页抓取源码", 1, folders[1]);
    QCOMPARE(m_reports[0].result, R::Downloaded);
    QCOMPARE(file(), QString("VB网页抓取源码(2).rar"));
    QCOMPARE(fileBytes("real/VB网页抓取源码.rar"), archive(1));
    // The same entry again, through either name: its file is there.
    batch("Codefans", "VB网页抓取源码", 1, folders[2]);
    QCOMPARE(m_reports[0].result, R::Present);
    QCOMPARE(file(), QString("VB网页抓取源码.rar"));
    QVERIFY(m_server.requests().isEmpty());
    QVERIFY(!m_list.isChecked(0));
    QCOMPARE(category(0), QString::fromUtf8("下载完毕"));
    batch("Newxing", "VB网页抓取源码", 1, folders[3]);
    QCOMPARE(file(), QString("VB网页抓取源码(2).rar"));
    QCOMPARE(m_reports[0].result, R::Present);
    QCOMPARE(QDir(real).entryList(QDir::Files), QStringList({"VB网页抓取源码(2).rar", "VB网页抓取源码.rar"}));
    // A file the history does not know still counts as downloaded.
    QFile old(m_dir->filePath("real/Old.rar"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    batch("Codefans", "Old", 3, folders[3]);
    QCOMPARE(m_reports[0].result, R::Present);

    // Files are kept by their real folder, however it was named.
    const QList<DownloadHistory::Entry> entries = history.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries[0].site, QString("Newxing"));
    QCOMPARE(entries[0].path, QDir(real).filePath("VB网页抓取源码(2).rar"));
    QCOMPARE(entries[1].site, QString("Codefans"));
    QCOMPARE(entries[1].path, QDir(real).filePath("VB网页抓取源码.rar"));
    QCOMPARE(entries[1].fileId, QString("1"));
    QCOMPARE(entries[1].size, archive(1).size());
    QCOMPARE(entries[1].sha256, QString(QCryptographicHash::hash(archive(1), QCryptographicHash::Sha256).toHex()));
    QVERIFY(qAbs(entries[1].time.secsTo(QDateTime::currentDateTimeUtc())) < 60);
    QCOMPARE(m_historyFailures, 0);
}

void BatchDownloadTest::damagedHistoryIsPassedOver()
{
    QFile damaged(m_dir->filePath("history.sqlite"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(TestResponse::generatedBytes(8192));
    damaged.close();
    DownloadHistory history(damaged.fileName());
    QVERIFY(!history.isOpen());
    m_history = &history;
    m_batch->setHistory(m_history);
    addRow("A", 1);

    runBatch();

    QCOMPARE(fileBytes("A.rar"), archive(1));
    QVERIFY(!m_list.isChecked(0));
    // Its owner told it when it opened the history; the batch says nothing.
    QCOMPARE(m_historyFailures, 0);
}

QStringList BatchDownloadTest::listMarks() const
{
    QStringList marks;
    for (const ResultItem &row : m_list.rows())
        marks << row.fileId + " " + row.category + (row.checked ? " +" : "") + (row.failed ? " !" : "");
    return marks;
}

void BatchDownloadTest::marksFollowTheirEntry_data()
{
    // Newxing rows 1, 2 and 3, all checked, go one at a time. Row 1's
    // address page or archive is held while the list is refilled (ids, "+"
    // for a checked row), then it ends as `ending`; the batch then goes on
    // with what stands at the positions it has yet to visit.
    QTest::addColumn<QString>("held"); // "address page" or "archive"
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QStringList>("refill");
    QTest::addColumn<QStringList>("marks"); // see listMarks()
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("reports");

    QTest::newRow("rows removed") << "archive" << "downloaded" << QStringList{} << QStringList{} << -1
                                  << QStringList{"1 Downloaded"};
    QTest::newRow("replaced by other entries")
        << "archive" << "downloaded" << QStringList{"7", "8", "9"}
        << QStringList{"7 VB源码", "8 VB源码", "9 VB源码"} << -1 << QStringList{"1 Downloaded"};
    QTest::newRow("replaced, failing at its address page")
        << "address page" << "failed" << QStringList{"7+", "8"} << QStringList{"7 VB源码 +", "8 VB源码"} << -1
        << QStringList{"1 Failed"};
    QTest::newRow("moved") << "archive" << "downloaded" << QStringList{"3+", "2+", "1+"}
                           << QStringList{"3 VB源码 +", "2 下载完毕", "1 下载完毕"} << 1
                           << QStringList{"1 Downloaded", "2 Downloaded"};
    QTest::newRow("moved and unchecked, failing")
        << "archive" << "failed" << QStringList{"3", "1", "2+"}
        << QStringList{"3 VB源码", "1 下载失败 !", "2 下载完毕"} << 2 << QStringList{"1 Failed", "2 Downloaded"};
    QTest::newRow("moved, stopped") << "archive" << "stopped" << QStringList{"2+", "1+"}
                                    << QStringList{"2 VB源码 +", "1 已停止 +"} << -1 << QStringList{"1 Stopped"};
    QTest::newRow("at another position before its archive")
        << "address page" << "downloaded" << QStringList{"7", "8", "1+"}
        << QStringList{"7 VB源码", "8 VB源码", "1 下载完毕"} << 2 << QStringList{"1 Downloaded"};
    QTest::newRow("in two rows") << "address page" << "downloaded" << QStringList{"1+", "7", "1+"}
                                 << QStringList{"1 下载完毕", "7 VB源码", "1 下载完毕"} << 0
                                 << QStringList{"1 Downloaded"};
}

void BatchDownloadTest::marksFollowTheirEntry()
{
    QFETCH(QString, held);
    QFETCH(QString, ending);
    QFETCH(QStringList, refill);
    QFETCH(QStringList, marks);
    QFETCH(int, selected);
    QFETCH(QStringList, reports);
    for (int id : {1, 2, 3})
        addRow(QString("Row%1").arg(id), id, "Newxing");
    for (int id : {7, 8, 9})
        serveArchive(id);
    const auto gate = std::make_shared<TestGate>();
    TestResponse answer = held == "archive"
        ? TestResponse::page(archive(1))
        : TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/1.rar',0,8)")));
    if (ending == "failed")
        answer = TestResponse::page("<html>no such file</html>", 404);
    answer.gate = gate;
    m_server.serve(held == "archive" ? "/down/1.rar" : "/Code/downaddress.asp?id=1", answer);
    // No check runs behind a row: each reports before the next starts.
    m_batch->setCheckArchives(false);
    QSignalSpy ended(m_batch.get(), &BatchDownload::finished);
    QCOMPARE(m_batch->start(m_dir->path()), BatchDownload::StartResult::Started);
    QTRY_COMPARE(gate->waiting(), 1);

    QVector<ResultItem> rows;
    for (const QString &row : refill)
        rows << entry("Row" + QString(row).remove('+'), QString(row).remove('+').toInt(), "Newxing", row.endsWith('+'));
    m_list.clear();
    m_list.appendRows(rows);
    if (ending == "stopped")
        m_batch->stop();
    gate->open();
    QVERIFY(ended.wait(20000));

    QCOMPARE(listMarks(), marks);
    QCOMPARE(m_list.selectedRow(), selected);
    QStringList told;
    for (const BatchDownload::RowReport &report : std::as_const(m_reports))
        told << report.entry.fileId + " " + QMetaEnum::fromType<R>().valueToKey(int(report.result));
    QCOMPARE(told, reports);
}

void BatchDownloadTest::checkedArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<R>("result");
    QTest::addColumn<C>("check");
    QTest::addColumn<int>("entries");

    QTest::newRow("checks out") << archive(1) << R::Downloaded << C::Checked << 1;
    QTest::newRow("Chinese names") << GbkNamesZip() << R::Downloaded << C::Checked
                                   << int(ChineseSampleNames().size());
    QTest::newRow("damaged") << DamagedRar() << R::Failed << C::Damaged << 2;
    QTest::newRow("truncated") << TruncatedZip() << R::Failed << C::Damaged << -1;
    QTest::newRow("a web page") << HtmlPageAsRar() << R::Failed << C::NotArchive << 0;
    QTest::newRow("encrypted") << EncryptedZip() << R::Downloaded << C::Unchecked << 1;
}

void BatchDownloadTest::checkedArchives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(R, result);
    QFETCH(C, check);
    QFETCH(int, entries); // -1: whatever could be read
    DownloadHistory history(m_dir->filePath("history.sqlite"));
    m_history = &history;
    m_batch->setHistory(m_history);
    addRow("A", 1);
    TestResponse answer = TestResponse::page(bytes);
    answer.contentType = "application/octet-stream";
    m_server.serve("/download.php?softid=1&type=dx", answer);
    addRow("B", 2);

    runBatch();

    QCOMPARE(m_reports.size(), 2);
    // B may end first: A's check runs while B downloads.
    const bool aFirst = m_reports[0].entry.fileId == "1";
    const BatchDownload::RowReport &report = m_reports[aFirst ? 0 : 1];
    QCOMPARE(report.check, check);
    QCOMPARE(report.result, result);
    if (entries >= 0)
        QCOMPARE(int(report.entries.size()), entries);
    // The file stays whatever the check found, and the next row goes on.
    QCOMPARE(report.path, m_dir->filePath("A.rar"));
    QCOMPARE(fileBytes("A.rar"), bytes);
    QCOMPARE(m_reports[aFirst ? 1 : 0].check, C::Checked);
    const bool failed = result == R::Failed;
    QCOMPARE(category(0), QString::fromUtf8(failed ? "下载失败" : "下载完毕"));
    QCOMPARE(m_list.isChecked(0), failed);
    QCOMPARE(m_list.isFailed(0), failed);
    QCOMPARE(report.checkReason.isEmpty(), check == C::Checked);
    if (failed) {
        QCOMPARE(report.error, report.checkReason);
        QCOMPARE(m_list.index(0, 0).data(ResultModel::FailureRole).toString(), report.error);
        QVERIFY(panel2().contains(QString::fromUtf8("panel2: A 下载失败!")));
    }
    QCOMPARE(m_result.failed, failed ? 1 : 0);
    // A file that is no archive that opens is no download the history vouches for.
    QTRY_VERIFY(history.isIdle());
    const QList<DownloadHistory::Entry> records = history.entries();
    QCOMPARE(records.size(), 2);
    const DownloadHistory::Entry &record = records[records[0].fileId == "1" ? 0 : 1];
    QCOMPARE(record.damaged, failed);
    QCOMPARE(DownloadHistory::vouchesFor(record), !failed);
}

void BatchDownloadTest::brokenCheckDoesNoHarm()
{
    // One check crashes, one never ends: the rows after them come through,
    // and a stop ends the endless one as an archive not verified.
    StandIn standIn;
    m_batch->setMaxInFlight(2);
    addRow("Endless", 1);
    m_server.serve("/download.php?softid=1&type=dx", TestResponse::page("sleep\n"));
    addRow("Crashing", 2);
    m_server.serve("/download.php?softid=2&type=dx", TestResponse::page("crash\n"));
    addRow("Later", 3);
    // The stop once both rows after the endless one have come through.
    connect(m_batch.get(), &BatchDownload::rowDone, this, [this, through = 0](const BatchDownload::RowReport &report) mutable {
        if (report.entry.fileId != "1" && ++through == 2)
            m_batch->stop();
    });

    runBatch();

    // The transfers, and so the checks, of 2 and 3 may end in either order;
    // the endless one only ends with the stop.
    QStringList told;
    for (const BatchDownload::RowReport &report : std::as_const(m_reports)) {
        told << report.entry.fileId + " " + QMetaEnum::fromType<R>().valueToKey(int(report.result));
        QCOMPARE(report.check, C::Unchecked);
        QVERIFY(!report.checkReason.isEmpty());
    }
    QCOMPARE(told.size(), 3);
    QCOMPARE(told.last(), QString("1 Downloaded"));
    told.sort();
    QCOMPARE(told, QStringList({"1 Downloaded", "2 Downloaded", "3 Downloaded"}));
    QCOMPARE(m_reports.last().checkReason, QString("stopped before the check ended"));
    const bool crashFirst = m_reports[0].entry.fileId == "2";
    QVERIFY2(m_reports[crashFirst ? 0 : 1].checkReason.contains("crashed"),
             qPrintable(m_reports[crashFirst ? 0 : 1].checkReason));
    QVERIFY(m_result.stopped);
    QCOMPARE(m_result.downloaded, 3);
    for (int row : {0, 1, 2})
        QCOMPARE(category(row), QString::fromUtf8("下载完毕"));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"Crashing.rar", "Endless.rar", "Later.rar"}));
}

void BatchDownloadTest::staleFileIsReplacedOnceGood_data()
{
    // A first batch downloads entry 1 to A.rar (`first`: a good or a
    // damaged archive); then `meanwhile` happens to that file; a second
    // batch downloads the entry again, `during` its transfer something may
    // happen to A.rar too. The folder then holds `files` ("NAME=what").
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("during");
    QTest::addColumn<R>("result");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("files");

    QTest::newRow("damaged, then good") << "damaged" << "" << "" << R::Downloaded << "A.rar"
                                        << QStringList{"A.rar=good"};
    QTest::newRow("cut short, then good") << "good" << "emptied" << "" << R::Downloaded << "A.rar"
                                          << QStringList{"A.rar=good"};
    QTest::newRow("the user's own file") << "damaged" << "user's file" << "" << R::Present << "A.rar"
                                         << QStringList{"A.rar=user"};
    QTest::newRow("the user's file put in its place meanwhile")
        << "damaged" << "" << "user's file" << R::Downloaded << "A(2).rar"
        << QStringList{"A(2).rar=good", "A.rar=user"};
}

void BatchDownloadTest::staleFileIsReplacedOnceGood()
{
    QFETCH(QString, first);
    QFETCH(QString, meanwhile);
    QFETCH(QString, during);
    QFETCH(R, result);
    QFETCH(QString, path);
    QFETCH(QStringList, files);
    DownloadHistory history(m_dir->filePath("data/history.sqlite"));
    m_history = &history;
    m_batch->setHistory(m_history);
    const QString target = m_dir->filePath("A.rar");
    // Made beside the old file and moved over it, so it is surely another
    // file (a removed file's inode may be given to the next one).
    const auto userFile = [&target] {
        QFile own(target + ".user");
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("user");
        own.close();
        QCOMPARE(std::rename(QFile::encodeName(own.fileName()).constData(), QFile::encodeName(target).constData()),
                 0);
    };
    addRow("A", 1);
    m_server.serve("/download.php?softid=1&type=dx", TestResponse::page(first == "good" ? archive(1) : DamagedRar()));
    runBatch();
    QCOMPARE(m_reports.size(), 1);
    if (meanwhile == "emptied")
        QVERIFY(QFile::resize(target, 0));
    else if (meanwhile == "user's file")
        userFile();

    m_reports.clear();
    m_list.clear();
    addRow("A", 1);
    const auto gate = std::make_shared<TestGate>();
    TestResponse held = TestResponse::page(archive(1));
    held.gate = gate;
    m_server.serve("/download.php?softid=1&type=dx", held);
    if (!during.isEmpty()) {
        connect(m_batch.get(), &BatchDownload::rowStarted, this, [&] {
            QTimer::singleShot(0, this, [&] {
                QTRY_COMPARE(gate->waiting(), 1);
                userFile();
                gate->open();
            });
        });
    } else {
        gate->open();
    }
    runBatch();

    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(m_reports[0].result, result);
    QCOMPARE(m_reports[0].path, m_dir->filePath(path));
    QStringList found;
    for (const QString &name : QDir(m_dir->path()).entryList(QDir::Files)) {
        const QByteArray bytes = fileBytes(name);
        found << name + "=" + (bytes == archive(1) ? QString("good") : QString::fromUtf8(bytes));
    }
    QCOMPARE(found, files);
    // The entry's record names the file it has now.
    QTRY_VERIFY(history.isIdle());
    const std::optional<DownloadHistory::Entry> record = history.lastWriteOf(m_dir->filePath(path));
    QCOMPARE(bool(record), result == R::Downloaded);
    if (record) {
        QCOMPARE(record->fileId, QString("1"));
        QVERIFY(DownloadHistory::vouchesFor(*record));
    }
}

QTEST_GUILESS_MAIN(BatchDownloadTest)
#include "tst_batchdownload.moc"
