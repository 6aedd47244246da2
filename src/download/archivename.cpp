/*
 * Names archive files. MakeArchiveName drops the listed punctuation from an entry name and adds
 * ".rar". ArchiveTargets::choose then numbers that stem "(2)", "(3)" and so on past paths claimed
 * in this batch, folders, and files another entry wrote. It also shortens the stem so that each
 * name fits the byte limit.
 */
#include "download/archivename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

namespace {

const QString &removedCharacters()
{
    static const QString chars = QStringLiteral(".~!@$%^&*()_-=+|\\/?,\"[]{}");
    return chars;
}

// The stem, cut from its end as far as needed for stem + ending to fit the
// file system's name limit. A surrogate pair is never split.
QString fitted(QString stem, const QString &ending)
{
    // Measured in the file system's encoding, since the limit is in bytes; a name that can never
    // fit empties the stem and leaves the ending alone.
    while (!stem.isEmpty() && QFile::encodeName(stem + ending).size() > ArchiveTargets::MaxNameBytes) {
        stem.chop(1);
        // A chop that leaves a high surrogate last took its low half, so the high half goes too.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + ending;
}

} // namespace

QString MakeArchiveName(const QString &name)
{
    QString out;
    out.reserve(name.size() + 4);
    for (const QChar c : name) {
        if (!removedCharacters().contains(c))
            out += c;
    }
    return out + QStringLiteral(".rar");
}

ArchiveTargets::ArchiveTargets(const QString &folder)
    : m_folder(folder)
{
}

bool ArchiveTargets::isWritableFolder(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    // Opening a temporary file there proves the folder can be written; the probe is removed when
    // it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tarnwick-XXXXXX")));
    return probe.open();
}

ArchiveTargets::Target ArchiveTargets::choose(const QString &name,
                                              const std::function<bool(const QString &path)> &takenByOther) const
{
    QString stem = MakeArchiveName(name);
    stem.chop(4); // ".rar"
    const QDir folder(m_folder);
    for (int n = 1;; ++n) {
        const QString ending = n == 1 ? QStringLiteral(".rar") : QStringLiteral("(%1).rar").arg(n);
        const QString path = folder.filePath(fitted(stem, ending));
        if (m_claimed.contains(path))
            continue;
        const QFileInfo info(path);
        if (!info.exists())
            return {path, false};
        // An existing regular file counts as this entry's download, unless takenByOther says it is
        // another's; a folder of that name, or such a file, moves on to the next number.
        if (info.isFile() && !(takenByOther && takenByOther(path)))
            return {path, true};
    }
}
