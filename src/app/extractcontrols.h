#pragma once

#include "jobs/archiveextract.h"
#include "util/laterptr.h"

#include <QObject>
#include <QString>

class ResultModel;
class Shell;
struct Form1Ui;

// The result list's pop-up items for a row whose file the history or a
// batch knows (ResultModel::DownloadedRole): "解压到文件夹" extracts the
// archive into a new folder beside it (see ArchiveExtract), panel 2 telling
// the archive, then the folder or why not, panel 1 the share read, and
// opens the folder when done; "打开所在文件夹" opens the archive's folder.
// One extraction runs at a time, the window staying live; drop() (the
// window closing) ends it, leaving nothing half-extracted.
class ExtractControls : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the controls.
    ExtractControls(ResultModel &rows, Form1Ui &ui, Shell &shell, QObject *parent = nullptr);
    ~ExtractControls() override;

    // Enables the items for the selected row, before the pop-up opens.
    void updateActions();
    void extract();
    void openFile();
    void openFolder();
    bool isRunning() const { return bool(m_job); }
    void drop();

signals:
    // An extraction has ended, after the panels and the opened folder.
    void finished(const ArchiveExtractResult &result);

private:
    // The selected row's file; empty when it has none on the disk.
    QString selectedFile() const;
    void ended(const ArchiveExtractResult &result);

    ResultModel &m_rows;
    Form1Ui &m_ui;
    Shell &m_shell;
    LaterPtr<ArchiveExtract> m_job;
};
