#pragma once

#include "jobs/archiveresult.h"
#include "jobs/checkqueue.h"
#include "model/resultmodel.h"
#include "util/laterptr.h"
#include "web/filetransfer.h"
#include "web/websession.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct PageResult;
struct TransferResult;
class ArchiveTargets;
class DownloadHistory;
class IndexWriter;
class PageRequest;
class Site;
class SiteCatalog;
class StatusPanels;

// How a batch ended: its rows by outcome, and whether a stop cut it short.
struct BatchResult
{
    int downloaded = 0;
    int present = 0; // their files stood in the folder before
    int failed = 0;
    int planned = 0; // a dry run's rows that would be downloaded
    bool stopped = false;
    QString folder;

    // Rows that have their archive in the folder now.
    int through() const { return downloaded + present; }
};

// Downloads the checked rows of the result list into a folder, one after
// another or several at once (setMaxInFlight): an asynchronous job that runs
// one batch, from one start() to one finished(). Each batch is a new job.
//
// Each row is resolved by the rules of its own site (ResultItem::site, looked
// up in the catalog), so a list that mixes both sites downloads each row by
// its own site's rules. The entry's address page is read first on a site
// that has them (see Site::addressPage), then the row is marked "正在下载"
// and selected, and its archive is transferred (see FileTransfer for the file
// rules). A file already in the folder counts as the row's, unless the
// history knows it as another entry's download, or as this entry's download
// that it no longer vouches for (damaged, or not the size recorded: see
// DownloadHistory::vouchesFor): then the archive goes to a new name, and
// once that copy checks out it replaces the old file, if the path still
// holds the very file the history recorded (see ReplaceFile); the record
// then names the old path. Status panel 2 tells the row being worked on and
// the end.
//
// Each archive written is checked (ArchiveCheck, Mode::Check) before its
// row ends, while later rows download: at most two checks run at once, the
// rest wait, and they take none of the transfer slots. The row keeps its
// mark "正在下载" meanwhile. An archive that checks out ends its row as
// downloaded; a damaged one, or no archive at all, fails the row (the file
// stays, the history records it as damaged); one that cannot be verified
// (encrypted, a format the tool cannot read, a check that failed or was cut
// short by a stop) ends as downloaded, Unchecked, with the reason. A file
// that stood in the folder before is not checked. The entries the check
// read go to the index writer (setIndexWriter), when one is given.
//
// The list is walked in order, over the positions it had when the batch
// started, and a row is taken when it is checked as its turn comes. From
// then on the row is a value: the batch works on a copy of its entry, and
// what it writes back (the category marks "正在下载", "下载完毕",
// "下载失败", "已停止", the check mark, the failed mark; the selection to
// the first of them) goes to the rows holding that entry wherever they
// stand by then (see ResultModel::rowsOf), or nowhere when none does. So a list refilled under
// a running batch never gets a mark meant for another entry, and a refilled
// list is walked on from where the batch stood.
//
// Rows start in list order. With several in flight, the files are the ones
// a batch of one row at a time makes: a row whose archive name (after
// cleaning) is that of an earlier row still in flight waits until that row
// has ended, so "NAME.rar", "NAME(2).rar"... go to the rows in list order
// whatever order their transfers end in. A waiting row starts only if a row
// holding its entry is still checked then.
//
// Every signal comes from the event loop, never from start() or stop(), and
// any slot may stop the batch or drop it (through a LaterPtr).
class BatchDownload : public QObject
{
    Q_OBJECT

public:
    // How one row ended.
    enum class RowResult {
        Downloaded, // the whole archive is in its file
        Present,    // its file stood in the folder before: counts as downloaded
        Failed,     // no address, no file, or an incomplete one
        Stopped,    // cut short by a stop request
        Planned,    // a dry run: its archive would go to its path
    };
    Q_ENUM(RowResult)

    // What became of a checked row.
    struct RowReport
    {
        // The row's entry as the batch took it when the row started.
        ResultItem entry;
        RowResult result = RowResult::Failed;
        // The file written or found; empty when the row got no file.
        QString path;
        // Why the row failed, as the web layer or the site rule tells it;
        // empty unless Failed.
        QString error;
        // The kind of a failure in the web layer (of the address page or
        // the transfer), with the last answer's HTTP status; None for a
        // row that failed before any (its site names no archive for it).
        WebFailure failure = WebFailure::None;
        int status = 0;
        // What the archive's check made of the file (see the class note);
        // the tool's reason unless Checked or None; the entries it read.
        ArchiveCheckOutcome check = ArchiveCheckOutcome::None;
        QString checkReason{};
        QVector<ArchiveEntry> entries{};
    };

    // Ready until start(); Stopping from a stop request until the end;
    // Ended after finished(), a refused start or cancel().
    enum class State { Ready, Running, Stopping, Ended };
    Q_ENUM(State)

    enum class StartResult {
        Started,
        Busy,             // this job has started its batch already
        NothingChecked,   // no row is checked
        UnwritableFolder, // no file can be made in the folder
    };
    Q_ENUM(StartResult)

    // Every reference must outlive the batch. `status` gets panel 2.
    BatchDownload(ResultModel &rows, const SiteCatalog &sites, WebSession &session, const WebLimits &limits,
                  StatusPanels &status, QObject *parent = nullptr);
    ~BatchDownload() override;

    // Starts the batch of the checked rows into `folder`, unless the result
    // says why not (then nothing has changed). Called once.
    StartResult start(const QString &folder);
    // Asks the running batch to stop: each running transfer ends after its
    // next block, an address page on its way is dropped (its row is not
    // reported), a check on its way or waiting is given up (its row ends as
    // downloaded, Unchecked), no further row starts, and finished() tells
    // `stopped`.
    void stop();
    // Ends the batch where it stands, with no further signal: the running
    // transfers go at once, with the files they were writing, the checks
    // are killed, and no row starts.
    void cancel();

    // How many checked rows are worked on at once (address page and
    // archive), from 1 (the default) to 16; before start(). Above 1, a row
    // whose archive is all in and only being synced and named leaves its
    // place to the next row.
    void setMaxInFlight(int rows) { m_maxInFlight = std::clamp(rows, 1, 16); }
    // A dry run, for the next start(): each row gets its file name as a real
    // batch would choose it (a file in the folder is Present) and ends as
    // Planned, with nothing requested and nothing written. Off by default.
    void setDryRun(bool dryRun) { m_dryRun = dryRun; }
    // Whether each archive written is checked (see the class note); on by
    // default. Before start().
    void setCheckArchives(bool check) { m_checkArchives = check; }

    State state() const { return m_state; }
    bool isRunning() const { return m_state == State::Running || m_state == State::Stopping; }

    // The download history to consult and add to, before start(); none when
    // null. A history that cannot be used is left alone; one that fails
    // during the batch is told once through historyFailed(), and the batch
    // goes on without it. A batch ends once the history has written its
    // rows' records.
    void setHistory(DownloadHistory *history);
    // Where the entries of each checked archive go; none when null. Before
    // start(); it must outlive the batch.
    void setIndexWriter(IndexWriter *writer) { m_indexWriter = writer; }

signals:
    // A checked row is being worked on: its address or its archive is on
    // its way.
    void rowStarted(const ResultItem &entry);
    void rowDone(const BatchDownload::RowReport &report);
    // A running transfer's states and progress (see FileTransfer), for the
    // row of `entry`.
    void transferState(FileTransfer::State state, const ResultItem &entry);
    void transferProgress(qint64 downloaded, qint64 size, qint64 speed, const ResultItem &entry);
    void historyFailed(const QString &path, const QString &error);
    void finished(const BatchResult &result);

private:
    // A file of this entry's at `path` that the history no longer vouches
    // for, with the identity it recorded.
    struct Stale
    {
        QString path;
        std::pair<qint64, qint64> identity;
    };

    // A checked row on its way: its address page, then its transfer, then
    // its check.
    struct RowWork
    {
        ResultItem entry;
        QString nameKey; // see ArchiveTargets::nameKey
        LaterPtr<PageRequest> addressRequest;
        LaterPtr<FileTransfer> transfer;
        std::optional<Stale> stale;
        // The file written, while it waits for its check or is checked.
        QString path;
        qint64 size = 0;
        QString sha256;
        quint64 checkId = 0;
    };

    // Starts rows until as many as allowed are in flight, then ends the
    // batch when none is left.
    void advance();
    void advanceLater();
    // The next row to start, with its name key; none when none can start now.
    std::optional<RowWork> nextRow();
    // Whether a row with this name key is in flight, or held before `held`.
    bool nameBusy(const QString &nameKey, std::deque<RowWork>::const_iterator held) const;
    // Whether a row holding the entry is checked.
    bool isWanted(const ResultItem &entry) const;
    void startRow(RowWork work);
    void addressArrived(const QObject *request, const PageResult &result);
    // Starts the row's transfer, unless the row ends without one (and its
    // report goes out): `noUrl` when there is no address.
    void beginRow(RowWork work, const std::optional<QString> &url, const RowReport &noUrl);
    void transferEnded(const QObject *transfer, const TransferResult &result);
    void checkEnded(quint64 checkId, const ArchiveCheckResult &result);
    // Ends the row of a written file as downloaded, or as failed when the
    // check found no archive that opens.
    void endWritten(RowWork work, ArchiveCheckOutcome outcome, const QString &reason,
                    const QVector<ArchiveEntry> &entries);
    // Ends the rows whose checks a stop gave up.
    void endStoppedChecks();
    // Takes the work of a row in flight out by its request or transfer.
    RowWork takeWork(const QObject *job);
    void failRow(const RowReport &failed);
    void finish();
    // Adds a row's complete download to the history, and what its archive
    // holds to the index.
    void keep(const RowWork &work, ArchiveCheckOutcome outcome, const QVector<ArchiveEntry> &entries);
    void report(const RowReport &report);
    // Writes to each row holding the entry.
    void markRows(const ResultItem &entry, const std::function<void(int row)> &mark);
    void setCategory(const ResultItem &entry, const QString &mark);
    // The history, while it can be used.
    DownloadHistory *history() const;
    void checkHistory();
    // The site whose rules the entry follows; null for no known site.
    const Site *siteOf(const ResultItem &entry) const;

    ResultModel &m_rows;
    const SiteCatalog &m_sites;
    WebSession &m_session;
    WebLimits m_limits;
    StatusPanels &m_status;
    DownloadHistory *m_history = nullptr;
    IndexWriter *m_indexWriter = nullptr;
    int m_maxInFlight = 1;
    bool m_dryRun = false;
    bool m_checkArchives = true;

    State m_state = State::Ready;
    std::unique_ptr<ArchiveTargets> m_targets;
    // The next position to look at, and the row count when the batch started.
    int m_next = 0;
    int m_rowCount = 0;
    // The rows in flight, and the checked rows that wait behind an earlier
    // one of the same name key, in list order. A request or transfer goes
    // (later) as soon as it has ended.
    std::vector<RowWork> m_inFlight;
    std::deque<RowWork> m_held;
    // The rows whose written files are checked or wait for it.
    CheckQueue m_checks;
    std::vector<RowWork> m_checking;
    quint64 m_lastCheckId = 0;
    // The rows so far.
    BatchResult m_result;
};
