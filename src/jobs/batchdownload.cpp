#include "jobs/batchdownload.h"

#include "catalog/sitecatalog.h"
#include "jobs/archivename.h"
#include "jobs/filereplace.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "model/selection.h"
#include "model/statuspanels.h"
#include "sites/site.h"
#include "store/downloadhistory.h"
#include "store/indexwriter.h"
#include "web/filetransfer.h"
#include "web/pagerequest.h"
#include "web/pagetext.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

BatchDownload::BatchDownload(ResultModel &rows, const SiteCatalog &sites, WebSession &session, const WebLimits &limits,
                             StatusPanels &status, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_sites(sites)
    , m_session(session)
    , m_limits(limits)
    , m_status(status)
{
    connect(&m_checks, &CheckQueue::finished, this, &BatchDownload::checkEnded);
}

// A running transfer ends with the batch and takes its temporary file with it.
BatchDownload::~BatchDownload()
{
    cancel();
}

void BatchDownload::cancel()
{
    m_state = State::Ended;
    // At once, not from the event loop: the web session they use may be
    // going too.
    for (RowWork &work : m_inFlight) {
        dropNow(work.transfer);
        dropNow(work.addressRequest);
    }
    m_checks.clear();
    m_inFlight.clear();
    m_held.clear();
    m_checking.clear();
    m_targets.reset();
}

void BatchDownload::setHistory(DownloadHistory *history)
{
    // One that has failed already was told by whoever opened it.
    m_history = history && history->isOpen() ? history : nullptr;
    if (!m_history)
        return;
    connect(m_history, &DownloadHistory::failed, this, &BatchDownload::checkHistory, Qt::UniqueConnection);
    connect(m_history, &DownloadHistory::allDone, this, &BatchDownload::advanceLater, Qt::UniqueConnection);
}

BatchDownload::StartResult BatchDownload::start(const QString &folder)
{
    // One batch a job.
    Q_ASSERT(m_state == State::Ready);
    if (m_state != State::Ready)
        return StartResult::Busy;
    if (!AnyChecked(m_rows))
        return StartResult::NothingChecked;
    // Told before any transfer, rather than as one failed row after another.
    // A dry run may plan for a folder that is yet to be made.
    if (!ArchiveTargets::isWritableFolder(folder) && !(m_dryRun && !QFileInfo::exists(folder)))
        return StartResult::UnwritableFolder;

    m_state = State::Running;
    m_result.folder = folder;
    m_targets = std::make_unique<ArchiveTargets>(folder);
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
    // The checks go now; their rows end from the event loop.
    m_checks.clear();
    if (!m_checking.empty())
        QMetaObject::invokeMethod(this, &BatchDownload::endStoppedChecks, Qt::QueuedConnection);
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
    if (!isRunning())
        return;
    const QPointer<BatchDownload> self(this);
    // With rows side by side, a row whose file is being synced and named
    // takes no slot; one row at a time stays strictly one after another.
    const auto slotsTaken = [this] {
        return std::count_if(m_inFlight.begin(), m_inFlight.end(), [this](const RowWork &work) {
            return m_maxInFlight == 1 || !work.transfer || !work.transfer->isPlacing();
        });
    };
    while (m_state == State::Running && slotsTaken() < m_maxInFlight) {
        std::optional<RowWork> work = nextRow();
        if (!work)
            break;
        startRow(std::move(*work));
        // A slot of the row's signals may have dropped or ended the batch.
        if (!self || !isRunning())
            return;
    }
    // Rows removed meanwhile end the batch early. The rows' records are
    // written on the history's thread: the batch ends once they are (its
    // allDone() advances the batch again), so that a record that failed is
    // told before the end.
    if (m_inFlight.empty() && m_checking.empty() && (!history() || history()->isIdle()))
        finish();
}

std::optional<BatchDownload::RowWork> BatchDownload::nextRow()
{
    // A held row goes first once the row before it with its name has ended.
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!isWanted(it->entry)) {
            it = m_held.erase(it);
        } else if (!nameBusy(it->nameKey, it)) {
            RowWork work = std::move(*it);
            m_held.erase(it);
            return work;
        } else {
            ++it;
        }
    }
    const int end = std::min(m_rowCount, m_rows.rowCount());
    while (m_next < end) {
        const int row = m_next++;
        if (!m_rows.isChecked(row))
            continue;
        RowWork work;
        work.entry = *m_rows.item(row);
        work.nameKey = ArchiveTargets::nameKey(work.entry.name);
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
        || std::any_of(m_checking.begin(), m_checking.end(), same) || std::any_of(m_held.cbegin(), held, same);
}

bool BatchDownload::isWanted(const ResultItem &entry) const
{
    const QVector<int> rows = m_rows.rowsOf(entry.key());
    return std::any_of(rows.begin(), rows.end(), [this](int row) { return m_rows.isChecked(row); });
}

void BatchDownload::startRow(RowWork work)
{
    const QPointer<BatchDownload> self(this);
    emit rowStarted(work.entry);
    // A stop from the slot: the row does not start.
    if (!self || m_state != State::Running)
        return;
    const ResultItem &entry = work.entry;
    const Site *site = siteOf(entry);
    if (!site) {
        failRow({entry, RowResult::Failed, QString(),
                 QStringLiteral("the row names no site this program knows: ") + entry.site});
    } else if (m_dryRun) {
        // No address is needed to choose the file.
        beginRow(std::move(work), QString(), RowReport());
    } else if (const std::optional<QString> page = site->addressPage(entry)) {
        work.addressRequest = makeLater<PageRequest>(m_session, *page, m_limits);
        PageRequest *request = work.addressRequest.get();
        connect(request, &PageRequest::finished, this,
                [this, request](const PageResult &result) { addressArrived(request, result); });
        m_inFlight.push_back(std::move(work));
        request->start();
    } else {
        // No address page to read: the entry alone names its archive, or
        // nothing does.
        const std::optional<QString> url = site->archiveAddress(entry, QString());
        const RowReport noUrl{entry, RowResult::Failed, QString(),
                              QStringLiteral("the entry names no archive address on its site")};
        beginRow(std::move(work), url, noUrl);
    }
}

BatchDownload::RowWork BatchDownload::takeWork(const QObject *job)
{
    const auto it = std::find_if(m_inFlight.begin(), m_inFlight.end(), [job](const RowWork &work) {
        return work.addressRequest.get() == job || work.transfer.get() == job;
    });
    // Only rows in flight hear from their request or transfer: a dropped
    // one is disconnected.
    Q_ASSERT(it != m_inFlight.end());
    RowWork work = std::move(*it);
    m_inFlight.erase(it);
    return work;
}

void BatchDownload::addressArrived(const QObject *request, const PageResult &result)
{
    RowWork work = takeWork(request);
    work.addressRequest.reset();
    const QPointer<BatchDownload> self(this);
    const ResultItem &entry = work.entry;
    const Site *site = siteOf(entry);
    std::optional<QString> url;
    RowReport failed{entry, RowResult::Failed, QString(), result.error, result.failure, result.status};
    if (result.ok) {
        url = site->archiveAddress(entry, SitePageText(result.body));
        failed.error =
            QStringLiteral("the address page names no archive: ") + site->addressPage(entry).value_or(QString());
    }
    beginRow(std::move(work), url, failed);
    if (self)
        advanceLater();
}

void BatchDownload::beginRow(RowWork work, const std::optional<QString> &url, const RowReport &noUrl)
{
    const ResultItem &entry = work.entry;
    m_status.setPanelText(2, BatchRowRunningText(entry.name));
    setCategory(entry, RowMarkText(RowMark::Running));
    const QVector<int> rows = m_rows.rowsOf(entry.key());
    if (!rows.isEmpty())
        m_rows.selectRow(rows.first());
    if (!url) {
        failRow(noUrl);
        return;
    }

    const Site *site = siteOf(entry);
    // Another entry's file is passed by; so is this entry's own file when
    // its record no longer vouches for it, to be replaced by a good copy.
    std::optional<Stale> stale;
    const auto writtenForOther = [this, site, &entry, &stale](const QString &path) {
        DownloadHistory *h = history();
        const std::optional<DownloadHistory::Entry> last = h ? h->lastWriteOf(path) : std::nullopt;
        checkHistory();
        if (!last)
            return false;
        if (last->site != site->id() || last->fileId != entry.fileId)
            return true;
        if (DownloadHistory::vouchesFor(*last))
            return false;
        if (!stale && last->identity)
            stale = Stale{path, *last->identity};
        return true;
    };
    const ArchiveTargets::Target target = m_targets->choose(entry.name, writtenForOther);
    work.stale = stale;
    if (m_dryRun && !target.present) {
        m_targets->claim(target.path);
        report({entry, RowResult::Planned, target.path, QString()});
        return;
    }
    if (target.present) {
        m_targets->claim(target.path);
        markRows(entry, [this](int row) { m_rows.setChecked(row, false); });
        setCategory(entry, RowMarkText(RowMark::Done));
        report({entry, RowResult::Present, target.path, QString()});
        return;
    }
    work.transfer = makeLater<FileTransfer>(m_session, m_limits);
    FileTransfer *transfer = work.transfer.get();
    connect(transfer, &FileTransfer::stateChanged, this, [this, transfer, entry](FileTransfer::State state) {
        // Its slot may go to the next row now (see advance()).
        if (state == FileTransfer::State::DataEnded && transfer->isPlacing())
            advanceLater();
        emit transferState(state, entry);
    });
    connect(transfer, &FileTransfer::progress, this, [this, entry](qint64 downloaded, qint64 size, qint64 speed) {
        emit transferProgress(downloaded, size, speed, entry);
    });
    connect(transfer, &FileTransfer::retrying, this,
            [this](int attempt) { m_status.setPanelText(2, RetryText(attempt)); });
    connect(transfer, &FileTransfer::finished, this,
            [this, transfer](const TransferResult &result) { transferEnded(transfer, result); });
    m_inFlight.push_back(std::move(work));
    transfer->start(*url, target.path);
}

void BatchDownload::transferEnded(const QObject *transfer, const TransferResult &result)
{
    // The transfer goes (later); its row stays as a value.
    RowWork work = takeWork(transfer);
    const ResultItem entry = work.entry;
    const QPointer<BatchDownload> self(this);
    if (result.complete) {
        // Another program may have taken the name meanwhile: the file then
        // has the next free one.
        m_targets->claim(result.path);
        work.path = result.path;
        work.size = result.size;
        work.sha256 = result.sha256;
        if (!m_checkArchives) {
            endWritten(std::move(work), ArchiveCheckOutcome::None, QString(), {});
        } else if (m_state == State::Stopping) {
            endWritten(std::move(work), ArchiveCheckOutcome::Unchecked,
                       QStringLiteral("stopped before the check ended"), {});
        } else {
            work.checkId = ++m_lastCheckId;
            m_checks.add(work.checkId, work.path);
            m_checking.push_back(std::move(work));
        }
    } else if (m_state == State::Stopping) {
        setCategory(entry, RowMarkText(RowMark::Stopped));
        report({entry, RowResult::Stopped, QString(), QString()});
    } else {
        failRow({entry, RowResult::Failed, QString(), result.error, result.failure, result.status});
    }
    // From the event loop, after whatever the report's slots did.
    if (self)
        advanceLater();
}

void BatchDownload::checkEnded(quint64 checkId, const ArchiveCheckResult &result)
{
    const auto it = std::find_if(m_checking.begin(), m_checking.end(),
                                 [checkId](const RowWork &work) { return work.checkId == checkId; });
    Q_ASSERT(it != m_checking.end());
    RowWork work = std::move(*it);
    m_checking.erase(it);
    const QPointer<BatchDownload> self(this);
    const ArchiveCheckOutcome outcome = CheckOutcomeOf(result.kind);
    endWritten(std::move(work), outcome, outcome == ArchiveCheckOutcome::Checked ? QString() : result.reason,
               result.entries);
    if (self)
        advanceLater();
}

void BatchDownload::endStoppedChecks()
{
    const QPointer<BatchDownload> self(this);
    while (self && isRunning() && !m_checking.empty()) {
        RowWork work = std::move(m_checking.front());
        m_checking.erase(m_checking.begin());
        endWritten(std::move(work), ArchiveCheckOutcome::Unchecked, QStringLiteral("stopped before the check ended"),
                   {});
    }
    if (self)
        advanceLater();
}

void BatchDownload::endWritten(RowWork work, ArchiveCheckOutcome outcome, const QString &reason,
                               const QVector<ArchiveEntry> &entries)
{
    const ResultItem &entry = work.entry;
    RowReport done{entry, RowResult::Downloaded, work.path, QString()};
    done.check = outcome;
    done.checkReason = reason;
    done.entries = entries;
    if (outcome == ArchiveCheckOutcome::Damaged || outcome == ArchiveCheckOutcome::NotArchive) {
        // The file stays, for the user to look at; the history knows it is
        // no download to count.
        keep(work, outcome, entries);
        done.result = RowResult::Failed;
        done.error = CheckFailureText(outcome, reason);
        failRow(done);
        return;
    }
    // A copy that checks out takes the place of the entry's stale file.
    if (work.stale && outcome == ArchiveCheckOutcome::Checked
        && ReplaceFile(work.path, work.stale->path, work.stale->identity)) {
        work.path = work.stale->path;
        done.path = work.path;
        m_targets->claim(work.path);
    }
    m_status.setPanelText(2, BatchRowDoneText(entry.name));
    setCategory(entry, RowMarkText(RowMark::Done));
    markRows(entry, [this](int row) { m_rows.setChecked(row, false); });
    keep(work, outcome, entries);
    report(done);
}

void BatchDownload::failRow(const RowReport &failed)
{
    setCategory(failed.entry, RowMarkText(RowMark::Failed));
    m_status.setPanelText(2, BatchRowFailedText(failed.entry.name));
    report(failed);
}

void BatchDownload::markRows(const ResultItem &entry, const std::function<void(int row)> &mark)
{
    // A mark's slot may refill the list: a row gone by then takes nothing.
    for (const int row : m_rows.rowsOf(entry.key()))
        mark(row);
}

void BatchDownload::setCategory(const ResultItem &entry, const QString &mark)
{
    markRows(entry, [this, &mark](int row) { m_rows.setField(row, Field::Category, mark); });
}

const Site *BatchDownload::siteOf(const ResultItem &entry) const
{
    return m_sites.site(entry.site);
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

void BatchDownload::keep(const RowWork &work, ArchiveCheckOutcome outcome, const QVector<ArchiveEntry> &entries)
{
    // With the path, size and hash the transfer reports as written.
    const ResultItem &entry = work.entry;
    const Site *site = siteOf(entry);
    const bool damaged = outcome == ArchiveCheckOutcome::Damaged || outcome == ArchiveCheckOutcome::NotArchive;
    if (DownloadHistory *h = history(); h && site) {
        h->record(site->id(), entry.fileId, entry.pageUrl, work.path, work.size, work.sha256, damaged);
        checkHistory();
    }
    if (m_indexWriter && site && !damaged && (outcome == ArchiveCheckOutcome::Checked || !entries.isEmpty()))
        m_indexWriter->storeContents(ContentsOfCheck(site->id(), entry.fileId, work.path, outcome, entries));
}

void BatchDownload::report(const RowReport &report)
{
    // Failed rows stand out until they come through or the list is refilled.
    const bool failed = report.result == RowResult::Failed;
    markRows(report.entry, [this, failed, &report](int row) { m_rows.setFailed(row, failed, report.error); });
    if (report.result == RowResult::Downloaded)
        ++m_result.downloaded;
    else if (report.result == RowResult::Present)
        ++m_result.present;
    else if (failed)
        ++m_result.failed;
    else if (report.result == RowResult::Planned)
        ++m_result.planned;
    emit rowDone(report);
}

void BatchDownload::finish()
{
    const bool stopped = m_state == State::Stopping;
    QString panelText;
    if (stopped) {
        panelText = BatchStoppedText();
    } else if (m_result.failed > 0) {
        // Failed rows keep their check marks, so a second batch retries them.
        panelText = BatchFailuresText(m_result.through(), m_result.failed);
    } else {
        panelText = BatchAllDoneText();
    }
    m_targets.reset();
    m_held.clear();
    m_status.setPanelText(2, panelText);
    m_result.stopped = stopped;
    m_state = State::Ended;
    // The last thing the batch does: a slot may drop it.
    emit finished(m_result);
}
