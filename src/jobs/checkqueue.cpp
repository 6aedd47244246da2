/*
 * Runs archive checks through a bounded queue and turns their results into what a batch and the
 * index record. Items wait in a deque in the order they were added. startWaiting gives a check to
 * the oldest waiting items until maxRunning hold one. When a check finishes, its item is erased,
 * the next waiting item is started, and only then is finished() emitted. The free functions map a
 * result kind to an outcome, build the contents record without folders, and pick a failure text.
 */
#include "jobs/checkqueue.h"

#include "jobs/archivecheck.h"

#include <algorithm>

ArchiveCheckOutcome CheckOutcomeOf(ArchiveCheckResult::Kind kind)
{
    using Kind = ArchiveCheckResult::Kind;
    // Unchecked, Failed and any value outside the cases fall through to the Unchecked return
    // below.
    switch (kind) {
    case Kind::Checked:
    case Kind::Listed: return ArchiveCheckOutcome::Checked;
    case Kind::Damaged: return ArchiveCheckOutcome::Damaged;
    case Kind::NotArchive: return ArchiveCheckOutcome::NotArchive;
    case Kind::Unchecked:
    case Kind::Failed: break;
    }
    return ArchiveCheckOutcome::Unchecked;
}

ArchiveContents ContentsOfCheck(const QString &site, const QString &fileId, const QString &path,
                                ArchiveCheckOutcome outcome, const QVector<ArchiveEntry> &entries)
{
    // A Damaged or NotArchive outcome still keeps its file list, but is not marked checked.
    ArchiveContents contents{site, fileId, path, outcome == ArchiveCheckOutcome::Checked, {}, {}};
    for (const ArchiveEntry &entry : entries) {
        if (entry.type != ArchiveEntry::Type::Directory)
            contents.files.append({entry.name, entry.size});
    }
    return contents;
}

QString CheckFailureText(ArchiveCheckOutcome outcome, const QString &reason)
{
    // Any outcome but Damaged gets the not-an-archive text.
    if (!reason.isEmpty())
        return reason;
    return outcome == ArchiveCheckOutcome::Damaged ? QStringLiteral("the archive is damaged")
                                                   : QStringLiteral("the file is not an archive");
}

CheckQueue::CheckQueue(int maxRunning, QObject *parent)
    : QObject(parent)
    , m_maxRunning(maxRunning)
{
}

// At once: the tools go with their owner.
CheckQueue::~CheckQueue()
{
    for (Item &item : m_items)
        dropNow(item.check);
}

void CheckQueue::add(quint64 id, const QString &path)
{
    m_items.push_back({id, path, nullptr});
    // The new check starts at once when fewer than maxRunning run.
    startWaiting();
}

void CheckQueue::clear()
{
    m_items.clear();
}

void CheckQueue::startWaiting()
{
    // Running checks are counted afresh on each call, so no counter has to survive erase or clear.
    // With a maximum of 2 and one running, only the first waiting item starts.
    int running = int(std::count_if(m_items.begin(), m_items.end(), [](const Item &item) { return bool(item.check); }));
    for (Item &item : m_items) {
        if (running >= m_maxRunning)
            break;
        if (item.check)
            continue;
        item.check = makeLater<ArchiveCheck>(item.path, ArchiveCheck::Mode::Check);
        connect(item.check.get(), &ArchiveCheck::finished, this,
                [this, id = item.id](const ArchiveCheckResult &result) { ended(id, result); });
        item.check->start();
        ++running;
    }
}

void CheckQueue::ended(quint64 id, const ArchiveCheckResult &result)
{
    const auto it = std::find_if(m_items.begin(), m_items.end(), [id](const Item &item) { return item.id == id; });
    // A check whose item was cleared is not reported.
    if (it == m_items.end())
        return;
    // The item is erased before startWaiting, which frees its place for the next waiting item. The
    // signal comes last, so a slot may add, clear or drop the queue.
    m_items.erase(it);
    startWaiting();
    emit finished(id, result);
}
