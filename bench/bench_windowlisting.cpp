// The window listing a 200-page category (4,000 rows) from loopback against
// `tarnwick-cli list` on the same server, and the window's peak memory after
// it. Run it with DISPLAY set (Xvfb) to measure a real window system; without
// one it falls back to the offscreen platform.
#include "app/resultlistview.h"
#include "benchsupport.h"
#include "sitepages.h"
#include "testserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Pages = 200;

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TestServer server;
    for (int n = 1; n <= Pages + 1; ++n) {
        const auto entries = sampleEntries(QStringLiteral("第%1页条目").arg(n), n <= Pages ? 20 : 0, n * 100, false);
        server.serve(QStringLiteral("/sort/list_9_%1.shtml").arg(n),
                     TestResponse::page(gbk(codefansListPage(server.base(), entries, Pages, Pages * 20))));
    }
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
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", server.base());
    // The listings' index goes into a folder of the benchmark's own.
    const QTemporaryDir dataHome;
    env.insert("XDG_DATA_HOME", dataHome.path());
    const double cli = medianProcessSeconds(QCoreApplication::applicationDirPath() + "/tarnwick-cli",
                                            {"list", "Codefans%vbCode"}, env, 5);
    std::printf("window (%s) lists %d pages, %d rows: %.3f s (median of 3); tarnwick-cli list %.3f s; ratio %.2f\n",
                qPrintable(QGuiApplication::platformName()), Pages + 1, Pages * 20, runs[1], cli, runs[1] / cli);
    std::printf("window peak memory after the listings: %.1f MiB (test server included)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
