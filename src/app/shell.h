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
    // is refused and false returned.
    bool openWebAddress(const QString &address);

    // Opens a local folder in the file manager.
    void openFolder(const QString &path);

    // The chosen folder's full path, or the empty text when cancelled.
    virtual QString pickFolder(QWidget *owner, const QString &title) = 0;

    // A modal box with one OK button. With a positive `timeoutMs` it closes
    // itself after that many milliseconds.
    virtual void showMessage(QWidget *owner, const QString &title, const QString &text, Icon icon,
                             int timeoutMs = 0) = 0;

    // Ends the program through Qt's normal shutdown: every event loop
    // returns, so whatever is running ends at its next wait and cleans up.
    virtual void endProcess(int exitCode) = 0;

    static bool isWebAddress(const QString &address);

protected:
    virtual void openUrl(const QUrl &url) = 0;
};

// The real desktop: QDesktopServices, Qt's folder dialog and message boxes.
class DesktopShell : public Shell
{
public:
    // Where the folder dialog opens: the user's desktop folder, or the home
    // folder when there is none.
    static QString pickerStartFolder();

    QString pickFolder(QWidget *owner, const QString &title) override;
    void showMessage(QWidget *owner, const QString &title, const QString &text, Icon icon,
                     int timeoutMs = 0) override;
    void endProcess(int exitCode) override;

protected:
    void openUrl(const QUrl &url) override;
};
