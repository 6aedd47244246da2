// Throughput of `tarnwick-cli get` beside `curl -o` on a 256 MiB body from a
// loopback server, and the peak memory of `tarnwick-cli get` on a 1 GiB body.
// Usage: bench_get [path of tarnwick-cli]; by default the one built beside it.
#include "benchsupport.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A 64-bit unit keeps the sizes and the byte figures in the speed sums in qint64.
constexpr qint64 MiB = 1024 * 1024;
// With three rounds the median is the middle run.
constexpr int Rounds = 3;

// Seconds the program took, or a negative value when it failed; `cpu`
// gets the processor seconds it used.
double timed(const QString &program, const QStringList &args, double *cpu = nullptr)
{
    // Taken before the start, so the difference afterwards covers this one run.
    const double cpuBefore = childCpuSeconds();
    QProcess process;
    // The child's standard output goes straight to this program's own.
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    // No time limit; a failed start, a crash or a nonzero exit gives −1 and leaves *cpu unchanged.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    if (cpu)
        *cpu = childCpuSeconds() - cpuBefore;
    return clock.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1]) : app.applicationDirPath() + "/tarnwick-cli";
    const QString curl = QStandardPaths::findExecutable("curl");

    TestServer server;
    TestResponse body;
    body.generatedSize = 256 * MiB;
    server.serve("/256.rar", body);
    body.generatedSize = 1024 * MiB;
    server.serve("/1024.rar", body);
    const QString url = server.base() + "/256.rar";
    QTemporaryDir dir;
    const QString file = dir.filePath("out.rar");

    QList<double> ours, theirs, ourCpu, theirCpu;
    for (int round = 0; round < Rounds; ++round) {
        // Reset each round so a skipped curl run leaves no stale figure.
        double cpu = 0;
        if (!curl.isEmpty()) {
            const double s = timed(curl, {"-s", "-o", file, url}, &cpu);
            // Removed after each run, so the next program writes a new file at the same path.
            QFile::remove(file);
            // A failed curl run is dropped, so theirs may hold fewer than three speeds.
            if (s > 0) {
                // Decimal megabytes: 268,435,456 bytes in 2 s gives 134.2 MB/s.
                theirs << 256 * MiB / s / 1e6;
                theirCpu << cpu;
            }
        }
        const double s = timed(cli, {"get", url, file}, &cpu);
        ourCpu << cpu;
        QFile::remove(file);
        if (s < 0) {
            std::fprintf(stderr, "tarnwick-cli get failed\n");
            return 1;
        }
        ours << 256 * MiB / s / 1e6;
    }
    std::printf("256 MiB over loopback, median of %d:\n", Rounds);
    std::printf("  tarnwick-cli get  %7.1f MB/s, %.2f s of processor time\n", median(ours), median(ourCpu));
    if (theirs.isEmpty())
        std::printf("  curl -o           (curl not found)\n");
    else
        std::printf("  curl -o           %7.1f MB/s, %.2f s of processor time  (tarnwick-cli at %.2fx curl)\n",
                    median(theirs), median(theirCpu), median(ours) / median(theirs));

    QProcess measured;
    measured.setProcessChannelMode(QProcess::SeparateChannels);
    // /usr/bin/time -v writes its report, peak memory included, to standard error, which
    // SeparateChannels keeps apart from the program's output for the match below.
    measured.start("/usr/bin/time", {"-v", cli, "get", server.base() + "/1024.rar", file});
    measured.waitForFinished(-1);
    QFile::remove(file);
    const QRegularExpression rss("Maximum resident set size \\(kbytes\\): (\\d+)");
    const QRegularExpressionMatch match = rss.match(QString::fromLocal8Bit(measured.readAllStandardError()));
    // The exit code is the one time passes on from tarnwick-cli; a missing report line fails as
    // well.
    if (measured.exitCode() != 0 || !match.hasMatch()) {
        std::fprintf(stderr, "the 1 GiB transfer under /usr/bin/time -v failed\n");
        return 1;
    }
    // The figure is in kbytes: 51,200 kbytes print as 50.0 MiB.
    std::printf("1 GiB: peak RSS of tarnwick-cli get %.1f MiB\n", match.captured(1).toDouble() / 1024);
    return 0;
}
