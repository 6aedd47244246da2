#pragma once

#include "jobs/batchdownload.h"

class QMainWindow;
class Shell;
struct Form1Ui;

// The window's side of a batch: the download button's caption, the controls
// a batch turns off, status panel 2, the progress bar, and the folder picker
// and boxes through the shell.
class WindowBatchView : public BatchView
{
public:
    // Every reference must outlive the view.
    WindowBatchView(QMainWindow &window, Form1Ui &ui, Shell &shell);

    void setDownloadCaption(const QString &caption) override;
    void setControlsEnabled(bool enabled) override;
    void setBatchText(const QString &text) override;
    void setProgressValue(int value) override;
    QString GetSaveFolder(const QString &title) override;
    void showEndMessage(const QString &title, const QString &text) override;
    void showWarning(const QString &title, const QString &text) override;
    void historyFailed(const QString &path, const QString &error) override;
    void openFolder(const QString &path) override;

private:
    QMainWindow &m_window;
    Form1Ui &m_ui;
    Shell &m_shell;
};
