// The window listing a 200-page category (4,000 rows) from loopback against
// `tarnwick-cli list` on the same server, and the window's peak memory after
// it beside that of a bare Qt window of the same size with the same server
// (this program with --bare, shown and left to paint). Run it with DISPLAY
// set (Xvfb) to measure a real window system; without one it falls back to
// the offscreen platform.
#include "app/resultlistview.h"
#include "benchsupport.h"
#include "sitepages.h"
#include "testserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Pages = 200;

void servePages(TestServer &server)
{
    for (int n = 1; n <= Pages + 1; ++n) {
        const auto entries = sampleEntries(QStringLiteral("第%1页条目").arg(n), n <= Pages ? 20 : 0, n * 100, false);
        server.serve(QStringLiteral("/sort/list_9_%1.shtml").arg(n),
                     TestResponse::page(gbk(codefansListPage(server.base(), entries, Pages, Pages * 20))));
    }
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A plain QWidget of the given size beside the same server, shown and given
// a second to paint; prints its peak memory.
int bareWindow(int width, int height)
{
    TestServer server;
    servePages(server);
    QWidget window;
    window.resize(width, height);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(1000, &settle, &QEventLoop::quit);
    settle.exec();
    std::printf("%.1f\n", peakMiB());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--bare") == 0)
        return bareWindow(QString::fromLatin1(argv[2]).toInt(), QString::fromLatin1(argv[3]).toInt());

    TestServer server;
    servePages(server);
    BenchWindow window(server.base());

    std::vector<double> runs;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        const double cpuBefore = threadCpuSeconds();
        timer.start();
        window.list();
        runs.push_back(timer.nsecsElapsed() / 1e9);
        std::printf("round %d: wall %.3f s, the window's thread used %.3f s of CPU\n", round, runs.back(),
                    threadCpuSeconds() - cpuBefore);
        if (window.session().rows().rowCount() != Pages * 20) {
            std::fprintf(stderr, "listed %d rows\n", window.session().rows().rowCount());
            return 1;
        }
    }
    std::sort(runs.begin(), runs.end());
    QElapsedTimer sizing;
    sizing.start();
    window.form().ListView1->autoSizeColumn(-1);
    std::printf("fitting the columns to %d rows: %.3f s\n", Pages * 20, sizing.nsecsElapsed() / 1e9);
    const double peak = peakMiB();
    const QSize size = window.form().size();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", server.base());
    // The listings' index goes into a folder of the benchmark's own.
    const QTemporaryDir dataHome;
    env.insert("XDG_DATA_HOME", dataHome.path());
    const double cli = medianProcessSeconds(QCoreApplication::applicationDirPath() + "/tarnwick-cli",
                                            {"list", "Codefans%vbCode"}, env, 5);
    std::printf("window (%s) lists %d pages, %d rows: %.3f s (median of 3); tarnwick-cli list %.3f s; ratio %.2f\n",
                qPrintable(QGuiApplication::platformName()), Pages + 1, Pages * 20, runs[1], cli, runs[1] / cli);
    QProcess bare;
    bare.start(QCoreApplication::applicationFilePath(),
               {"--bare", QString::number(size.width()), QString::number(size.height())});
    bare.waitForFinished(30000);
    const double bareMiB = bare.readAllStandardOutput().trimmed().toDouble();
    std::printf("window peak memory after the listings: %.1f MiB; a bare Qt window of the same size (%dx%d), same "
                "server: %.1f MiB; the window %+.1f MiB (test server included in both)\n",
                peak, size.width(), size.height(), bareMiB, peak - bareMiB);
    return 0;
}
