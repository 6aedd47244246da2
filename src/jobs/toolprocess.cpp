/*
 * Runs the archive tool as a child via posix_spawn and drives it from the event loop. A pipe
 * carries its output, a pidfd wakes on its exit, and a single-shot timer enforces the wall-clock
 * limit. readOutput splits the pipe's bytes into lines for the line handler. reap collects the
 * exit and drains what is left before calling the end handler. kill records why the child was
 * ended so that reap can report it, while stop and release tear down without handlers and leave
 * the wait for a killed child to a pool thread.
 */
#include "jobs/toolprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Output is read in pieces of this size, a few per wake-up, so that a
// chatty tool never holds up the event loop for long.
constexpr qsizetype ReadPiece = 64 * 1024;
// At most 16 pieces of 64 KiB, 1 MiB in all, are read per wake-up; the rest waits for the next
// one.
constexpr int PiecesPerWake = 16;

// An owned descriptor.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset(int fd)
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = fd;
    }
    // Moved to 10 or above, clear of the numbers the child is given.
    void raise()
    {
        // A source below 10 could sit on 0 to 3, which the child's dup2 file actions overwrite one
        // after another. The copy keeps close-on-exec.
        if (m_fd >= 0 && m_fd < 10) {
            const int moved = fcntl(m_fd, F_DUPFD_CLOEXEC, 10);
            close(m_fd);
            m_fd = moved;
        }
    }

private:
    int m_fd;
};

QString systemError(const QString &what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// The archive, opened read-only for the child; it must be a file (opening a
// pipe must not wait).
bool openArchive(const QString &path, Descriptor &archive, QString &error)
{
    // O_NONBLOCK keeps open from waiting on a FIFO. It is cleared again once the file is known to
    // be regular.
    archive.reset(open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat info
    {
    };
    if (archive.get() < 0 || fstat(archive.get(), &info) != 0) {
        error = systemError(path, errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + QStringLiteral(": not a file");
        return false;
    }
    // The child's descriptor 3 shares this open file and its status flags, so blocking reads are
    // restored for it.
    fcntl(archive.get(), F_SETFL, fcntl(archive.get(), F_GETFL) & ~O_NONBLOCK);
    archive.raise();
    return true;
}

// Waits for a killed child and runs what comes after, off the event loop.
void reapLater(pid_t pid, int pidfd, std::function<void()> then)
{
    // The task holds only pid, pidfd and then, and uses nothing of the ToolProcess, so it may
    // outlive that object.
    QThreadPool::globalInstance()->start([pid, pidfd, then = std::move(then)] {
        if (pid > 0) {
            siginfo_t info{};
            while (waitid(P_PID, id_t(pid), &info, WEXITED) != 0 && errno == EINTR) {}
        }
        if (pidfd >= 0)
            close(pidfd);
        if (then)
            then();
    });
}

} // namespace

QString ArchiveToolPath()
{
    const QByteArray chosen = qgetenv("TARNWICK_ARCHIVE_TOOL");
    if (!chosen.isEmpty())
        return QFile::decodeName(chosen);
    const QString folder = QCoreApplication::applicationDirPath();
    const QString beside = folder + QStringLiteral("/tarnwick-archive");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(folder + QLatin1Char('/') + QStringLiteral(TARNWICK_ARCHIVE_TOOL_FROM_BIN));
}

ToolProcess::ToolProcess(LineHandler onLine, EndHandler onEnd)
    : m_onLine(std::move(onLine))
    , m_onEnd(std::move(onEnd))
{
    m_wallTimer.setSingleShot(true);
    QObject::connect(&m_wallTimer, &QTimer::timeout, &m_wallTimer, [this] { kill(Ending::How::TimedOut); });
}

ToolProcess::~ToolProcess()
{
    stop();
}

bool ToolProcess::start(const QString &tool, const QString &archivePath, const QStringList &arguments, int wallSeconds,
                        qint64 outputCap, QString &error)
{
    stop();
    Descriptor archive;
    if (!openArchive(archivePath, archive, error))
        return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        error = systemError(QStringLiteral("cannot make a pipe"), errno);
        return false;
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    readEnd.raise();
    writeEnd.raise();
    // Only the parent's read end is non-blocking. The child's write end stays blocking, so a full
    // pipe pauses the tool instead of failing its writes.
    fcntl(readEnd.get(), F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's descriptors: 0 and 2 come from /dev/null, 1 is the pipe, and 3 is the archive.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, archive.get(), 3);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // On glibc 2.34 and later, every descriptor from 4 up is closed in the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
#endif
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t set;
    sigemptyset(&set);
    // An empty mask and every signal set to default, so the child inherits no blocked or ignored
    // signal.
    posix_spawnattr_setsigmask(&attributes, &set);
    sigfillset(&set);
    posix_spawnattr_setsigdefault(&attributes, &set);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const QByteArray program = QFile::encodeName(tool);
    // words owns the encoded bytes and must outlive argv, whose pointers point into it.
    std::vector<QByteArray> words{program};
    for (const QString &argument : arguments)
        words.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    char *noEnvironment[] = {nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), noEnvironment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        error = systemError(QStringLiteral("cannot start ") + tool, spawned);
        return false;
    }

    // The child's end of the exit: readable once it has exited.
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        error = systemError(QStringLiteral("cannot watch ") + tool, errno);
        ::kill(pid, SIGKILL);
        reapLater(pid, -1, {});
        return false;
    }
    m_pid = pid;
    m_pidfd = pidfd;
    // The read end is kept past return. writeEnd and archive close here, so the parent holds no
    // write end and end of output can arrive once the child is gone.
    m_output = readEnd.release();
    m_pending.clear();
    m_outputBytes = 0;
    m_outputCap = outputCap;
    m_killed = false;
    m_outputNotifier = std::make_unique<QSocketNotifier>(m_output, QSocketNotifier::Read);
    QObject::connect(m_outputNotifier.get(), &QSocketNotifier::activated, m_outputNotifier.get(),
                     [this] { readOutput(); });
    m_exitNotifier = std::make_unique<QSocketNotifier>(m_pidfd, QSocketNotifier::Read);
    QObject::connect(m_exitNotifier.get(), &QSocketNotifier::activated, m_exitNotifier.get(), [this] { reap(); });
    m_wallTimer.start(std::chrono::seconds(wallSeconds));
    return true;
}

void ToolProcess::stop(std::function<void()> then)
{
    const pid_t pid = m_pid;
    const int pidfd = m_pidfd;
    // pid and pidfd are copied and then cleared before release. kill() then sees no child, and a
    // pool thread, not reap, collects the exit.
    if (pid > 0)
        ::kill(pid, SIGKILL);
    m_pid = -1;
    m_pidfd = -1;
    release();
    // With no child but a non-empty then, reapLater still runs, so then always runs on a pool
    // thread.
    if (pid > 0 || then)
        reapLater(pid, pidfd, std::move(then));
}

void ToolProcess::readOutput()
{
    // m_killed stops all reading after a kill, so lines past the cap or timeout never reach the
    // handler.
    if (m_output < 0 || m_killed)
        return;
    for (int piece = 0; piece < PiecesPerWake; ++piece) {
        const qsizetype had = m_pending.size();
        m_pending.resize(had + ReadPiece);
        const ssize_t n = read(m_output, m_pending.data() + had, size_t(ReadPiece));
        m_pending.resize(had + (n > 0 ? n : 0));
        if (n == 0 || (n < 0 && errno != EINTR)) {
            // The end of the output, or nothing more for now.
            if (n == 0 || errno != EAGAIN)
                m_outputNotifier->setEnabled(false);
            break;
        }
        if (n < 0)
            continue;
        m_outputBytes += n;
        // Counted over the whole run. With a cap of 100, a read that brings the total to 101 kills
        // before any of its lines are passed on.
        if (m_outputBytes > m_outputCap) {
            kill(Ending::How::TooMuchOutput);
            return;
        }
        qsizetype from = 0;
        // Each complete line is passed on without its newline. A trailing partial line stays in
        // m_pending for the next read.
        for (qsizetype end; (end = m_pending.indexOf('\n', from)) >= 0; from = end + 1)
            m_onLine(QByteArray(m_pending.constData() + from, end - from));
        m_pending.remove(0, from);
    }
}

void ToolProcess::reap()
{
    siginfo_t info{};
    const int waited = waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG);
    // A program that ignores SIGCHLD has its children reaped for it: the
    // exit is then known, its status not.
    const bool reapedElsewhere = waited != 0 && errno == ECHILD;
    // WNOHANG lets the pidfd wake without an exit; si_pid stays 0 then, or the wait failed for
    // another reason, and nothing changes.
    if ((waited != 0 && !reapedElsewhere) || (waited == 0 && info.si_pid == 0))
        return;
    m_pid = -1;
    Ending ending;
    ending.how = reapedElsewhere || info.si_code == CLD_EXITED ? Ending::How::Exited : Ending::How::Signalled;
    ending.code = reapedElsewhere ? -1 : info.si_status;
    // What it wrote before it ended is all in the pipe now.
    while (!m_killed && m_outputNotifier->isEnabled()) {
        const qint64 before = m_outputBytes;
        readOutput();
        if (m_outputBytes == before)
            break;
    }
    if (m_killed)
        ending.how = m_killedFor;
    close(m_pidfd);
    m_pidfd = -1;
    release();
    // Called last, after release, so the handler finds the process idle. m_exitNotifier is only
    // disabled, since this runs inside its own signal.
    m_onEnd(ending);
}

void ToolProcess::kill(Ending::How why)
{
    if (m_pid <= 0 || m_killed)
        return;
    m_killed = true;
    m_killedFor = why;
    ::kill(m_pid, SIGKILL);
    m_wallTimer.stop();
    if (m_outputNotifier)
        m_outputNotifier->setEnabled(false);
}

void ToolProcess::release()
{
    m_wallTimer.stop();
    // Disabled, not deleted: this may run in one of their own signals. They
    // go with the next start or the process.
    for (QSocketNotifier *notifier : {m_outputNotifier.get(), m_exitNotifier.get()}) {
        if (notifier)
            notifier->setEnabled(false);
    }
    // The pidfd is not closed here: stop hands it to reapLater, and reap closes it itself.
    if (m_output >= 0)
        close(m_output);
    m_output = -1;
    m_pending.clear();
}
