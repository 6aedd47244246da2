/*
 * Finds and applies an optional style-sheet skin and sets the window's translucency. SkinFolders
 * lists the user's config folder and then the program's folder; LoadSkin tries them in that order
 * and applies the first file that decodes as non-blank UTF-8 to the whole application.
 */
#include "app/skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QWidget>

QStringList SkinFolders()
{
    QStringList folders;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Where no config location exists, only the program's folder is searched.
    if (!config.isEmpty())
        folders << QDir(config).filePath(QStringLiteral("tarnwick"));
    folders << QCoreApplication::applicationDirPath();
    return folders;
}

void LoadSkin(const QStringList &folders)
{
    for (const QString &folder : folders) {
        QFile file(QDir(folder).filePath(QStringLiteral("brindlet.she")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString sheet = utf8.decode(file.readAll());
        // Invalid UTF-8 or a blank file moves on to the next folder instead of applying.
        if (!utf8.hasError() && !sheet.trimmed().isEmpty()) {
            qApp->setStyleSheet(sheet);
            return;
        }
    }
}

void SetGlass(QWidget *window, bool on)
{
    window->setWindowOpacity(on ? 0.92 : 1.0);
}
