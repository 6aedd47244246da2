#pragma once

#include "jobs/archiveresult.h"
#include "store/archivecontents.h"
#include "util/laterptr.h"

#include <QObject>
#include <QString>

#include <deque>

class ArchiveCheck;

// What a batch makes of a check's ending: a listing counts as checked, a
// check that failed as unchecked.
ArchiveCheckOutcome CheckOutcomeOf(ArchiveCheckResult::Kind kind);

// The index's record of the archive at `path` of the entry (`site`, `fileId`):
// its entries but the folders, checked when `outcome` says so.
ArchiveContents ContentsOfCheck(const QString &site, const QString &fileId, const QString &path,
                                ArchiveCheckOutcome outcome, const QVector<ArchiveEntry> &entries);

// Why a damaged file, or one that is no archive, failed its row: the tool's
// reason, or a plain one when it gave none.
QString CheckFailureText(ArchiveCheckOutcome outcome, const QString &reason);

// Checks archives (ArchiveCheck, Mode::Check), at most `maxRunning` at
// once; the rest wait in the order they were added. Each added archive
// comes back once through finished(), from the event loop, unless clear()
// came first; a slot may add, clear or drop the queue.
class CheckQueue : public QObject
{
    Q_OBJECT

public:
    // Checks read whole archives: two at once keep a disk busy without
    // starving the transfers beside them.
    explicit CheckQueue(int maxRunning = 2, QObject *parent = nullptr);
    // Kills the running checks.
    ~CheckQueue() override;

    // Queues the check of the archive at `path`, known by `id`.
    void add(quint64 id, const QString &path);
    // Kills the running checks and forgets the waiting ones, without a
    // signal.
    void clear();
    bool isEmpty() const { return m_items.empty(); }

signals:
    void finished(quint64 id, const ArchiveCheckResult &result);

private:
    struct Item
    {
        quint64 id = 0;
        QString path;
        LaterPtr<ArchiveCheck> check; // none while it waits
    };

    void startWaiting();
    void ended(quint64 id, const ArchiveCheckResult &result);

    int m_maxRunning;
    std::deque<Item> m_items;
};
