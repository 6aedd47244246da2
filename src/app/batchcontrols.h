#pragma once

#include "app/transfermeter.h"
#include "jobs/batchdownload.h"
#include "util/laterptr.h"

#include <QObject>

#include <memory>

class DownloadStatusDisplay;
class QWidget;
class Session;
class Shell;
class WindowSettings;
struct Form1Ui;

// The window's side of the batch download: it asks for the folder, starts
// each batch as a new job and stops it, keeps the download button's caption and the controls
// a batch turns off, lets the progress bar and the status panels follow the
// transfers, and ends a batch with its box and the opened folder.
//
// Panel 1 and the bar agree while a batch runs: both start each batch and
// each row at 0. A batch leaves its last figure in panel 1 and the bar back
// at 0 with no text, as does a "一键下载" that finds nothing checked. The
// bar's own text adds the speed and the time left, panel 3's tool tip the
// bytes. A folder that cannot be opened at the end is told in panel 2, and
// when the window is not the active one a desktop notification tells how
// the batch ended.
class BatchControls : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the controls.
    BatchControls(Session &session, Form1Ui &ui, QWidget &window, Shell &shell, WindowSettings &settings,
                  QObject *parent = nullptr);
    ~BatchControls() override;

    // "一键下载" (and "下载文件"): while no batch runs, asks for a folder and
    // starts a batch of the checked rows (with none, only says so in panel
    // 2); while one runs, stops it.
    void toggle();
    bool isRunning() const;
    // Drops a running batch as the window closes: its transfer ends and
    // takes its temporary file with it; no box, no folder.
    void drop();

signals:
    // An entry's file was written, or found in the folder, at `path`.
    void rowDownloaded(const EntryKey &entry, const QString &path);
    // A batch has ended, after its box.
    void finished();

private:
    // The folder picker, opening at the last batch's folder; the empty text
    // when cancelled.
    QString GetSaveFolder();
    // A batch job with its signals connected.
    LaterPtr<BatchDownload> newBatch();
    void setRunning(bool running);
    void rowStarted();
    void rowDone(const BatchDownload::RowReport &report);
    void progress(qint64 received, qint64 length);
    void showFigure(const QString &barText);
    // The bar as at start-up: 0, no text.
    void resetBar();
    void ended(const BatchResult &result);

    Session &m_session;
    Form1Ui &m_ui;
    QWidget &m_window;
    Shell &m_shell;
    WindowSettings &m_settings;
    TransferMeter m_meter;
    std::unique_ptr<DownloadStatusDisplay> m_display;
    // The running batch; none between batches.
    LaterPtr<BatchDownload> m_batch;
};
