#include "app/shell.h"

#include "app/texts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

bool Shell::isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool Shell::openWebAddress(const QString &address)
{
    return isWebAddress(address) && openUrl(QUrl(address, QUrl::StrictMode));
}

void Shell::openFolder(const QString &path)
{
    openUrl(QUrl::fromLocalFile(path));
}

QString DesktopShell::pickerStartFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    return !desktop.isEmpty() && QFileInfo(desktop).isDir() ? desktop : QDir::homePath();
}

QString DesktopShell::pickFolder(QWidget *owner, const QString &title, const QString &startFolder)
{
    const QString start = !startFolder.isEmpty() && QFileInfo(startFolder).isDir() ? startFolder : pickerStartFolder();
    // Qt's own dialog, not the desktop's: it speaks the program's language
    // whatever the desktop's is.
    const QString dir = QFileDialog::getExistingDirectory(owner, title, start,
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    return dir.isEmpty() ? QString() : QDir::toNativeSeparators(dir);
}

void DesktopShell::showMessage(QWidget *owner, const QString &title, const QString &text, Icon icon,
                               int timeoutMs, const QString &detail)
{
    // The program's texts break lines with CR LF; the box wants plain LF.
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::Information, title, shown,
                    QMessageBox::Ok, owner);
    box.setToolTip(detail);
    if (timeoutMs > 0)
        QTimer::singleShot(timeoutMs, &box, &QMessageBox::accept);
    box.exec();
}

bool DesktopShell::ask(QWidget *owner, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.button(QMessageBox::Yes)->setText(YesCaption());
    box.button(QMessageBox::No)->setText(NoCaption());
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void DesktopShell::endProcess(int exitCode)
{
    QCoreApplication::exit(exitCode);
}

bool DesktopShell::openUrl(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}
