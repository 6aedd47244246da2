#include "web/filenames.h"

#include <QFile>

QString fitFileName(QString stem, const QString &ending)
{
    // Every UTF-16 unit takes at least one byte, so no more of a long stem
    // can fit than MaxFileNameBytes units: cut it there first, and the
    // byte-wise cut below stays short however long the name was.
    if (stem.size() > MaxFileNameBytes) {
        stem.truncate(MaxFileNameBytes);
        if (stem.back().isHighSurrogate())
            stem.chop(1);
    }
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
