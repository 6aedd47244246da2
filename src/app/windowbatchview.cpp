/*
 * Carries out a batch's view calls on the window's widgets. Texts go to the download button and
 * status panel 2, and the progress value goes to the progress bar. Folder picking, message boxes
 * and opening a folder go through the shell, with the window as parent. The view holds only
 * references and keeps no state of its own.
 */
#include "app/windowbatchview.h"

#include "app/form1ui.h"
#include "app/resultlistview.h"
#include "app/shell.h"
#include "app/statusbar.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

WindowBatchView::WindowBatchView(QMainWindow &window, Form1Ui &ui, Shell &shell)
    : m_window(window)
    , m_ui(ui)
    , m_shell(shell)
{
}

void WindowBatchView::setDownloadCaption(const QString &caption)
{
    m_ui.Command2->setText(caption);
}

void WindowBatchView::setControlsEnabled(bool enabled)
{
    for (QWidget *control : {static_cast<QWidget *>(m_ui.Check1), static_cast<QWidget *>(m_ui.Check2),
                             static_cast<QWidget *>(m_ui.Check3), static_cast<QWidget *>(m_ui.Text8),
                             static_cast<QWidget *>(m_ui.Command1), static_cast<QWidget *>(m_ui.TreeView1)}) {
        control->setEnabled(enabled);
    }
    // ListView1 is only turned on here; turning the other controls off leaves the list as it is.
    if (enabled)
        m_ui.ListView1->setEnabled(true);
}

void WindowBatchView::setBatchText(const QString &text)
{
    m_ui.StatusBar1->setPanelText(2, text);
}

void WindowBatchView::setProgressValue(int value)
{
    m_ui.ProgressBar1->setValue(value);
}

QString WindowBatchView::GetSaveFolder(const QString &title)
{
    return m_shell.pickFolder(&m_window, title);
}

void WindowBatchView::showEndMessage(const QString &title, const QString &text)
{
    m_shell.showMessage(&m_window, title, text, Shell::Icon::Information);
}

void WindowBatchView::showWarning(const QString &title, const QString &text)
{
    m_shell.showMessage(&m_window, title, text, Shell::Icon::Warning);
}

// The error detail is dropped; only the path reaches panel 2.
void WindowBatchView::historyFailed(const QString &path, const QString &)
{
    m_ui.StatusBar1->setPanelText(2, QStringLiteral("下载记录无法使用，下载照常进行：") + path);
}

void WindowBatchView::openFolder(const QString &path)
{
    m_shell.openFolder(path);
}
