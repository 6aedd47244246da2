#pragma once

#include "jobs/archiveresult.h"
#include "jobs/toolprocess.h"

#include <QObject>
#include <QString>

#include <memory>

class ToolAnswer;

// Checks or lists one archive in the archive tool's sandboxed child
// process (see ArchiveToolPath()): never in this process, which links no
// archive library. Check reads every entry's data through, so that every
// checksum the format has is verified; list reads the headers. An
// asynchronous job: start() begins it, progress() follows the bytes read,
// and exactly one finished() ends it, unless cancel() came first. The
// tool's output is read as it comes and parsed a line at a time; nothing
// waits. A tool that crashes, exceeds a limit of `limits` or does not
// finish in time ends the job with Kind::Failed and the reason.
//
// Its signals come from the event loop, never from inside start() or
// cancel(), and their slots may delete the job, cancel it or start it
// again. Several may run at once. Owners hold it through a LaterPtr.
class ArchiveCheck : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Check, List };

    ArchiveCheck(const QString &archivePath, Mode mode = Mode::Check, const ArchiveLimits &limits = ArchiveLimits(),
                 QObject *parent = nullptr);
    ~ArchiveCheck() override;

    void start();
    // Ends the job at once, without finished(); the tool is killed.
    void cancel();
    bool isRunning() const { return m_running; }

signals:
    // Bytes of the archive read so far, of its size: the first at once, then
    // at most about 30 a second.
    void progress(qint64 done, qint64 total);
    void finished(const ArchiveCheckResult &result);

private:
    void takeLine(const QByteArray &line);
    void toolEnded(const ToolProcess::Ending &ending);
    void deliverSoon();
    void deliver();

    QString m_path;
    Mode m_mode;
    ArchiveLimits m_limits;
    ToolProcess m_tool;
    std::unique_ptr<ToolAnswer> m_answer;
    std::unique_ptr<ArchiveCheckResult> m_result;
    bool m_running = false;
    bool m_deliverySent = false;
    bool m_progressPending = false;
};
