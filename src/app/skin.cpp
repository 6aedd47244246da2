#include "app/skin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QWidget>

void LoadSkin(const QString &folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("brindlet.she")));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString sheet = utf8.decode(file.readAll());
    if (!utf8.hasError() && !sheet.trimmed().isEmpty())
        qApp->setStyleSheet(sheet);
}

void SetGlass(QWidget *window, bool on)
{
    window->setWindowOpacity(on ? 0.92 : 1.0);
}
