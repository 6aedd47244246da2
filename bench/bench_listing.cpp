// Parse time of one 20-entry list page of each site (and of the parsers as
// first written, one pass a replacing step), and the wall time of
// `tarnwick-cli list` (with its index and with --no-index) over a 200-page
// category served from loopback against curl fetching the same 201 addresses
// in one process: once as fast as the server can answer, once with 50 ms
// before every answer, where the pages the listing keeps in flight count.
// Then the peak memory of `tarnwick-cli list` over 4,000 and 20,000 rows, and
// the memory a row takes; with the path of another tarnwick-cli as argument,
// its times over the 200 pages (with and without its index) and its peak
// over 4,000 rows too.
// Usage: bench_listing [path of another tarnwick-cli]
//        bench_listing --serve: only serves the 200-page category, for a
//        profiler, printing its TARNWICK_CODEFANS_BASE, until it is stopped.
#include "benchsupport.h"
#include "model/resultmodel.h"
#include "sitepages.h"
#include "stepwiseparsers.h"
#include "sites/codefans/codefansparser.h"
#include "sites/newxing/newxingparser.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

const int Pages = 200;
const int Rounds = 2000;

double threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e9 + now.tv_nsec;
}

// Processor time, which other programs running beside it hardly change.
template <typename Parse>
double microsecondsPerPage(Parse parse)
{
    const double start = threadCpuNanoseconds();
    for (int i = 0; i < Rounds; ++i)
        parse();
    return (threadCpuNanoseconds() - start) / 1000.0 / Rounds;
}

// A Codefans category of `pages` pages of 20 entries on `server`, under
// "/sort/list_<n>_".
void serveCategory(TestServer &server, int category, int pages)
{
    for (int n = 1; n <= pages + 1; ++n) {
        const QString target = QStringLiteral("/sort/list_%1_%2.shtml").arg(category).arg(n);
        const auto entries = sampleEntries(QStringLiteral("第%1页条目").arg(n), 20, n * 100, false);
        server.serve(target, TestResponse::page(gbk(codefansListPage(server.base(), entries, pages, pages * 20, n,
                                                                     QStringLiteral("/sort/list_%1_").arg(category)))));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    TestServer server;
    QStringList urls;
    for (int n = 1; n <= Pages + 1; ++n) {
        const QString target = QStringLiteral("/sort/list_9_%1.shtml").arg(n);
        const auto entries = sampleEntries(QStringLiteral("第%1页条目").arg(n), 20, n * 100, false);
        server.serve(target, TestResponse::page(gbk(codefansListPage(server.base(), entries, Pages, Pages * 20))));
        urls << server.base() + target;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--serve") {
        std::printf("TARNWICK_CODEFANS_BASE=%s\n", qPrintable(server.base()));
        std::fflush(stdout);
        return app.exec();
    }

    const QString codefans = codefansListPage("http://cf.test", sampleEntries("条目", 20, 1000, false), 18, 356);
    const QString newxing = newxingListPage(sampleEntries("条目", 20, 1000, true), 356, 1);
    const double cf = microsecondsPerPage([&] {
        ParseCodefansPage(codefans, "http://cf.test");
    });
    const double nx = microsecondsPerPage([&] {
        ParseNewxingPage(newxing, 1, "http://nx.test", false);
    });
    const double cfStepwise = microsecondsPerPage([&] {
        StepwiseCodefansPage(codefans, "http://cf.test");
    });
    const double nxStepwise = microsecondsPerPage([&] {
        StepwiseNewxingPage(newxing, 1, "http://nx.test", false);
    });
    std::printf("parse one 20-entry page, processor time: Codefans %.1f us, Newxing %.1f us; step by step as first written: "
                "Codefans %.1f us, Newxing %.1f us\n",
                cf, nx, cfStepwise, nxStepwise);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", server.base());
    // The listings' index goes into a folder of the benchmark's own.
    const QTemporaryDir dataHome;
    env.insert("XDG_DATA_HOME", dataHome.path());

    const QProcessEnvironment fastEnv = env;
    const QString cli = QCoreApplication::applicationDirPath() + "/tarnwick-cli";
    double cpuBefore = childCpuSeconds();
    const double cliSeconds = medianProcessSeconds(cli, {"list", "Codefans%vbCode"}, env, 7);
    const double cliCpu = (childCpuSeconds() - cpuBefore) / 7;
    std::printf("tarnwick-cli list over %d pages: %.3f s (median of 7), %.3f s of processor time\n", Pages + 1,
                cliSeconds, cliCpu);
    cpuBefore = childCpuSeconds();
    const double bareSeconds = medianProcessSeconds(cli, {"list", "Codefans%vbCode", "--no-index"}, env, 7);
    const double bareCpu = (childCpuSeconds() - cpuBefore) / 7;
    std::printf("tarnwick-cli list --no-index over %d pages: %.3f s (median of 7), %.3f s of processor time\n",
                Pages + 1, bareSeconds, bareCpu);

    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        std::printf("curl not installed; no comparison\n");
        return 0;
    }
    cpuBefore = childCpuSeconds();
    const double curlSeconds = medianProcessSeconds(curl, QStringList{"-s"} + urls, env, 7);
    const double curlCpu = (childCpuSeconds() - cpuBefore) / 7;
    std::printf("curl, same %d URLs in one process: %.3f s (median of 7), %.3f s of processor time; ratio %.2f, "
                "%.2f with --no-index\n",
                Pages + 1, curlSeconds, curlCpu, cliSeconds / curlSeconds, bareSeconds / curlSeconds);

    // The same category behind 50 ms of latency.
    TestServer slowServer;
    QStringList slowUrls;
    for (int n = 1; n <= Pages + 1; ++n) {
        const QString target = QStringLiteral("/sort/list_9_%1.shtml").arg(n);
        const auto entries = sampleEntries(QStringLiteral("第%1页条目").arg(n), 20, n * 100, false);
        TestResponse page = TestResponse::page(gbk(codefansListPage(slowServer.base(), entries, Pages, Pages * 20)));
        page.headerDelayMs = 50;
        slowServer.serve(target, page);
        slowUrls << slowServer.base() + target;
    }
    env.insert("TARNWICK_CODEFANS_BASE", slowServer.base());
    const double curlSlow = processSeconds(curl, QStringList{"-s"} + slowUrls, env);
    std::printf("50 ms a page: curl one after another %.2f s\n", curlSlow);
    for (const char *jobs : {"1", "4", "6"}) {
        const double cliSlow = processSeconds(cli, {"list", "Codefans%vbCode", "--jobs", jobs}, env);
        std::printf("50 ms a page: tarnwick-cli list --jobs %s %.2f s, %.2f of curl's time\n", jobs, cliSlow,
                    cliSlow / curlSlow);
    }

    // Memory: 4,000 rows (Codefans VB, list 9) and 20,000 rows (C#, list 13).
    TestServer memoryServer;
    serveCategory(memoryServer, 9, 200);
    serveCategory(memoryServer, 13, 1000);
    QProcessEnvironment memoryEnv = QProcessEnvironment::systemEnvironment();
    memoryEnv.insert("TARNWICK_CODEFANS_BASE", memoryServer.base());
    const double small = peakKib(cli, {"list", "Codefans%vbCode"}, memoryEnv);
    const double large = peakKib(cli, {"list", "Codefans%CSharp"}, memoryEnv);
    std::printf("peak memory of tarnwick-cli list: 4,000 rows %.1f MiB, 20,000 rows %.1f MiB; %.0f bytes a row\n",
                small / 1024, large / 1024, (large - small) * 1024 / 16000);
    if (argc > 1) {
        const QString other = QString::fromLocal8Bit(argv[1]);
        const double before = childCpuSeconds();
        const double otherSeconds = medianProcessSeconds(other, {"list", "Codefans%vbCode"}, fastEnv, 7);
        std::printf("the other tarnwick-cli, list over %d pages: %.3f s (median of 7), %.3f s of processor time\n",
                    Pages + 1, otherSeconds, (childCpuSeconds() - before) / 7);
        const double otherBefore = childCpuSeconds();
        const double otherBare = medianProcessSeconds(other, {"list", "Codefans%vbCode", "--no-index"}, fastEnv, 7);
        std::printf("the other tarnwick-cli, list --no-index over %d pages: %.3f s (median of 7), %.3f s of processor "
                    "time; %.2f of curl's time\n",
                    Pages + 1, otherBare, (childCpuSeconds() - otherBefore) / 7, otherBare / curlSeconds);
        const double otherSmall = peakKib(other, {"list", "Codefans%vbCode"}, memoryEnv);
        const double otherLarge = peakKib(other, {"list", "Codefans%CSharp"}, memoryEnv);
        std::printf("the other tarnwick-cli: 4,000 rows %.1f MiB, 20,000 rows %.1f MiB; %.0f bytes a row\n",
                    otherSmall / 1024, otherLarge / 1024, (otherLarge - otherSmall) * 1024 / 16000);
    }
    return 0;
}
