#pragma once

#include "web/filetransfer.h"
#include "web/websession.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct PageResult;
struct TransferResult;
class ArchiveTargets;
class DownloadHistory;
class PageRequest;
class ResultModel;
class Site;

// How a batch ended: its rows by outcome, and whether a stop cut it short.
struct BatchResult
{
    int downloaded = 0;
    int present = 0; // their files stood in the folder before
    int failed = 0;
    bool stopped = false;
    QString folder;
};

// What a batch needs of the window around it.
class BatchView
{
public:
    virtual ~BatchView() = default;

    // The caption of the download button: "一键下载" or "停止下载".
    virtual void setDownloadCaption(const QString &caption) = 0;
    // Off: the selection check boxes, the search box and button, and the
    // tree. On: those and the result list.
    virtual void setControlsEnabled(bool enabled) = 0;
    // Status panel 2.
    virtual void setBatchText(const QString &text) = 0;
    virtual void setProgressValue(int value) = 0;
    // The folder picker; the empty text when cancelled.
    virtual QString GetSaveFolder(const QString &title) = 0;
    // A box with the information icon and one OK button.
    virtual void showEndMessage(const QString &title, const QString &text) = 0;
    // A box with the warning icon and one OK button.
    virtual void showWarning(const QString &title, const QString &text) = 0;
    // The download history at `path` cannot be used (`error` says why); the
    // downloads go on without it.
    virtual void historyFailed(const QString &path, const QString &error) = 0;
    virtual void openFolder(const QString &path) = 0;
};

// Downloads the checked rows of the result list, one after another, into a
// folder the user picks: an asynchronous job that ends each batch with one
// finished(). While a batch runs, the same command stops it.
//
// Each row: the entry's address page is read first on a site that has them
// (see Site::addressPage), then the row is marked "正在下载" and selected,
// and its archive is transferred (see FileTransfer for the file rules). A
// file already in the folder counts as the row's, unless the history knows
// it as another entry's download.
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
    };
    Q_ENUM(RowResult)

    // Where the batches stand. A stop request turns Running into Stopped at
    // once; the state keeps its value after a batch, until the next one.
    enum class State { None, Running, Stopped };
    Q_ENUM(State)

    // Every reference must outlive the batch.
    BatchDownload(ResultModel &rows, WebSession &session, const WebLimits &limits, BatchView &view,
                  QObject *parent = nullptr);
    ~BatchDownload() override;

    // Starts a batch for the rows that the listing of `listingSite` produced
    // (nothing happens for none), or asks the running batch to stop. A folder that cannot be
    // written is told in a warning, and no batch starts. Returns at once;
    // a batch ends with finished(), after its end message.
    void startOrStop(const Site *listingSite);

    State state() const { return m_state; }
    bool isRunning() const { return m_running; }

    // Stops a running batch for good, as the program closes: no end message,
    // no folder opened.
    void abandon();

    // The download history to consult and add to; none when null. A history
    // that cannot be used is left alone; one that fails during a batch is
    // told to the view once, and the batch goes on without it.
    void setHistory(DownloadHistory *history) { m_history = history; }

signals:
    // A checked row (0-based) has been worked on; `path` is the file written
    // or found, empty when the row got no file.
    void rowDone(int row, BatchDownload::RowResult result, const QString &path);
    // The running transfer's states, progress and retries (see FileTransfer).
    void transferState(FileTransfer::State state);
    void transferProgress(qint32 downloaded, qint32 size, qint32 speed);
    void retrying(int attempt);
    void finished(const BatchResult &result);

private:
    void stop();
    bool stopRequested() const { return m_state == State::Stopped; }
    // Works through the rows until one waits for the network or none is left.
    void advance();
    void addressArrived(const PageResult &result);
    // Starts the row's transfer; false when the row ended without one.
    bool beginRow(int row, const std::optional<QString> &url);
    void transferEnded(const TransferResult &result);
    void failRow(int row);
    void finish();
    void report(int row, RowResult result, const QString &path, const TransferResult *transfer = nullptr);
    // The history, while it can be used.
    DownloadHistory *history() const;
    void checkHistory();

    ResultModel &m_rows;
    WebSession &m_session;
    WebLimits m_limits;
    BatchView &m_view;
    DownloadHistory *m_history = nullptr;

    State m_state = State::None;
    bool m_running = false;
    bool m_abandoned = false;
    // The listing site of the running batch.
    const Site *m_site = nullptr;
    std::unique_ptr<ArchiveTargets> m_targets;
    // The row being worked on, and the row count when the batch started.
    int m_row = -1;
    int m_rowCount = 0;
    std::unique_ptr<PageRequest> m_addressRequest;
    std::unique_ptr<FileTransfer> m_transfer;
    // Jobs whose end is being reported: still on the call stack.
    std::unique_ptr<PageRequest> m_spentRequest;
    std::unique_ptr<FileTransfer> m_spentTransfer;
    // The running batch's rows so far.
    BatchResult m_result;
};
