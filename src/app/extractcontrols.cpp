/*
 * Runs at most one archive extraction, for the result list's selected row, and opens the
 * downloaded file or its folder. Each action calls selectedFile afresh and does nothing when it is
 * empty. m_job holds the running extraction from extract until ended or drop resets it, and
 * updateActions keeps Jieya off while it exists. Panel 1 shows the percentage and panel 2 the
 * outcome.
 */
#include "app/extractcontrols.h"

#include "app/form1ui.h"
#include "app/shell.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"

#include <QAction>
#include <QFileInfo>

ExtractControls::ExtractControls(ResultModel &rows, Form1Ui &ui, Shell &shell, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_ui(ui)
    , m_shell(shell)
{
}

ExtractControls::~ExtractControls() = default;

QString ExtractControls::selectedFile() const
{
    const int row = m_rows.selectedRow();
    // Empty when no row is selected, when the row has no downloaded path, or when that path is no
    // longer a regular file.
    const QString path = row >= 0 ? m_rows.index(row, 0).data(ResultModel::DownloadedRole).toString() : QString();
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void ExtractControls::updateActions()
{
    const bool hasFile = !selectedFile().isEmpty();
    m_ui.Jieya->setEnabled(hasFile && !m_job);
    m_ui.Openfile->setEnabled(hasFile);
    m_ui.Openfolder->setEnabled(hasFile);
}

void ExtractControls::extract()
{
    const QString archive = selectedFile();
    if (archive.isEmpty() || m_job)
        return;
    m_job = makeLater<ArchiveExtract>(archive);
    connect(m_job.get(), &ArchiveExtract::progress, this, [this](qint64 done, qint64 total) {
        m_ui.StatusBar1->setPanelText(1, PercentFigure(DownloadPercent(done, total)));
    });
    connect(m_job.get(), &ArchiveExtract::finished, this, &ExtractControls::ended);
    // Set before start, so the job's progress signals overwrite this 0.
    m_ui.StatusBar1->setPanelText(1, PercentFigure(0));
    m_ui.StatusBar1->setPanelText(2, ExtractRunningText(QFileInfo(archive).fileName()));
    m_job->start();
}

void ExtractControls::ended(const ArchiveExtractResult &result)
{
    // Reset before the finished signal, so its handlers see no job and may start another
    // extraction.
    m_job.reset();
    if (result.kind == ArchiveExtractResult::Kind::Extracted) {
        // Shows the figure for done equal to total, even if the last progress signal fell short of
        // it.
        m_ui.StatusBar1->setPanelText(1, PercentFigure(DownloadPercent(1, 1)));
        m_ui.StatusBar1->setPanelText(2, ExtractDoneText(result.folder));
        // If no folder window opens, the notice replaces the done text in panel 2.
        if (!m_shell.openFolder(result.folder))
            m_ui.StatusBar1->setPanelText(2, NoFolderWindowText(result.folder));
    } else {
        m_ui.StatusBar1->setPanelText(2, ExtractFailedText(result.reason));
    }
    emit finished(result);
}

void ExtractControls::openFile()
{
    const QString archive = selectedFile();
    if (!archive.isEmpty() && !m_shell.openFile(archive))
        m_ui.StatusBar1->setPanelText(2, NoFileOpenerText(archive));
}

void ExtractControls::openFolder()
{
    const QString archive = selectedFile();
    if (archive.isEmpty())
        return;
    // The folder that holds the archive, not the one it was extracted into.
    const QString folder = QFileInfo(archive).absolutePath();
    if (!m_shell.openFolder(folder))
        m_ui.StatusBar1->setPanelText(2, NoFolderWindowText(folder));
}

void ExtractControls::drop()
{
    // Leaves no job, so a later extract may start again.
    m_job.reset();
}
