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

#include <algorithm>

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
    for (RowWork &work : m_inFlight) {
        dropNow(work.transfer);
        dropNow(work.addressRequest);
    }
    m_inFlight.clear();
    m_held.clear();
    m_targets.reset();
}

void BatchDownload::setMaxInFlight(int rows)
{
    m_maxInFlight = std::clamp(rows, 1, 16);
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
    ++m_run;
    m_result = BatchResult();
    m_result.folder = folder;
    m_targets = std::make_unique<ArchiveTargets>(folder);
    m_next = 0;
    m_rowCount = m_rows.rowCount();
    advanceLater();
    return StartResult::Started;
}

void BatchDownload::stop()
{
    if (m_state != State::Running)
        return;
    m_state = State::Stopping;
    m_held.clear();
    // No transfer starts after a stop that came during the address fetch.
    m_inFlight.erase(std::remove_if(m_inFlight.begin(), m_inFlight.end(),
                                    [](const RowWork &work) { return !work.transfer; }),
                     m_inFlight.end());
    // Each transfer ends after its next block, or at once; their endings
    // come from the event loop.
    for (RowWork &work : m_inFlight)
        work.transfer->stop();
    if (m_inFlight.empty())
        advanceLater();
}

void BatchDownload::advanceLater()
{
    QMetaObject::invokeMethod(this, &BatchDownload::advance, Qt::QueuedConnection);
}

void BatchDownload::advance()
{
    if (m_state == State::Idle)
        return;
    const QPointer<BatchDownload> self(this);
    const quint64 run = m_run;
    while (m_state == State::Running && int(m_inFlight.size()) < m_maxInFlight) {
        std::optional<RowWork> work = nextRow();
        if (!work)
            break;
        startRow(std::move(*work));
        // A slot of the row's signals may have stopped, dropped or ended
        // the batch (and started the next).
        if (!self || m_run != run || m_state == State::Idle)
            return;
    }
    // Rows removed meanwhile end the batch early.
    if (m_inFlight.empty())
        finish();
}

std::optional<BatchDownload::RowWork> BatchDownload::nextRow()
{
    const int end = std::min(m_rowCount, m_rows.rowCount());
    // A held row goes first once the row before it with its name has ended.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->row >= end || !m_rows.isChecked(it->row)) {
            it = m_held.erase(it);
        } else if (!nameBusy(it->nameKey, it)) {
            RowWork work = std::move(*it);
            m_held.erase(it);
            return work;
        } else {
            ++it;
        }
    }
    while (m_next < end) {
        const int row = m_next++;
        if (!m_rows.isChecked(row))
            continue;
        RowWork work;
        work.row = row;
        work.nameKey = ArchiveTargets::nameKey(m_rows.field(row, Field::Name));
        if (!nameBusy(work.nameKey, m_held.cend()))
            return work;
        m_held.push_back(std::move(work));
    }
    return std::nullopt;
}

bool BatchDownload::nameBusy(const QString &nameKey, std::deque<RowWork>::const_iterator held) const
{
    const auto same = [&nameKey](const RowWork &work) { return work.nameKey == nameKey; };
    return std::any_of(m_inFlight.begin(), m_inFlight.end(), same)
        || std::any_of(m_held.cbegin(), held, same);
}

void BatchDownload::startRow(RowWork work)
{
    const QPointer<BatchDownload> self(this);
    const quint64 run = m_run;
    const int row = work.row;
    emit rowStarted(row);
    // A stop from the slot: the row does not start.
    if (!self || m_run != run || m_state != State::Running)
        return;
    const Site *site = siteOf(row);
    if (!site) {
        failRow({row, RowResult::Failed, QString(),
                 QStringLiteral("the row names no site this program knows: ") + m_rows.item(row)->site});
    } else if (const std::optional<QString> page = site->addressPage(*m_rows.item(row))) {
        work.addressRequest = makeLater<PageRequest>(m_session, *page, m_limits);
        PageRequest *request = work.addressRequest.get();
        connect(request, &PageRequest::finished, this,
                [this, row](const PageResult &result) { addressArrived(row, result); });
        m_inFlight.push_back(std::move(work));
        request->start();
    } else {
        // No address page to read: the entry alone names its archive, or
        // nothing does.
        const std::optional<QString> url = site->archiveAddress(*m_rows.item(row), QString());
        beginRow(std::move(work), url,
                 {row, RowResult::Failed, QString(), QStringLiteral("the entry names no archive address on its site")});
    }
}

BatchDownload::RowWork BatchDownload::takeWork(int row)
{
    const auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(),
                                 [row](const RowWork &work) { return work.row == row; });
    // Only rows in flight hear from their request or transfer: a dropped
    // one is disconnected.
    Q_ASSERT(it != m_inFlight.end());
    RowWork work = std::move(*it);
    m_inFlight.erase(it);
    return work;
}

void BatchDownload::addressArrived(int row, const PageResult &result)
{
    RowWork work = takeWork(row);
    work.addressRequest.reset();
    const QPointer<BatchDownload> self(this);
    const Site *site = row < m_rows.rowCount() ? siteOf(row) : nullptr;
    if (site) {
        std::optional<QString> url;
        RowReport failed{row, RowResult::Failed, QString(), result.error, result.failure, result.status};
        if (result.ok) {
            url = site->archiveAddress(*m_rows.item(row), SitePageText(result.body));
            failed.error = QStringLiteral("the address page names no archive: ")
                + site->addressPage(*m_rows.item(row)).value_or(QString());
        }
        beginRow(std::move(work), url, failed);
    }
    if (self)
        advanceLater();
}

void BatchDownload::beginRow(RowWork work, const std::optional<QString> &url, const RowReport &noUrl)
{
    const int row = work.row;
    const QString name = m_rows.field(row, Field::Name);
    m_status.setPanelText(2, QStringLiteral("正在下载[ ") + name + QStringLiteral(" ],请稍候。。 "));
    m_rows.setField(row, Field::Category, MarkRunning);
    m_rows.selectRow(row);
    if (!url) {
        failRow(noUrl);
        return;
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
        return;
    }
    work.transfer = makeLater<FileTransfer>(m_session, m_limits);
    FileTransfer *transfer = work.transfer.get();
    connect(transfer, &FileTransfer::stateChanged, this,
            [this, row](FileTransfer::State state) { emit transferState(state, row); });
    connect(transfer, &FileTransfer::progress, this, [this, row](qint32 downloaded, qint32 size, qint32 speed) {
        emit transferProgress(downloaded, size, speed, row);
    });
    connect(transfer, &FileTransfer::retrying, this,
            [this](int attempt) { m_status.setPanelText(2, RetryText(attempt)); });
    connect(transfer, &FileTransfer::finished, this,
            [this, row](const TransferResult &result) { transferEnded(row, result); });
    m_inFlight.push_back(std::move(work));
    transfer->start(*url, target.path);
}

void BatchDownload::transferEnded(int row, const TransferResult &result)
{
    takeWork(row);
    const QPointer<BatchDownload> self(this);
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
    return m_sites.site(m_rows.item(row)->site);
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
    m_held.clear();
    m_status.setPanelText(2, panelText);
    m_result.stopped = stopped;
    m_state = State::Idle;
    // The last thing the batch does: a slot may start the next one.
    emit finished(m_result);
}
