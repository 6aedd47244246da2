// What checking every archive costs a batch, and the window while it runs.
// First a batch of 100 stored RAR archives of 16 KiB from a loopback
// server that waits 50 ms before every answer (as bench_parallel), four in
// flight, with the check on against off: wall time, medians of five rounds,
// each into a new folder. Target: at most 1.1x. The same with no wait
// shows the checks' own cost, which the wait otherwise hides. Then the
// window's thread while the archive tool checks a 256 MiB stored ZIP: the
// largest lateness of a 1 ms timer from the check's start to its end (the
// longest the thread was busy at a stretch). Target: at most 20 ms.
// Runs on the display in DISPLAY, or offscreen when there is none.
#include "benchsupport.h"
#include "catalog/sitecatalog.h"
#include "jobs/archivecheck.h"
#include "jobs/batchdownload.h"
#include "model/statuspanels.h"
#include "samplearchives.h"
#include "testserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int Rounds = 5;
constexpr int Archives = 100;

class NoPanels : public StatusPanels
{
public:
    void setPanelText(int, const QString &) override {}
};

// One batch of every row into a new folder: its seconds, or a negative
// figure when a row did not come through.
double batchSeconds(ResultModel &rows, const SiteCatalog &catalog, WebSession &web, bool check)
{
    for (int row = 0; row < rows.rowCount(); ++row)
        rows.setChecked(row, true);
    QTemporaryDir folder;
    NoPanels panels;
    BatchDownload batch(rows, catalog, web, WebLimits(), panels);
    batch.setMaxInFlight(4);
    batch.setCheckArchives(check);
    BatchResult result;
    QEventLoop loop;
    QObject::connect(&batch, &BatchDownload::finished, &loop, [&](const BatchResult &r) {
        result = r;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    batch.start(folder.path());
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    return result.downloaded == Archives ? seconds : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TestServer server;
    Config config;
    config.codefansBase = server.base();
    const SiteCatalog catalog(config);
    ResultModel rows;
    QVector<ResultItem> items;
    const auto serve = [&server](int delayMs) {
        for (int id = 1; id <= Archives; ++id) {
            const QByteArray data = TestResponse::generatedBytes(16 * 1024) + QByteArray::number(id);
            TestResponse answer = TestResponse::page(StoredRarArchive({{"data.bin", data}}, SampleArchiveStamp()));
            answer.headerDelayMs = delayMs;
            server.serve(QStringLiteral("/download.php?softid=%1&type=dx").arg(id), answer);
        }
    };
    for (int id = 1; id <= Archives; ++id) {
        ResultItem row;
        row.name = QStringLiteral("源码%1").arg(id);
        row.fileId = QString::number(id);
        row.site = QStringLiteral("Codefans");
        items.append(row);
    }
    rows.appendRows(items);
    WebSession web;
    for (const int delayMs : {50, 0}) {
        serve(delayMs);
        QList<double> on;
        QList<double> off;
        for (int round = 0; round < Rounds; ++round) {
            off << batchSeconds(rows, catalog, web, false);
            on << batchSeconds(rows, catalog, web, true);
            if (on.last() < 0 || off.last() < 0) {
                std::fprintf(stderr, "a batch did not bring every archive through\n");
                return 1;
            }
        }
        const double withCheck = median(on);
        const double without = median(off);
        std::printf("batch of %d stored RARs of 16 KiB, 4 in flight, %d ms before each answer: check on %.3f s, "
                    "off %.3f s (medians of %d): %.2fx\n",
                    Archives, delayMs, withCheck, without, Rounds, withCheck / without);
    }

    // The window shown, and the check of a large archive on its thread.
    QTemporaryDir data;
    BenchWindow window(server.base());
    const QString large = data.filePath("large.zip");
    {
        QFile file(large);
        if (!file.open(QIODevice::WriteOnly)
            || file.write(StoredZipArchive({{"large.bin", TestResponse::generatedBytes(256LL << 20)}}, false)) <= 0) {
            std::fprintf(stderr, "cannot write the large archive\n");
            return 1;
        }
    }
    ArchiveCheck check(large);
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    // The same timer with the window idle, first: what the check adds.
    clock.start();
    tick.start();
    {
        QEventLoop idle;
        QTimer::singleShot(500, &idle, &QEventLoop::quit);
        idle.exec();
    }
    const qint64 idleLongest = longest;
    longest = 0;
    ArchiveCheckResult result;
    QEventLoop loop;
    QObject::connect(&check, &ArchiveCheck::finished, &loop, [&](const ArchiveCheckResult &r) {
        result = r;
        loop.quit();
    });
    last = clock.nsecsElapsed();
    const qint64 started = last;
    check.start();
    const qint64 startCall = clock.nsecsElapsed() - started;
    loop.exec();
    const double seconds = (clock.nsecsElapsed() - started) / 1e9;
    if (result.kind != ArchiveCheckResult::Kind::Checked) {
        std::fprintf(stderr, "the large archive did not check out: %s\n", qPrintable(result.reason));
        return 1;
    }
    std::printf("window thread during the check of a 256 MiB stored ZIP (%.2f s, %s): longest stretch between "
                "event-loop turns %.1f ms (1 ms timer; %.1f ms idle before it), start() %.1f ms\n",
                seconds, qPrintable(QGuiApplication::platformName()), longest / 1e6, idleLongest / 1e6,
                startCall / 1e6);
    return 0;
}
