#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <sys/types.h>

class QSocketNotifier;

// Where the archive tool is: the program named by TARNWICK_ARCHIVE_TOOL
// when that is set (tests put a stand-in there); else tarnwick-archive
// beside the running program, as in the build folder; else where an install
// puts it, relative to the program (bin/../libexec/tarnwick/), so that any
// prefix works.
QString ArchiveToolPath();

// One run of the archive tool as a child process: started with the archive
// open for reading as its descriptor 3, standard output a pipe to this
// process, nothing else of this process's (no environment, no other
// descriptor, default signal handling); its output read as it comes, line by
// line, never waiting; ended by its exit, the wall-clock limit (it is
// killed), the output cap (killed too), or stop(). Works in the event loop
// of the thread it is made in.
//
// The handlers are called from the event loop, never from start() or
// stop(); `onEnd` once, last, after which the process is idle. Neither may
// destroy the ToolProcess (they record, and their owner acts later).
class ToolProcess
{
public:
    struct Ending
    {
        enum class How { Exited, Signalled, TimedOut, TooMuchOutput };
        How how = How::Exited;
        // The exit status, or the signal that ended it.
        int code = 0;
    };
    using LineHandler = std::function<void(const QByteArray &line)>;
    using EndHandler = std::function<void(const Ending &ending)>;

    ToolProcess(LineHandler onLine, EndHandler onEnd);
    ToolProcess(const ToolProcess &) = delete;
    ToolProcess &operator=(const ToolProcess &) = delete;
    // Stops a run that is still going.
    ~ToolProcess();

    // Starts `tool` with `arguments` on the archive at `archivePath`. False,
    // with the reason, when it cannot; then nothing runs and no handler is
    // called.
    bool start(const QString &tool, const QString &archivePath, const QStringList &arguments, int wallSeconds,
               qint64 outputCap, QString &error);
    // Ends the run at once, without a handler call. A running tool is killed
    // and reaped on a worker thread, which then runs `then`; with no tool
    // running, `then` runs on a worker thread at once. `then` may be empty.
    void stop(std::function<void()> then = {});
    bool isRunning() const { return m_pid > 0; }

private:
    void readOutput();
    void reap();
    void kill(Ending::How why);
    // Closes what the run held, the child's descriptors excepted.
    void release();

    LineHandler m_onLine;
    EndHandler m_onEnd;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_output = -1;
    std::unique_ptr<QSocketNotifier> m_outputNotifier;
    std::unique_ptr<QSocketNotifier> m_exitNotifier;
    QTimer m_wallTimer;
    QByteArray m_pending;
    qint64 m_outputBytes = 0;
    qint64 m_outputCap = 0;
    bool m_killed = false;
    Ending::How m_killedFor = Ending::How::Exited;
};
