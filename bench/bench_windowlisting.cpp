// The window listing a 200-page category (4,000 rows) from loopback against
// `tarnwick-cli list` on the same server, and the window's peak memory after
// it. Run it with DISPLAY set (Xvfb) to measure a real window system; without
// one it falls back to the offscreen platform.
#include "app/form1.h"
#include "app/resultlistview.h"
#include "catalog/session.h"
#include "recordingshell.h"
#include "scrape/resultmodel.h"
#include "sitepages.h"
#include "testserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Pages = 200;

double cliSeconds(const QString &base)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", base);
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(QCoreApplication::applicationDirPath() + "/tarnwick-cli", {"list", "Codefans%vbCode"});
        process.waitForFinished(-1);
        runs.push_back(timer.nsecsElapsed() / 1e9);
    }
    std::sort(runs.begin(), runs.end());
    return runs[1];
}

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
    Config config;
    config.codefansBase = server.base();
    config.newxingBase = server.base();
    config.homePage.clear();
    RecordingShell shell;
    QTemporaryDir skinless;
    Form1Options options;
    options.skinFolder = skinless.path();
    Session session(config);
    Form1 form(session, shell, options);
    form.show();
    form.TreeView1->setCurrentItem(form.TreeView1->topLevelItem(0)->child(0));
    form.TreeView1_Click();

    std::vector<double> runs;
    for (int round = 0; round < 3; ++round) {
        QEventLoop listing;
        QObject::connect(&form, &Form1::listingFinished, &listing, &QEventLoop::quit);
        QElapsedTimer timer;
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        timer.start();
        form.TreeView1_DblClick();
        listing.exec();
        runs.push_back(timer.nsecsElapsed() / 1e9);
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        const auto us = [](const rusage &u) {
            return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e6 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
        };
        std::printf("round %d: wall %.3f s, the window's thread used %.3f s of CPU\n", round, runs.back(),
                    (us(after) - us(before)) / 1e6);
        if (session.rows().rowCount() != Pages * 20) {
            std::fprintf(stderr, "listed %d rows\n", session.rows().rowCount());
            return 1;
        }
    }
    std::sort(runs.begin(), runs.end());
    QElapsedTimer sizing;
    sizing.start();
    form.ListView1->autoSizeColumn(-1);
    std::printf("fitting the columns to %d rows: %.3f s\n", session.rows().rowCount(), sizing.nsecsElapsed() / 1e9);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cli = cliSeconds(server.base());
    std::printf("window (%s) lists %d pages, %d rows: %.3f s (median of 3); tarnwick-cli list %.3f s; ratio %.2f\n",
                qPrintable(QGuiApplication::platformName()), Pages + 1, Pages * 20, runs[1], cli, runs[1] / cli);
    std::printf("window peak memory after the listings: %.1f MiB (test server included)\n", usage.ru_maxrss / 1024.0);
    return 0;
}
