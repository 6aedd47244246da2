#pragma once

#include <QSet>
#include <QString>

#include <functional>

// The file name of an entry's archive: the name less every ".", "~", "!",
// "@", "$", "%", "^", "&", "*", "(", ")", "_", "-", "=", "+", "|", the
// backslash, "/", "?", ",", the double quote, "[", "]", "{" and "}", and of
// every control character (U+0000 to U+001F, U+007F), then ".rar".
// Everything else stays, spaces included; nothing is shortened.
QString MakeArchiveName(const QString &name);

// Where the archives of one batch go. Paths are joined with QDir's rules,
// "/" on this platform.
class ArchiveTargets
{
public:
    struct Target
    {
        QString path;
        bool present = false; // an ordinary file stands there: counts as downloaded
    };

    explicit ArchiveTargets(const QString &folder);

    // True when a file can be made in the folder: it exists and takes a
    // new file (tried, not judged from permission bits).
    static bool isWritableFolder(const QString &folder);

    // The path for an entry's archive: the folder and MakeArchiveName of the
    // name, shortened to fit the file system (keeping the ending). A path
    // this batch has claimed, one taken by something that is not an ordinary
    // file (a link included), or an ordinary file for which `takenByOther`
    // answers true, moves the archive on to "NAME(2).rar", "NAME(3).rar"...
    Target choose(const QString &name,
                  const std::function<bool(const QString &path)> &takenByOther = nullptr) const;

    // The same for the names of entries whose archives could be given the
    // same file, here or as "NAME(n).rar" (their cleaned names agree as far
    // as the longest numbered name keeps them).
    static QString nameKey(const QString &name);

    // Marks a path as the batch's own (written, or found present), so that a
    // later entry whose name cleans to the same text gets a name of its own.
    void claim(const QString &path) { m_claimed.insert(path); }

private:
    QString m_folder;
    QSet<QString> m_claimed;
};
