// `tarnwick-cli download` with several rows in flight beside one at a time,
// and beside curl, in one run:
// - 100 rows of 64 KiB from a loopback server that waits 50 ms before every
//   answer (list pages too), --jobs 4 against --jobs 1: the time of --jobs 4
//   must be at most 0.35 of the other's;
// - 2 rows of 256 MiB, --jobs 4 against `curl -Z` fetching both archives at
//   once: at least 0.9 of curl's speed.
// - a stop (SIGINT) with four transfers in flight: the program must end
//   within half a second, leaving no file.
// Each run downloads into a new folder with a new history. Medians of five.
// Usage: bench_clijobs [path of tarnwick-cli]; by default the one built beside it.
#include "benchsupport.h"
#include "sitepages.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>

namespace {

constexpr int Rounds = 5;
constexpr qint64 MiB = 1024 * 1024;

// Serves the Codefans category VB源码 of `rows` rows, 20 to a page, with
// archives of `bytes` bytes, each answer after `delayMs`.
void serveCategory(TestServer &server, int rows, qint64 bytes, int delayMs)
{
    constexpr int PerPage = 20;
    const int pages = (rows + PerPage - 1) / PerPage;
    const QVector<SampleEntry> entries = sampleEntries(QStringLiteral("条目"), rows, 1, false);
    for (int page = 1; page <= pages + 1; ++page) {
        TestResponse list = TestResponse::page(
            gbk(codefansListPage(server.base(), entries.mid((page - 1) * PerPage, PerPage), pages, rows, page)));
        list.headerDelayMs = delayMs;
        server.serve(QStringLiteral("/sort/list_9_%1.shtml").arg(page), list);
    }
    for (int id = 1; id <= rows; ++id) {
        TestResponse archive;
        archive.generatedSize = bytes;
        archive.contentType = "application/octet-stream";
        archive.headerDelayMs = delayMs;
        server.serve(QStringLiteral("/download.php?softid=%1&type=dx").arg(id), archive);
    }
}

// One download of the category into a new folder with a new history, in
// seconds; negative when it failed or left other than `rows` files.
double download(const QString &cli, const QString &base, int jobs, int rows)
{
    QTemporaryDir folder;
    QTemporaryDir dataHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_CODEFANS_BASE"), base);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    const double seconds = processSeconds(
        cli, {QStringLiteral("download"), QStringLiteral("Codefans%vbCode"), folder.path(), QStringLiteral("--jobs"),
              QString::number(jobs)},
        env);
    return QDir(folder.path()).entryList(QDir::Files).size() == rows ? seconds : -1;
}

// Milliseconds from a SIGINT, sent while four archives are held half-way,
// to the program's end; negative when it did not end well or left a file.
double stopMs(const QString &cli)
{
    TestServer server;
    serveCategory(server, 6, 64 * 1024, 0);
    const auto gate = std::make_shared<TestGate>();
    for (int id = 1; id <= 6; ++id) {
        TestResponse held;
        held.generatedSize = 64 * 1024;
        held.contentType = "application/octet-stream";
        held.gate = gate;
        held.gateAfter = 1024;
        server.serve(QStringLiteral("/download.php?softid=%1&type=dx").arg(id), held);
    }
    QTemporaryDir folder;
    QTemporaryDir dataHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_CODEFANS_BASE"), server.base());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(cli, {QStringLiteral("download"), QStringLiteral("Codefans%vbCode"), folder.path(),
                        QStringLiteral("--jobs"), QStringLiteral("4")});
    if (!process.waitForStarted(-1))
        return -1;
    while (gate->waiting() < 4 && process.state() == QProcess::Running)
        QThread::msleep(1);
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(process.processId()), SIGINT);
    process.waitForFinished(-1);
    const double ms = clock.nsecsElapsed() / 1e6;
    const bool clean = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 1
        && QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return clean ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1]) : app.applicationDirPath() + "/tarnwick-cli";
    bool met = true;

    TestServer slow;
    serveCategory(slow, 100, 64 * 1024, 50);
    QList<double> one, four;
    for (int round = 0; round < Rounds; ++round) {
        one << download(cli, slow.base(), 1, 100);
        four << download(cli, slow.base(), 4, 100);
    }
    if (*std::min_element(one.begin(), one.end()) < 0 || *std::min_element(four.begin(), four.end()) < 0) {
        std::fprintf(stderr, "a download of the 100 rows failed\n");
        return 1;
    }
    const double ratio = median(four) / median(one);
    met = met && ratio <= 0.35;
    std::printf("100 rows of 64 KiB, 50 ms before every answer, median of %d:\n", Rounds);
    std::printf("  --jobs 1  %.2f s\n  --jobs 4  %.2f s  (%.2fx the time; target at most 0.35x: %s)\n", median(one),
                median(four), ratio, ratio <= 0.35 ? "met" : "NOT MET");

    TestServer fast;
    serveCategory(fast, 2, 256 * MiB, 0);
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    QList<double> ours, theirs, ourCpu, theirCpu;
    for (int round = 0; round < Rounds; ++round) {
        double cpu = childCpuSeconds();
        if (!curl.isEmpty()) {
            QTemporaryDir folder;
            QStringList args{QStringLiteral("-s"), QStringLiteral("-Z")};
            for (int id = 1; id <= 2; ++id)
                args << QStringLiteral("-o") << folder.filePath(QString::number(id))
                     << fast.base() + QStringLiteral("/download.php?softid=%1&type=dx").arg(id);
            theirs << processSeconds(curl, args);
            theirCpu << childCpuSeconds() - cpu;
            cpu = childCpuSeconds();
        }
        ours << download(cli, fast.base(), 4, 2);
        ourCpu << childCpuSeconds() - cpu;
    }
    if (*std::min_element(ours.begin(), ours.end()) < 0) {
        std::fprintf(stderr, "a download of the 2 rows failed\n");
        return 1;
    }
    // What the program spends besides the transfers: its start, the
    // listing, the history and the index.
    TestServer small;
    serveCategory(small, 2, 1024, 0);
    QList<double> fixed;
    for (int round = 0; round < Rounds; ++round)
        fixed << download(cli, small.base(), 4, 2);
    std::printf("2 rows of 256 MiB over loopback, median of %d:\n", Rounds);
    std::printf("  tarnwick-cli download --jobs 4  %7.1f MB/s, %.2f s of processor time (%.2f s in all, of which "
                "%.2f s the same download of two 1 KiB archives takes)\n",
                2 * 256 * MiB / median(ours) / 1e6, median(ourCpu), median(ours), median(fixed));
    if (theirs.isEmpty()) {
        std::printf("  curl -Z                         (curl not found)\n");
    } else {
        const double speed = median(theirs) / median(ours);
        met = met && speed >= 0.9;
        std::printf("  curl -Z                         %7.1f MB/s, %.2f s of processor time  (tarnwick-cli at %.2fx "
                    "curl; target at least 0.9x: %s)\n",
                    2 * 256 * MiB / median(theirs) / 1e6, median(theirCpu), speed, speed >= 0.9 ? "met" : "NOT MET");
    }

    QList<double> stops;
    for (int round = 0; round < Rounds; ++round)
        stops << stopMs(cli);
    if (*std::min_element(stops.begin(), stops.end()) < 0) {
        std::fprintf(stderr, "a stop with four in flight did not end cleanly\n");
        return 1;
    }
    const double worst = *std::max_element(stops.begin(), stops.end());
    met = met && worst <= 500;
    std::printf("stop with four in flight: %.0f ms median, %.0f ms worst of %d from SIGINT to the end, no file left "
                "(target at most 500 ms: %s)\n",
                median(stops), worst, Rounds, worst <= 500 ? "met" : "NOT MET");
    return met ? 0 : 1;
}
