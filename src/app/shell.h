#pragma once

#include <QString>

class QUrl;
class QWidget;

// Everything the window asks of the desktop and the process: opening
// addresses and folders, the folder picker, modal boxes and ending the
// process. Tests replace it with a recorder.
class Shell
{
public:
    enum class Icon { Information, Warning };

    virtual ~Shell() = default;

    // Opens a web address in the default browser. Addresses come from web
    // pages and settings, so only http and https are opened; anything else
    // is refused. False when refused or when no browser took it.
    bool openWebAddress(const QString &address);

    // Opens a local folder in the file manager.
    void openFolder(const QString &path);

    // The chosen folder's full path, or the empty text when cancelled. The
    // dialog opens at `startFolder`.
    virtual QString pickFolder(QWidget *owner, const QString &title, const QString &startFolder) = 0;

    // A modal box with one OK button. With a positive `timeoutMs` it closes
    // itself after that many milliseconds. `detail`, when given, is the
    // technical detail behind the text, shown as the box's tool tip.
    virtual void showMessage(QWidget *owner, const QString &title, const QString &text, Icon icon, int timeoutMs = 0,
                             const QString &detail = QString()) = 0;

    // A modal question with the buttons 是 and 否; true for 是.
    virtual bool ask(QWidget *owner, const QString &title, const QString &text) = 0;

    // Ends the program through Qt's normal shutdown: every event loop
    // returns, so whatever is running ends at its next wait and cleans up.
    virtual void endProcess(int exitCode) = 0;

    static bool isWebAddress(const QString &address);

protected:
    // False when nothing on the desktop could open it.
    virtual bool openUrl(const QUrl &url) = 0;
};

// The real desktop: QDesktopServices, Qt's folder dialog and message boxes.
class DesktopShell : public Shell
{
public:
    // Where the folder dialog opens when it has no folder of its own: the
    // user's desktop folder, or the home folder when there is none.
    static QString pickerStartFolder();

    QString pickFolder(QWidget *owner, const QString &title, const QString &startFolder) override;
    void showMessage(QWidget *owner, const QString &title, const QString &text, Icon icon, int timeoutMs = 0,
                     const QString &detail = QString()) override;
    bool ask(QWidget *owner, const QString &title, const QString &text) override;
    void endProcess(int exitCode) override;

protected:
    bool openUrl(const QUrl &url) override;
};
