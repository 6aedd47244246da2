#pragma once

#include "download/resolver.h"

#include <QObject>
#include <QString>

struct Config;
class ArchiveTargets;
class Cls_DownLoad;
class DownloadHistory;
class PageFetcher;
class ResultModel;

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
    // A modal box with the information icon and one OK button.
    virtual void showEndMessage(const QString &title, const QString &text) = 0;
    // A modal box with the warning icon and one OK button.
    virtual void showWarning(const QString &title, const QString &text) = 0;
    // The download history at `path` cannot be used (`error` says why); the
    // downloads go on without it.
    virtual void historyFailed(const QString &path, const QString &error) = 0;
    virtual void openFolder(const QString &path) = 0;
};

// Downloads the checked rows of the result list, one after another, into a
// folder the user picks. While a batch runs, the same command stops it.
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

    // Every reference must outlive the batch.
    BatchDownload(ResultModel &list, Cls_DownLoad &engine, const PageFetcher &fetcher, const Config &config,
                  BatchView &view, QObject *parent = nullptr);

    // Starts a batch for the rows that the listing of `listingSite` produced
    // ("Codefans" or "Newxing", in any case; nothing happens for any other
    // text), or asks the running batch to stop. A folder that cannot be
    // written is told in a warning, and no batch starts. Returns when the
    // batch has ended, after its end message; it runs the event loop during
    // transfers and address fetches.
    void Command2_Click(const QString &listingSite);

    // "正在下载" while a batch runs, "停止" after a stop request, empty
    // before the first batch. Keeps its value after a batch.
    const QString &BatchState() const { return m_batchState; }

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

private:
    void stop();
    bool stopRequested() const;
    void downloadRow(int row, ArchiveSite site, ArchiveTargets &targets);
    void finish(const QString &folder);
    void report(int row, RowResult result, const QString &path);
    // The history, while it can be used.
    DownloadHistory *history() const;
    void checkHistory();

    ResultModel &m_list;
    Cls_DownLoad &m_engine;
    const PageFetcher &m_fetcher;
    const Config &m_config;
    BatchView &m_view;
    DownloadHistory *m_history = nullptr;
    // The listing site of the running batch, as the history records it.
    QString m_site;
    QString m_batchState;
    bool m_running = false;
    bool m_abandoned = false;
    // Rows of the running batch that came through (downloaded or present)
    // and that failed.
    int m_done = 0;
    int m_failed = 0;
};
