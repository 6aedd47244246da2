/*
 * Carries the desktop and process services the window asks for. The base class turns web
 * addresses, files and folders into URLs and hands each to the one virtual openUrl. DesktopShell
 * answers that and the other virtual calls with QDesktopServices, Qt dialogs and message boxes,
 * the application clipboard and the system tray. Its only state is the tray icon: notify creates
 * it on first use and keeps it for later notifications.
 */
#include "app/shell.h"

#include "app/texts.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>

bool Shell::isWebAddress(const QString &address)
{
    // In strict mode a malformed address leaves the URL invalid rather than repaired, so it is
    // refused below.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A host is required, so "http:foo" (scheme http, path foo, no host) is refused.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool Shell::openWebAddress(const QString &address)
{
    // The address is parsed again with the same mode, so the URL opened is the one just checked.
    return isWebAddress(address) && openUrl(QUrl(address, QUrl::StrictMode));
}

bool Shell::openFolder(const QString &path)
{
    // The path becomes a file: URL, and the desktop picks the program that opens it.
    return openUrl(QUrl::fromLocalFile(path));
}

bool Shell::openFile(const QString &path)
{
    return openUrl(QUrl::fromLocalFile(path));
}

DesktopShell::DesktopShell() = default;

DesktopShell::~DesktopShell() = default;

QString DesktopShell::pickerStartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop location may be empty or name no existing folder; either way the home folder is
    // used.
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString DesktopShell::pickFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    // An empty start folder, or one that is no longer a folder, falls back to the desktop or home
    // folder.
    const QString start = !startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder : pickerStartFolder();
    // Qt's own dialog, not the desktop's: it speaks the program's language
    // whatever the desktop's is.
    const QString dir = QFileDialog::getExistingDirectory(owner, title, start,
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // An empty result is a cancel; a chosen path comes back with the platform's separators.
    return dir.isEmpty() ? QString() : QDir::toNativeSeparators(dir);
}

void DesktopShell::showMessage(QWidget *owner, const QString &title, const QString &text, Icon icon,
                               int timeoutMs, const QString &detail)
{
    // The program's texts break lines with CR LF; the box wants plain LF.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Every icon other than Warning shows as Information.
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::Information, title, shown,
                    QMessageBox::Ok, owner);
    box.setToolTip(detail);
    // The timer is tied to the box, so it is dropped if the box is gone before it fires; the box
    // closes as if OK were pressed.
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
    box.exec();
}

bool DesktopShell::ask(QWidget *owner, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.button(QMessageBox::Yes)->setText(YesCaption());
    box.button(QMessageBox::No)->setText(NoCaption());
    // No is the default, so Enter pressed by mistake answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void DesktopShell::endProcess(int exitCode)
{
    // This only asks the event loops to return; the call itself comes back at once.
    QCoreApplication::exit(exitCode);
}

void DesktopShell::copyText(const QString &text)
{
    QApplication::clipboard()->setText(text);
}

void DesktopShell::notify(const QString &title, const QString &text)
{
    // Qt passes the message to the desktop's notification service where the
    // tray has one; the icon itself shows only as long as the message does.
    constexpr int ShownMs = 10000;
    // Without a tray or tray messages the notification is dropped silently.
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages())
        return;
    if (!m_tray) {
        QIcon icon = QApplication::windowIcon();
        // The tray needs an image to show; without a window icon the style's information icon is
        // used.
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
        m_tray = std::make_unique<QSystemTrayIcon>(icon);
        // Clicking the message hides the icon at once instead of waiting for the timer.
        QObject::connect(m_tray.get(), &QSystemTrayIcon::messageClicked, m_tray.get(), &QSystemTrayIcon::hide);
    }
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m_tray->show();
    m_tray->showMessage(title, shown, QSystemTrayIcon::Information, ShownMs);
    QTimer::singleShot(ShownMs, m_tray.get(), &QSystemTrayIcon::hide);
}

bool DesktopShell::openUrl(const QUrl &url)
{
    // False when no handler on the desktop opened the URL.
    return QDesktopServices::openUrl(url);
}
