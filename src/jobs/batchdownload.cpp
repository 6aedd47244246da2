#include "jobs/batchdownload.h"

#include "catalog/sitecatalog.h"
#include "jobs/archivename.h"
#include "jobs/downloadhistory.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "model/selection.h"
#include "model/statuspanels.h"
#include "sites/site.h"
#include "web/filetransfer.h"
#include "web/pagerequest.h"
#include "web/pagetext.h"

#include <QPointer>

namespace {

const QString MarkRunning = QStringLiteral("正在下载");
const QString MarkDone = QStringLiteral("下载完毕");
const QString MarkFailed = QStringLiteral("下载失败");
const QString MarkStopped = QStringLiteral("已停止");

} // namespace

BatchDownload::BatchDownload(ResultModel &rows, const SiteCatalog &sites, WebSession &session, const WebLimits &limits,
                             StatusPanels &status, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_sites(sites)
    , m_session(session)
    , m_limits(limits)
    , m_status(status)
{
}

// A running transfer ends with the batch and takes its temporary file with it.
BatchDownload::~BatchDownload()
{
    cancel();
}

void BatchDownload::cancel()
{
    m_state = State::Idle;
    // At once, not from the event loop: the web session they use may be
    // going too.
    dropNow(m_transfer);
    dropNow(m_addressRequest);
    m_targets.reset();
}

BatchDownload::StartResult BatchDownload::start(const QString &folder)
{
    if (isRunning())
        return StartResult::Busy;
    if (!AnyChecked(m_rows))
        return StartResult::NothingChecked;
    // Told before any transfer, rather than as one failed row after another.
    if (!ArchiveTargets::isWritableFolder(folder))
        return StartResult::UnwritableFolder;

    m_state = State::Running;
    m_result = BatchResult();
    m_result.folder = folder;
    m_targets = std::make_unique<ArchiveTargets>(folder);
    m_row = -1;
    m_rowCount = m_rows.rowCount();
    advanceLater();
    return StartResult::Started;
}

void BatchDownload::stop()
{
    if (m_state != State::Running)
        return;
    m_state = State::Stopping;
    if (m_transfer) {
        // The transfer ends after its next block, or at once.
        m_transfer->stop();
    } else {
        // No transfer starts after a stop that came during the address
        // fetch, nor between two rows.
        m_addressRequest.reset();
        advanceLater();
    }
}

void BatchDownload::advanceLater()
{
    QMetaObject::invokeMethod(this, &BatchDownload::advance, Qt::QueuedConnection);
}

void BatchDownload::advance()
{
    // A row whose report is still on its way, or a stop that came meanwhile,
    // may have queued a second pass.
    if (m_state == State::Idle || m_transfer || m_addressRequest)
        return;
    const QPointer<BatchDownload> self(this);
    for (;;) {
        if (m_state == State::Stopping) {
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
        emit rowStarted(row);
        if (!self || m_state == State::Idle)
            return;
        if (m_state == State::Stopping)
            continue;
        const Site *site = siteOf(row);
        if (!site) {
            failRow({row, RowResult::Failed, QString(),
                     QStringLiteral("the row names no site this program knows: ") + m_rows.item(row).site});
        } else if (const std::optional<QString> page = site->addressPage(m_rows.item(row))) {
            m_addressRequest = makeLater<PageRequest>(m_session, *page, m_limits);
            connect(m_addressRequest.get(), &PageRequest::finished, this, &BatchDownload::addressArrived);
            m_addressRequest->start();
            return;
        } else {
            // No address page to read: the entry alone names its archive, or
            // nothing does.
            const std::optional<QString> url = site->archiveAddress(m_rows.item(row), QString());
            if (beginRow(row, url,
                         {row, RowResult::Failed, QString(),
                          QStringLiteral("the entry names no archive address on its site")}))
                return;
        }
        if (!self || m_state == State::Idle)
            return;
    }
}

void BatchDownload::addressArrived(const PageResult &result)
{
    m_addressRequest.reset();
    const QPointer<BatchDownload> self(this);
    const int row = m_row;
    const Site *site = row < m_rows.rowCount() ? siteOf(row) : nullptr;
    if (site) {
        std::optional<QString> url;
        RowReport failed{row, RowResult::Failed, QString(), result.error, result.failure, result.status};
        if (result.ok) {
            url = site->archiveAddress(m_rows.item(row), SitePageText(result.body));
            failed.error =
                QStringLiteral("the address page names no archive: ") + site->addressPage(m_rows.item(row)).value_or(QString());
        }
        if (beginRow(row, url, failed) || !self)
            return;
    }
    advance();
}

bool BatchDownload::beginRow(int row, const std::optional<QString> &url, const RowReport &noUrl)
{
    const QString name = m_rows.field(row, Field::Name);
    m_status.setPanelText(2, QStringLiteral("正在下载[ ") + name + QStringLiteral(" ],请稍候。。 "));
    m_rows.setField(row, Field::Category, MarkRunning);
    m_rows.selectRow(row);
    if (!url) {
        failRow(noUrl);
        return false;
    }

    const Site *site = siteOf(row);
    const QString fileId = m_rows.field(row, Field::FileId);
    const auto writtenForOther = [this, site, &fileId](const QString &path) {
        DownloadHistory *h = history();
        const std::optional<DownloadHistory::Entry> last = h ? h->lastWriteOf(path) : std::nullopt;
        checkHistory();
        return last && (last->site != site->id() || last->fileId != fileId);
    };
    const ArchiveTargets::Target target = m_targets->choose(name, writtenForOther);
    if (target.present) {
        m_targets->claim(target.path);
        m_rows.setChecked(row, false);
        m_rows.setField(row, Field::Category, MarkDone);
        report({row, RowResult::Present, target.path, QString()});
        return false;
    }
    m_transfer = makeLater<FileTransfer>(m_session, m_limits);
    connect(m_transfer.get(), &FileTransfer::stateChanged, this, &BatchDownload::transferState);
    connect(m_transfer.get(), &FileTransfer::progress, this, &BatchDownload::transferProgress);
    connect(m_transfer.get(), &FileTransfer::retrying, this,
            [this](int attempt) { m_status.setPanelText(2, RetryText(attempt)); });
    connect(m_transfer.get(), &FileTransfer::finished, this, &BatchDownload::transferEnded);
    m_transfer->start(*url, target.path);
    return true;
}

void BatchDownload::transferEnded(const TransferResult &result)
{
    m_transfer.reset();
    const QPointer<BatchDownload> self(this);
    const int row = m_row;
    if (row < m_rows.rowCount()) {
        const QString name = m_rows.field(row, Field::Name);
        if (result.complete) {
            // Another program may have taken the name meanwhile: the file then
            // has the next free one.
            m_targets->claim(result.path);
            m_status.setPanelText(2, name + QStringLiteral(" 下载完毕!"));
            m_rows.setField(row, Field::Category, MarkDone);
            m_rows.setChecked(row, false);
            record(row, result);
            report({row, RowResult::Downloaded, result.path, QString()});
        } else if (m_state == State::Stopping) {
            m_rows.setField(row, Field::Category, MarkStopped);
            report({row, RowResult::Stopped, QString(), QString()});
        } else {
            failRow({row, RowResult::Failed, QString(), result.error, result.failure, result.status});
        }
    }
    // From the event loop, after whatever the report's slots did.
    if (self)
        advanceLater();
}

void BatchDownload::failRow(const RowReport &failed)
{
    m_rows.setField(failed.row, Field::Category, MarkFailed);
    m_status.setPanelText(2, m_rows.field(failed.row, Field::Name) + QStringLiteral(" 下载失败!"));
    report(failed);
}

const Site *BatchDownload::siteOf(int row) const
{
    return m_sites.site(m_rows.item(row).site);
}

DownloadHistory *BatchDownload::history() const
{
    return m_history && m_history->isOpen() ? m_history : nullptr;
}

void BatchDownload::checkHistory()
{
    // Told once: a failed history is not used again.
    if (m_history && !m_history->isOpen()) {
        const QString path = m_history->path();
        const QString error = m_history->error();
        m_history = nullptr;
        // From the event loop: the batch may be in the middle of choosing a
        // file name.
        QMetaObject::invokeMethod(
            this, [this, path, error] { emit historyFailed(path, error); }, Qt::QueuedConnection);
    }
}

void BatchDownload::record(int row, const TransferResult &transfer)
{
    // With the path, size and hash the transfer reports as written.
    const Site *site = siteOf(row);
    if (DownloadHistory *h = history(); h && site) {
        h->record(site->id(), m_rows.field(row, Field::FileId), m_rows.field(row, Field::PageUrl),
                  transfer.path, transfer.size, transfer.sha256);
        checkHistory();
    }
}

void BatchDownload::report(const RowReport &report)
{
    const int row = report.row;
    // Failed rows stand out until they come through or the list is refilled.
    m_rows.setFailed(row, report.result == RowResult::Failed, report.error);
    if (report.result == RowResult::Downloaded)
        ++m_result.downloaded;
    else if (report.result == RowResult::Present)
        ++m_result.present;
    else if (report.result == RowResult::Failed)
        ++m_result.failed;
    emit rowDone(report);
}

void BatchDownload::finish()
{
    const bool stopped = m_state == State::Stopping;
    QString panelText;
    if (stopped) {
        panelText = QStringLiteral("取消下载！");
    } else if (m_result.failed > 0) {
        // Failed rows keep their check marks, so a second batch retries them.
        panelText =
            QStringLiteral("下载结束：%1个下载完毕，%2个下载失败！").arg(m_result.through()).arg(m_result.failed);
    } else {
        panelText = QStringLiteral("文件下载完毕，请查看！");
    }
    m_targets.reset();
    m_status.setPanelText(2, panelText);
    m_result.stopped = stopped;
    m_state = State::Idle;
    // The last thing the batch does: a slot may start the next one.
    emit finished(m_result);
}
