#include "app/batchcontrols.h"

#include "app/form1ui.h"
#include "app/resultlistview.h"
#include "app/shell.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "jobs/batchdownload.h"
#include "jobs/downloadhistory.h"
#include "jobs/statusdisplay.h"
#include "session/session.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

const QString IdleCaption = QStringLiteral("一键下载");
const QString RunningCaption = QStringLiteral("停止下载");

} // namespace

BatchControls::BatchControls(Session &session, Form1Ui &ui, QWidget &window, Shell &shell, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_ui(ui)
    , m_window(window)
    , m_shell(shell)
    , m_display(std::make_unique<DownloadStatusDisplay>(*ui.StatusBar1,
                                                        [this](int value) { m_ui.ProgressBar1->setValue(value); }))
    , m_batch(
          makeLater<BatchDownload>(session.rows(), session.catalog(), session.web(), session.limits(), *ui.StatusBar1))
{
    connect(m_batch.get(), &BatchDownload::transferState, this,
            [this](FileTransfer::State state) { m_display->showState(state); });
    connect(m_batch.get(), &BatchDownload::transferProgress, this,
            [this](qint32 downloaded, qint32 size) { m_display->showProgress(downloaded, size); });
    // Each row starts from an empty bar.
    connect(m_batch.get(), &BatchDownload::rowStarted, this, [this] { m_ui.ProgressBar1->setValue(0); });
    const auto historyFailed = [this](const QString &path) {
        m_ui.StatusBar1->setPanelText(2, HistoryFailedText(path));
    };
    connect(m_batch.get(), &BatchDownload::historyFailed, this, historyFailed);
    connect(m_batch.get(), &BatchDownload::finished, this, &BatchControls::ended);
    connect(m_batch.get(), &BatchDownload::rowDone, this, [this](const BatchDownload::RowReport &report) {
        if (!report.path.isEmpty()
            && (report.result == BatchDownload::RowResult::Downloaded
                || report.result == BatchDownload::RowResult::Present))
            emit rowDownloaded(report.row, report.path);
    });
    if (DownloadHistory *history = session.history()) {
        if (!history->isOpen())
            historyFailed(history->path());
        m_batch->setHistory(history);
    }
}

BatchControls::~BatchControls() = default;

bool BatchControls::isRunning() const
{
    return m_batch && m_batch->isRunning();
}

void BatchControls::toggle()
{
    if (m_batch->isRunning()) {
        // The caption turns back at once; the batch ends with its row.
        m_ui.Command2->setText(IdleCaption);
        m_batch->stop();
        return;
    }
    const QString folder = GetSaveFolder();
    if (folder.isEmpty())
        return;
    switch (m_batch->start(folder)) {
    case BatchDownload::StartResult::Started: setRunning(true); break;
    case BatchDownload::StartResult::UnwritableFolder:
        m_shell.showMessage(&m_window, QStringLiteral("提示"), UnwritableFolderText(folder), Shell::Icon::Warning);
        break;
    case BatchDownload::StartResult::NothingChecked:
    case BatchDownload::StartResult::Busy: break;
    }
}

void BatchControls::drop()
{
    m_batch.reset();
}

QString BatchControls::GetSaveFolder()
{
    return m_shell.pickFolder(&m_window, SaveFolderTitle());
}

void BatchControls::setRunning(bool running)
{
    m_ui.Command2->setText(running ? RunningCaption : IdleCaption);
    // Off from the start, so the list cannot be refilled under the batch.
    for (QWidget *control : {static_cast<QWidget *>(m_ui.Check1), static_cast<QWidget *>(m_ui.Check2),
                             static_cast<QWidget *>(m_ui.Check3), static_cast<QWidget *>(m_ui.Text8),
                             static_cast<QWidget *>(m_ui.Command1), static_cast<QWidget *>(m_ui.TreeView1)}) {
        control->setEnabled(!running);
    }
    m_ui.IndexSearch->setEnabled(!running);
}

void BatchControls::ended(const BatchResult &result)
{
    m_ui.ProgressBar1->setValue(0);
    setRunning(false);
    m_shell.showMessage(&m_window, BatchEndTitle(), BatchEndText(result), Shell::Icon::Information);
    m_shell.openFolder(result.folder);
    emit finished();
}
