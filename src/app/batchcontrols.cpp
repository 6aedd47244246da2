#include "app/batchcontrols.h"

#include "app/form1ui.h"
#include "app/resultlistview.h"
#include "app/shell.h"
#include "app/sitetree.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "app/windowsettings.h"
#include "jobs/batchdownload.h"
#include "jobs/statusdisplay.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "model/selection.h"
#include "session/session.h"
#include "store/downloadhistory.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

BatchControls::BatchControls(Session &session, Form1Ui &ui, QWidget &window, Shell &shell, WindowSettings &settings,
                             QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_ui(ui)
    , m_window(window)
    , m_shell(shell)
    , m_settings(settings)
    , m_display(std::make_unique<DownloadStatusDisplay>(*ui.StatusBar1,
                                                        [this](int value) { m_ui.ProgressBar1->setValue(value); }))
{
    // A history that cannot be used is told once, here; no batch uses it.
    // Opening it checks the whole file, which the window's first frame does
    // not wait for: it is opened once the event loop runs, or sooner by
    // whoever asks for it first.
    QTimer::singleShot(0, this, [this] {
        if (DownloadHistory *history = m_session.history(); history && !history->isOpen())
            m_ui.StatusBar1->setPanelText(2, HistoryFailedText(history->path()));
    });
}

BatchControls::~BatchControls() = default;

bool BatchControls::isRunning() const
{
    return bool(m_batch);
}

LaterPtr<BatchDownload> BatchControls::newBatch()
{
    auto batch = makeLater<BatchDownload>(m_session.rows(), m_session.catalog(), m_session.web(), m_session.limits(),
                                          *m_ui.StatusBar1);
    connect(batch.get(), &BatchDownload::transferState, this,
            [this](FileTransfer::State state) { m_display->showState(state); });
    connect(batch.get(), &BatchDownload::transferProgress, this, &BatchControls::progress);
    connect(batch.get(), &BatchDownload::rowStarted, this, &BatchControls::rowStarted);
    connect(batch.get(), &BatchDownload::rowDone, this, &BatchControls::rowDone);
    connect(batch.get(), &BatchDownload::historyFailed, this,
            [this](const QString &path) { m_ui.StatusBar1->setPanelText(2, HistoryFailedText(path)); });
    connect(batch.get(), &BatchDownload::finished, this, &BatchControls::ended);
    connect(batch.get(), &BatchDownload::rowDone, this, [this](const BatchDownload::RowReport &report) {
        if (!report.path.isEmpty()
            && (report.result == BatchDownload::RowResult::Downloaded
                || report.result == BatchDownload::RowResult::Present))
            emit rowDownloaded(report.entry.key(), report.path);
    });
    batch->setHistory(m_session.history());
    batch->setIndexWriter(m_session.indexWriter());
    return batch;
}

void BatchControls::toggle()
{
    if (m_batch) {
        // The caption turns back at once; the batch ends with its row.
        m_ui.Command2->setText(DownloadButtonCaption(false));
        m_batch->stop();
        return;
    }
    // Nothing to download asks for no folder.
    if (!AnyChecked(m_session.rows())) {
        resetBar();
        m_ui.StatusBar1->setPanelText(2, NothingCheckedText());
        return;
    }
    const QString folder = GetSaveFolder();
    if (folder.isEmpty())
        return;
    m_batch = newBatch();
    switch (m_batch->start(folder)) {
    case BatchDownload::StartResult::Started:
        m_settings.setLastFolder(folder);
        setRunning(true);
        // Nothing of the last batch stays: the figure starts at 0, and panel
        // 3 tells the connection the batch makes first.
        rowStarted();
        m_ui.StatusBar1->setPanelText(3, DownloadStateText(FileTransfer::State::Started));
        break;
    case BatchDownload::StartResult::UnwritableFolder:
        m_batch.reset();
        m_shell.showMessage(&m_window, NoticeTitle(), UnwritableFolderText(folder), Shell::Icon::Warning);
        break;
    case BatchDownload::StartResult::NothingChecked:
    case BatchDownload::StartResult::Busy: m_batch.reset(); break;
    }
}

void BatchControls::drop()
{
    m_batch.reset();
}

QString BatchControls::GetSaveFolder()
{
    return m_shell.pickFolder(&m_window, SaveFolderTitle(), m_settings.lastFolder());
}

void BatchControls::setRunning(bool running)
{
    m_ui.Command2->setText(DownloadButtonCaption(running));
    // Off from the start, so the list cannot be refilled under the batch.
    for (QWidget *control : {static_cast<QWidget *>(m_ui.Check1), static_cast<QWidget *>(m_ui.Check2),
                             static_cast<QWidget *>(m_ui.Check3), static_cast<QWidget *>(m_ui.Text8),
                             static_cast<QWidget *>(m_ui.Command1), static_cast<QWidget *>(m_ui.TreeView1)}) {
        control->setEnabled(!running);
    }
    m_ui.IndexSearch->setEnabled(!running);
    // The batch goes down the rows in the order shown: it stays while the
    // batch runs.
    m_ui.ListView1->horizontalHeader()->setSectionsClickable(!running);
}

void BatchControls::rowStarted()
{
    m_meter.restart();
    m_ui.ProgressBar1->setValue(0);
    m_ui.StatusBar1->setPanelText(1, DownloadProgressText(0));
    m_ui.StatusBar1->setPanelNote(3, QString());
    showFigure(m_meter.percentText());
}

void BatchControls::rowDone(const BatchDownload::RowReport &report)
{
    ResultModel &rows = m_session.rows();
    if (report.result != BatchDownload::RowResult::Failed) {
        // An archive that could not be verified says so in its tool tip.
        const QString note = CheckNoteText(report.check, report.checkReason);
        for (const int row : rows.rowsOf(report.entry.key()))
            rows.setNote(row, note);
        return;
    }
    // Why, in the tool tip of the rows holding its entry, and on standard
    // error.
    const QString note = report.check != ArchiveCheckOutcome::None
        ? CheckNoteText(report.check, report.checkReason)
        : RowFailedText(report.failure, report.status, report.error);
    for (const int row : rows.rowsOf(report.entry.key()))
        rows.setFailureNote(row, note);
    std::fprintf(stderr, "tarnwick: %s\n", qPrintable(report.error));
}

void BatchControls::progress(qint64 received, qint64 length)
{
    m_display->showProgress(received, length);
    m_meter.update(received, length);
    showFigure(m_meter.barText());
    m_ui.StatusBar1->setPanelNote(3, m_meter.bytesText());
}

void BatchControls::showFigure(const QString &barText)
{
    // The figures never put a letter after "%", so the bar's own "%p" and
    // the like cannot come up.
    if (m_ui.ProgressBar1->format() != barText)
        m_ui.ProgressBar1->setFormat(barText);
    m_ui.ProgressBar1->setTextVisible(true);
}

void BatchControls::resetBar()
{
    m_ui.ProgressBar1->setValue(0);
    m_ui.ProgressBar1->setTextVisible(false);
}

void BatchControls::ended(const BatchResult &result)
{
    // The batch has ended and goes; the next is a job of its own.
    m_batch.reset();
    resetBar();
    if (result.stopped)
        m_ui.StatusBar1->setPanelText(3, DownloadStateText(FileTransfer::State::Stopped));
    setRunning(false);
    // A batch that got nothing into the folder warns, and opens no empty folder.
    const bool nothingThrough = result.through() == 0;
    // The box waits for the user; a user busy in another window hears of
    // the end from the desktop too.
    if (!m_window.isActiveWindow())
        m_shell.notify(BatchEndTitle(), BatchEndText(result));
    m_shell.showMessage(&m_window, BatchEndTitle(), BatchEndText(result),
                        nothingThrough && !result.stopped ? Shell::Icon::Warning : Shell::Icon::Information);
    if (!nothingThrough && !m_shell.openFolder(result.folder))
        m_ui.StatusBar1->setPanelText(2, NoFolderWindowText(result.folder));
    emit finished();
}
