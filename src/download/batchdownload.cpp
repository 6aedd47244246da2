#include "download/batchdownload.h"

#include "download/archivename.h"
#include "download/statustexts.h"
#include "scrape/resultlist.h"
#include "web/downloadengine.h"
#include "web/pagefetcher.h"

namespace {

const QString Idle = QStringLiteral("一键下载");
const QString Running = QStringLiteral("停止下载");
const QString StateRunning = QStringLiteral("正在下载");
const QString StateStopped = QStringLiteral("停止");
const QString Done = QStringLiteral("下载完毕");

} // namespace

BatchDownload::BatchDownload(ResultList &list, Cls_DownLoad &engine, const PageFetcher &fetcher, const Config &config,
                             BatchView &view, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_engine(engine)
    , m_fetcher(fetcher)
    , m_config(config)
    , m_view(view)
{
    connect(&m_engine, &Cls_DownLoad::retrying, this, [this](int attempt) {
        if (m_running)
            m_view.setBatchText(RetryText(attempt));
    });
}

void BatchDownload::Command2_Click(const QString &listingSite)
{
    // While a batch runs, until its very end, the command only stops: the
    // caption turns back at once, but no second batch may start inside this one.
    if (m_running) {
        stop();
        return;
    }
    const QString folder = m_view.GetSaveFolder(QStringLiteral("请选择源码保存路径 -By Brindlet"));
    if (folder.isEmpty())
        return;
    const std::optional<ArchiveSite> site = ArchiveSiteOf(listingSite);
    if (!site)
        return;

    m_running = true;
    m_batchState = StateRunning;
    m_view.setDownloadCaption(Running);
    // Off from the start, so the list cannot be refilled under the batch.
    m_view.setControlsEnabled(false);

    ArchiveTargets targets(folder);
    const int rows = m_list.rowCount();
    for (int row = 1; row <= rows && row <= m_list.rowCount() && !stopRequested(); ++row) {
        if (m_list.isChecked(row))
            downloadRow(row, *site, targets);
    }
    finish(folder);
}

void BatchDownload::stop()
{
    m_view.setDownloadCaption(Idle);
    m_engine.DLFileStop();
    m_batchState = StateStopped;
}

void BatchDownload::abandon()
{
    if (!m_running)
        return;
    m_abandoned = true;
    stop();
}

bool BatchDownload::stopRequested() const
{
    return m_batchState == StateStopped;
}

void BatchDownload::downloadRow(int row, ArchiveSite site, ArchiveTargets &targets)
{
    QString url;
    bool resolved = true;
    try {
        url = ResolveDownloadUrl(site, m_list.item(row), m_config, m_fetcher);
    } catch (const FetchError &) {
        resolved = false;
    }
    // A stop that came during the address fetch: no transfer starts after it.
    if (stopRequested())
        return;

    const QString name = m_list.field(row, Field::Name);
    m_view.setBatchText(QStringLiteral("正在下载[ ") + name + QStringLiteral(" ],请稍候。。 "));
    m_view.setProgressValue(0);
    m_list.setField(row, Field::Category, StateRunning);
    m_list.selectRow(row);

    const auto failed = [&] {
        m_list.setField(row, Field::Category, QStringLiteral("下载失败"));
        m_view.setBatchText(name + QStringLiteral(" 下载失败!"));
        emit rowDone(row, RowResult::Failed, QString());
    };
    if (!resolved) {
        failed();
        return;
    }

    const ArchiveTargets::Target target = targets.choose(name);
    if (target.present) {
        targets.claim(target.path);
        m_list.setChecked(row, false);
        m_list.setField(row, Field::Category, Done);
        emit rowDone(row, RowResult::Present, target.path);
        return;
    }
    m_engine.DLFile(url, target.path, 5000);
    if (m_engine.lastTransferComplete()) {
        // Another program may have taken the name meanwhile: the file then
        // has the next free one.
        const QString written = m_engine.lastFilePath();
        targets.claim(written);
        m_view.setBatchText(name + QStringLiteral(" 下载完毕!"));
        m_list.setField(row, Field::Category, Done);
        m_list.setChecked(row, false);
        emit rowDone(row, RowResult::Downloaded, written);
    } else if (stopRequested()) {
        m_list.setField(row, Field::Category, QStringLiteral("已停止"));
        emit rowDone(row, RowResult::Stopped, QString());
    } else {
        failed();
    }
}

void BatchDownload::finish(const QString &folder)
{
    const bool cancelled = stopRequested();
    m_view.setProgressValue(0);
    m_view.setDownloadCaption(Idle);
    m_view.setBatchText(cancelled ? QStringLiteral("取消下载！") : QStringLiteral("文件下载完毕，请查看！"));
    m_view.setControlsEnabled(true);
    if (m_abandoned) {
        m_running = false;
        return;
    }
    m_view.showEndMessage(QStringLiteral("任务完成"),
                          (cancelled ? QStringLiteral("取消下载成功！") : QStringLiteral("下载完毕，请查看！"))
                              + QStringLiteral("\r\n\r\n文件保存路径：\r\n\r\n") + folder);
    m_running = false;
    m_view.openFolder(folder);
}
