#pragma once

#include "jobs/archiveresult.h"
#include "jobs/toolprocess.h"

#include <QObject>
#include <QString>

#include <memory>

class ToolAnswer;

// The folder an archive is extracted into: its file name less the
// extension (and less a ".tar" before that), or "archive" when nothing is
// left.
QString ExtractFolderName(const QString &archivePath);

// Extracts one archive into a new folder, in the archive tool's sandboxed
// child process, which can write nowhere but beneath that folder. The
// folder is named ExtractFolderName(), in `intoFolder` or, when that is
// empty, beside the archive; never over anything: when the name is taken,
// "NAME(2)", "NAME(3)"... The tool fills a hidden folder (".tarnwick-"
// and random letters) beside it, which gets the name only when everything
// is in it; on any other ending, a stop included, it is removed, so that
// nothing half-extracted is left (a crash of this program leaves the hidden
// folder). The tool's rules (entryrules.h in the tool) refuse a whole
// archive for one bad entry; `limits` caps the bytes, the ratio to the
// archive's size and the entries.
//
// An asynchronous job with the contract of ArchiveCheck: progress(), then
// one finished() (after the hidden folder is gone, when it failed), unless
// cancel() came first; signals from the event loop, slots free to delete,
// cancel or restart it.
class ArchiveExtract : public QObject
{
    Q_OBJECT

public:
    ArchiveExtract(const QString &archivePath, const QString &intoFolder = QString(),
                   const ArchiveLimits &limits = ArchiveLimits(), QObject *parent = nullptr);
    ~ArchiveExtract() override;

    void start();
    // Ends the job at once, without finished(): the tool is killed and the
    // hidden folder removed on a worker thread.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // Bytes of the archive read so far, of its size.
    void progress(qint64 done, qint64 total);
    void finished(const ArchiveExtractResult &result);

private:
    class Receiver;
    void takeLine(const QByteArray &line);
    void toolEnded(const ToolProcess::Ending &ending);
    void endWith(ArchiveExtractResult result);
    void removeHidden(bool thenDeliver);
    void deliverSoon();
    void deliver();

    QString m_archive;
    QString m_into;
    ArchiveLimits m_limits;
    ToolProcess m_tool;
    // The folder being filled; empty when there is none.
    QString m_hidden;
    std::shared_ptr<Receiver> m_receiver;
    std::unique_ptr<ToolAnswer> m_answer;
    std::unique_ptr<ArchiveExtractResult> m_result;
    bool m_running = false;
    bool m_removing = false;
    bool m_deliverySent = false;
    bool m_progressPending = false;
};
