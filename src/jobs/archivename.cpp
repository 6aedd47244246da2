#include "jobs/archivename.h"

#include "web/filenames.h"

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

} // namespace

QString MakeArchiveName(const QString &name)
{
    QString out;
    out.reserve(name.size() + 4);
    for (const QChar c : name) {
        // Control characters go too: a NUL would cut the path short where
        // the file is opened, and the others garble what shows the name.
        if (!removedCharacters().contains(c) && c.unicode() >= 0x20 && c.unicode() != 0x7f)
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
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".tarnwick-XXXXXX")));
    return probe.open();
}

QString ArchiveTargets::nameKey(const QString &name)
{
    QString stem = MakeArchiveName(name);
    stem.chop(4); // ".rar"
    // Names are cut to fit from the end, so two stems that share a numbered
    // name share the shorter stem this longer ending leaves.
    return fitFileName(stem, QStringLiteral("(999999).rar"));
}

ArchiveTargets::Target ArchiveTargets::choose(const QString &name,
                                              const std::function<bool(const QString &path)> &takenByOther) const
{
    QString stem = MakeArchiveName(name);
    stem.chop(4); // ".rar"
    const QDir folder(m_folder);
    for (int n = 1;; ++n) {
        const QString ending = n == 1 ? QStringLiteral(".rar") : QStringLiteral("(%1).rar").arg(n);
        const QString path = folder.filePath(fitFileName(stem, ending));
        if (m_claimed.contains(path))
            continue;
        const QFileInfo info(path);
        // A link, even to a file, is not an archive of ours: it is passed by.
        if (info.isSymLink())
            continue;
        if (!info.exists())
            return {path, false};
        if (info.isFile() && !(takenByOther && takenByOther(path)))
            return {path, true};
    }
}
