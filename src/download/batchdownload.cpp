#include "download/batchdownload.h"

#include "download/archivename.h"
#include "download/downloadhistory.h"
#include "download/statustexts.h"
#include "scrape/resultmodel.h"
#include "web/downloadengine.h"
#include "web/pagefetcher.h"

namespace {

const QString Idle = QStringLiteral("一键下载");
const QString Running = QStringLiteral("停止下载");
const QString StateRunning = QStringLiteral("正在下载");
const QString StateStopped = QStringLiteral("停止");
const QString Done = QStringLiteral("下载完毕");

} // namespace

BatchDownload::BatchDownload(ResultModel &list, Cls_DownLoad &engine, const PageFetcher &fetcher, const Config &config,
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
    // Told before any transfer, rather than as one failed row after another.
    if (!ArchiveTargets::isWritableFolder(folder)) {
        m_view.showWarning(QStringLiteral("提示"), QStringLiteral("无法写入所选文件夹：") + folder);
        return;
    }

    m_running = true;
    m_done = 0;
    m_failed = 0;
    m_site = *site == ArchiveSite::Codefans ? QStringLiteral("Codefans") : QStringLiteral("Newxing");
    m_batchState = StateRunning;
    m_view.setDownloadCaption(Running);
    // Off from the start, so the list cannot be refilled under the batch.
    m_view.setControlsEnabled(false);

    ArchiveTargets targets(folder);
    const int rows = m_list.rowCount();
    for (int row = 0; row < rows && row < m_list.rowCount() && !stopRequested(); ++row) {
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
        report(row, RowResult::Failed, QString());
    };
    if (!resolved) {
        failed();
        return;
    }

    // A file already in the folder counts as this entry's, unless the history
    // knows it as another entry's download: then the name moves on.
    const QString fileId = m_list.field(row, Field::FileId);
    const auto writtenForOther = [this, &fileId](const QString &path) {
        DownloadHistory *h = history();
        const std::optional<DownloadHistory::Entry> last = h ? h->lastWriteOf(path) : std::nullopt;
        checkHistory();
        return last && (last->site != m_site || last->fileId != fileId);
    };
    const ArchiveTargets::Target target = targets.choose(name, writtenForOther);
    if (target.present) {
        targets.claim(target.path);
        m_list.setChecked(row, false);
        m_list.setField(row, Field::Category, Done);
        report(row, RowResult::Present, target.path);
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
        report(row, RowResult::Downloaded, written);
    } else if (stopRequested()) {
        m_list.setField(row, Field::Category, QStringLiteral("已停止"));
        report(row, RowResult::Stopped, QString());
    } else {
        failed();
    }
}

DownloadHistory *BatchDownload::history() const
{
    return m_history && m_history->isOpen() ? m_history : nullptr;
}

void BatchDownload::checkHistory()
{
    // Told once: a failed history is not used again.
    if (m_history && !m_history->isOpen()) {
        m_view.historyFailed(m_history->path(), m_history->error());
        m_history = nullptr;
    }
}

void BatchDownload::report(int row, RowResult result, const QString &path)
{
    // Recorded here, with the path the transfer reports as written.
    if (result == RowResult::Downloaded) {
        if (DownloadHistory *h = history()) {
            h->record(m_site, m_list.field(row, Field::FileId), m_list.field(row, Field::PageUrl), path);
            checkHistory();
        }
    }
    // Failed rows stand out until they come through or the list is refilled.
    m_list.setFailed(row, result == RowResult::Failed);
    if (result == RowResult::Downloaded || result == RowResult::Present)
        ++m_done;
    else if (result == RowResult::Failed)
        ++m_failed;
    emit rowDone(row, result, path);
}

void BatchDownload::finish(const QString &folder)
{
    const bool cancelled = stopRequested();
    QString panelText;
    QString message;
    if (cancelled) {
        panelText = QStringLiteral("取消下载！");
        message = QStringLiteral("取消下载成功！");
    } else if (m_failed > 0) {
        // Failed rows keep their check marks, so a second batch retries them.
        const QString counts = QStringLiteral("下载结束：%1个下载完毕，%2个下载失败").arg(m_done).arg(m_failed);
        panelText = counts + QStringLiteral("！");
        message = counts + QStringLiteral("（仍保持勾选），请查看！");
    } else {
        panelText = QStringLiteral("文件下载完毕，请查看！");
        message = QStringLiteral("下载完毕，请查看！");
    }
    m_view.setProgressValue(0);
    m_view.setDownloadCaption(Idle);
    m_view.setBatchText(panelText);
    m_view.setControlsEnabled(true);
    if (m_abandoned) {
        m_running = false;
        return;
    }
    m_view.showEndMessage(QStringLiteral("任务完成"),
                          message + QStringLiteral("\r\n\r\n文件保存路径：\r\n\r\n") + folder);
    m_running = false;
    m_view.openFolder(folder);
}
