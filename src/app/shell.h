#pragma once

#include <QString>

#include <memory>

class QSystemTrayIcon;
class QUrl;
class QWidget;

// Everything the window asks of the desktop and the process: opening
// addresses, files and folders, the folder picker, modal boxes, the
// clipboard, notifications and ending the process. Tests replace it with a
// recorder.
class Shell
{
public:
    enum class Icon { Information, Warning };

    virtual ~Shell() = default;

    // Opens a web address in the default browser. Addresses come from web
    // pages and settings, so only http and https are opened; anything else
    // is refused. False when refused or when no browser took it.
    bool openWebAddress(const QString &address);

    // Opens a local folder in the file manager; false when nothing on the
    // desktop took it.
    bool openFolder(const QString &path);
    // Opens a local file with the desktop's program for its kind; false
    // when nothing took it.
    bool openFile(const QString &path);

    // Puts the text on the clipboard.
    virtual void copyText(const QString &text) = 0;

    // A desktop notification that needs no answer, for a user busy in
    // another window; nothing where the desktop has no way to show one.
    // Lines may break with CR LF.
    virtual void notify(const QString &title, const QString &text) = 0;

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

// The real desktop: QDesktopServices, Qt's folder dialog and message boxes,
// the application clipboard, and the system tray's messages.
class DesktopShell : public Shell
{
public:
    DesktopShell();
    ~DesktopShell() override;

    // Where the folder dialog opens when it has no folder of its own: the
    // user's desktop folder, or the home folder when there is none.
    static QString pickerStartFolder();

    QString pickFolder(QWidget *owner, const QString &title, const QString &startFolder) override;
    void showMessage(QWidget *owner, const QString &title, const QString &text, Icon icon, int timeoutMs = 0,
                     const QString &detail = QString()) override;
    bool ask(QWidget *owner, const QString &title, const QString &text) override;
    void endProcess(int exitCode) override;
    void copyText(const QString &text) override;
    void notify(const QString &title, const QString &text) override;

protected:
    bool openUrl(const QUrl &url) override;

private:
    // Shown only while a notification is up.
    std::unique_ptr<QSystemTrayIcon> m_tray;
};
