// Serves made-up copies of both sites on 127.0.0.1, so that the program and
// tarnwick-cli can be tried with no network. Prints the two base addresses
// as environment settings, then serves until it is stopped (Ctrl-C or TERM).
// With --background it leaves a server running on its own and prints shell
// commands that export the addresses, for eval "$(tarnwick-sample-sites
// --background)".
#include "samplecontent.h"
#include "samplesites.h"

#include <QGuiApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Forks before anything starts a thread. The parent waits for the child's
// addresses on a pipe, prints them as export lines with the child's process
// id, and returns its exit code; the child returns -1 and goes on to serve,
// with the pipe as its standard output and nothing else of the caller's
// terminal but standard error, so that a command substitution ends.
int forkIntoBackground()
{
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("tarnwick-sample-sites: pipe");
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("tarnwick-sample-sites: fork");
        return 1;
    }
    if (child == 0) {
        close(ends[0]);
        setsid(); // Ctrl-C in the caller's terminal is not for it
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(ends[1], STDOUT_FILENO);
        close(null);
        close(ends[1]);
        return -1;
    }
    close(ends[1]);
    QByteArray lines;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            lines.append(buffer, n);
        else if (errno != EINTR)
            break;
    }
    close(ends[0]);
    const QList<QByteArray> settings = lines.trimmed().split('\n');
    if (settings.size() != 2 || !lines.endsWith('\n')) {
        std::fprintf(stderr, "tarnwick-sample-sites: the servers did not start\n");
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
        return 1;
    }
    // The addresses are http://127.0.0.1:PORT: nothing a shell would read
    // as more than a word.
    for (const QByteArray &setting : settings)
        std::printf("export %s\n", setting.constData());
    std::printf("export TARNWICK_SAMPLE_SITES_PID=%d\n", int(child));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    bool background = false;
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: tarnwick-sample-sites [--background]\n"
                    "Serves sample copies of both sites on 127.0.0.1 and prints\n"
                    "  TARNWICK_CODEFANS_BASE=http://127.0.0.1:PORT\n"
                    "  TARNWICK_NEWXING_BASE=http://127.0.0.1:PORT\n"
                    "then serves until it is stopped.\n"
                    "--background: serve in the background and print shell commands that\n"
                    "export the two addresses and TARNWICK_SAMPLE_SITES_PID, the server's\n"
                    "process; for example\n"
                    "  eval \"$(tarnwick-sample-sites --background)\"\n"
                    "  kill \"$TARNWICK_SAMPLE_SITES_PID\"     # stops it\n");
        return 0;
    }
    if (argc > 1 && std::strcmp(argv[1], "--background") == 0) {
        background = true;
    } else if (argc > 1) {
        std::fprintf(stderr, "tarnwick-sample-sites: unknown argument %s (see --help)\n", argv[1]);
        return 2;
    }
    if (background) {
        if (const int parentCode = forkIntoBackground(); parentCode >= 0)
            return parentCode;
    }
    // Blocked before the servers start their threads, so that every thread
    // leaves the stop signals to the wait at the end.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // The screenshots are painted with text, which needs a GUI application,
    // but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const SampleContent content;
    const SampleSites sites(content);
    std::printf("TARNWICK_CODEFANS_BASE=%s\nTARNWICK_NEWXING_BASE=%s\n", qPrintable(sites.codefansBase()),
                qPrintable(sites.newxingBase()));
    std::fflush(stdout);
    if (background) {
        // The caller has its addresses: the pipe closes, and the command
        // substitution that reads it ends.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }

    int received = 0;
    sigwait(&stopSignals, &received);
    return 0;
}
