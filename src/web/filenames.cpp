#include "web/filenames.h"

#include <QFile>

QString fitFileName(QString stem, const QString &ending)
{
    while (!stem.isEmpty() && QFile::encodeName(stem + ending).size() > MaxFileNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + ending;
}

QString numberedFileName(const QString &fileName, int n)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const bool hasEnding = dot > 0;
    const QString stem = hasEnding ? fileName.left(dot) : fileName;
    const QString ending = hasEnding ? fileName.mid(dot) : QString();
    return fitFileName(stem, QStringLiteral("(%1)").arg(n) + ending);
}
