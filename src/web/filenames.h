#pragma once

#include <QString>

// File names that fit the file system: its longest name, in bytes of the
// local 8-bit encoding.
constexpr int MaxFileNameBytes = 255;

// `stem` + `ending`, the stem cut from its end as far as needed for the
// whole to fit. A surrogate pair is never split.
QString fitFileName(QString stem, const QString &ending);

// The n-th name of a file in a folder where the plain one is taken:
// "NAME.rar" gives "NAME(2).rar", "NAME(3).rar"... fitted as above.
QString numberedFileName(const QString &fileName, int n);
