#include "jobs/batchdownload.h"

#include "jobs/archivename.h"
#include "jobs/downloadhistory.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "sites/site.h"
#include "web/filetransfer.h"
#include "web/pagerequest.h"
#include "web/pagetext.h"

namespace {

const QString Idle = QStringLiteral("一键下载");
const QString Running = QStringLiteral("停止下载");
const QString MarkRunning = QStringLiteral("正在下载");
const QString MarkDone = QStringLiteral("下载完毕");
const QString MarkFailed = QStringLiteral("下载失败");
const QString MarkStopped = QStringLiteral("已停止");

} // namespace

BatchDownload::BatchDownload(ResultModel &rows, WebSession &session, const WebLimits &limits, BatchView &view,
                             QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_session(session)
    , m_limits(limits)
    , m_view(view)
{
}

BatchDownload::~BatchDownload() = default;

void BatchDownload::startOrStop(const Site *listingSite)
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
    if (!listingSite)
        return;
    // Told before any transfer, rather than as one failed row after another.
    if (!ArchiveTargets::isWritableFolder(folder)) {
        m_view.showWarning(QStringLiteral("提示"), QStringLiteral("无法写入所选文件夹：") + folder);
        return;
    }

    m_running = true;
    m_abandoned = false;
    m_result = BatchResult();
    m_result.folder = folder;
    m_site = listingSite;
    m_targets = std::make_unique<ArchiveTargets>(folder);
    m_row = -1;
    m_rowCount = m_rows.rowCount();
    m_state = State::Running;
    m_view.setDownloadCaption(Running);
    // Off from the start, so the list cannot be refilled under the batch.
    m_view.setControlsEnabled(false);
    advance();
}

void BatchDownload::stop()
{
    m_view.setDownloadCaption(Idle);
    m_state = State::Stopped;
    if (m_transfer) {
        // The transfer ends after its next block, or at once.
        m_transfer->stop();
    } else if (m_addressRequest) {
        // No transfer starts after a stop that came during the address fetch.
        m_addressRequest->abort();
        m_addressRequest.reset();
        finish();
    }
}

void BatchDownload::abandon()
{
    if (!m_running)
        return;
    m_abandoned = true;
    stop();
}

void BatchDownload::advance()
{
    for (;;) {
        if (stopRequested()) {
            finish();
            return;
        }
        // Rows removed meanwhile end the batch early.
        int row = m_row + 1;
        while (row < m_rowCount && row < m_rows.rowCount() && !m_rows.isChecked(row))
            ++row;
        if (row >= m_rowCount || row >= m_rows.rowCount()) {
            finish();
            return;
        }
        m_row = row;
        const ResultItem &item = m_rows.item(row);
        if (const std::optional<QString> page = m_site->addressPage(item)) {
            m_addressRequest = std::make_unique<PageRequest>(m_session, *page, m_limits);
            connect(m_addressRequest.get(), &PageRequest::finished, this, &BatchDownload::addressArrived);
            m_addressRequest->start();
            return;
        }
        // No address page to read: the entry alone names its archive, or
        // nothing does.
        if (beginRow(row, m_site->archiveAddress(item, QString())))
            return;
    }
}

void BatchDownload::addressArrived(const PageResult &result)
{
    m_spentRequest = std::move(m_addressRequest);
    if (m_row < m_rows.rowCount()) {
        std::optional<QString> url;
        if (result.ok)
            url = m_site->archiveAddress(m_rows.item(m_row), SitePageText(result.body));
        if (beginRow(m_row, url))
            return;
    }
    advance();
}

bool BatchDownload::beginRow(int row, const std::optional<QString> &url)
{
    const QString name = m_rows.field(row, Field::Name);
    m_view.setBatchText(QStringLiteral("正在下载[ ") + name + QStringLiteral(" ],请稍候。。 "));
    m_view.setProgressValue(0);
    m_rows.setField(row, Field::Category, MarkRunning);
    m_rows.selectRow(row);
    if (!url) {
        failRow(row);
        return false;
    }

    const QString fileId = m_rows.field(row, Field::FileId);
    const auto writtenForOther = [this, &fileId](const QString &path) {
        DownloadHistory *h = history();
        const std::optional<DownloadHistory::Entry> last = h ? h->lastWriteOf(path) : std::nullopt;
        checkHistory();
        return last && (last->site != m_site->id() || last->fileId != fileId);
    };
    const ArchiveTargets::Target target = m_targets->choose(name, writtenForOther);
    if (target.present) {
        m_targets->claim(target.path);
        m_rows.setChecked(row, false);
        m_rows.setField(row, Field::Category, MarkDone);
        report(row, RowResult::Present, target.path);
        return false;
    }
    m_transfer = std::make_unique<FileTransfer>(m_session, m_limits);
    connect(m_transfer.get(), &FileTransfer::stateChanged, this, &BatchDownload::transferState);
    connect(m_transfer.get(), &FileTransfer::progress, this, &BatchDownload::transferProgress);
    connect(m_transfer.get(), &FileTransfer::retrying, this, [this](int attempt) {
        m_view.setBatchText(RetryText(attempt));
        emit retrying(attempt);
    });
    connect(m_transfer.get(), &FileTransfer::finished, this, &BatchDownload::transferEnded);
    m_transfer->start(*url, target.path);
    return true;
}

void BatchDownload::transferEnded(const TransferResult &result)
{
    m_spentTransfer = std::move(m_transfer);
    const int row = m_row;
    if (row < m_rows.rowCount()) {
        const QString name = m_rows.field(row, Field::Name);
        if (result.complete) {
            // Another program may have taken the name meanwhile: the file then
            // has the next free one.
            m_targets->claim(result.path);
            m_view.setBatchText(name + QStringLiteral(" 下载完毕!"));
            m_rows.setField(row, Field::Category, MarkDone);
            m_rows.setChecked(row, false);
            report(row, RowResult::Downloaded, result.path, &result);
        } else if (stopRequested()) {
            m_rows.setField(row, Field::Category, MarkStopped);
            report(row, RowResult::Stopped, QString());
        } else {
            failRow(row);
        }
    }
    // From the event loop: the transfer may have ended within its start.
    QMetaObject::invokeMethod(this, &BatchDownload::advance, Qt::QueuedConnection);
}

void BatchDownload::failRow(int row)
{
    m_rows.setField(row, Field::Category, MarkFailed);
    m_view.setBatchText(m_rows.field(row, Field::Name) + QStringLiteral(" 下载失败!"));
    report(row, RowResult::Failed, QString());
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

void BatchDownload::report(int row, RowResult result, const QString &path, const TransferResult *transfer)
{
    // Recorded here, with the path the transfer reports as written.
    if (result == RowResult::Downloaded && transfer) {
        if (DownloadHistory *h = history()) {
            h->record(m_site->id(), m_rows.field(row, Field::FileId), m_rows.field(row, Field::PageUrl), path,
                      transfer->size, transfer->sha256);
            checkHistory();
        }
    }
    // Failed rows stand out until they come through or the list is refilled.
    m_rows.setFailed(row, result == RowResult::Failed);
    if (result == RowResult::Downloaded)
        ++m_result.downloaded;
    else if (result == RowResult::Present)
        ++m_result.present;
    else if (result == RowResult::Failed)
        ++m_result.failed;
    emit rowDone(row, result, path);
}

void BatchDownload::finish()
{
    const bool cancelled = stopRequested();
    QString panelText;
    QString message;
    if (cancelled) {
        panelText = QStringLiteral("取消下载！");
        message = QStringLiteral("取消下载成功！");
    } else if (m_result.failed > 0) {
        // Failed rows keep their check marks, so a second batch retries them.
        const QString counts = QStringLiteral("下载结束：%1个下载完毕，%2个下载失败")
                                   .arg(m_result.downloaded + m_result.present)
                                   .arg(m_result.failed);
        panelText = counts + QStringLiteral("！");
        message = counts + QStringLiteral("（仍保持勾选），请查看！");
    } else {
        panelText = QStringLiteral("文件下载完毕，请查看！");
        message = QStringLiteral("下载完毕，请查看！");
    }
    m_targets.reset();
    m_view.setProgressValue(0);
    m_view.setDownloadCaption(Idle);
    m_view.setBatchText(panelText);
    m_view.setControlsEnabled(true);
    const QString &folder = m_result.folder;
    if (!m_abandoned)
        m_view.showEndMessage(QStringLiteral("任务完成"), message + QStringLiteral("\r\n\r\n文件保存路径：\r\n\r\n") + folder);
    m_running = false;
    if (!m_abandoned)
        m_view.openFolder(folder);
    m_result.stopped = cancelled;
    emit finished(m_result);
}
