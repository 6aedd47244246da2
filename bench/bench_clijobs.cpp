// `tarnwick-cli download` with several rows in flight beside one at a time,
// and beside curl, in one run:
// - 100 rows of 64 KiB from a loopback server that waits 50 ms before every
//   answer (list pages too), --jobs 4 against --jobs 1: the time of --jobs 4
//   must be at most 0.35 of the other's;
// - 2 rows of 256 MiB, --jobs 4 against `curl -Z` fetching both archives at
//   once: at least 0.9 of curl's speed.
// Each run downloads into a new folder with a new history. Medians of three.
// Usage: bench_clijobs [path of tarnwick-cli]; by default the one built beside it.
#include "benchsupport.h"
#include "sitepages.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rounds = 3;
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

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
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
    QList<double> ours, theirs;
    for (int round = 0; round < Rounds; ++round) {
        if (!curl.isEmpty()) {
            QTemporaryDir folder;
            QStringList args{QStringLiteral("-s"), QStringLiteral("-Z")};
            for (int id = 1; id <= 2; ++id)
                args << QStringLiteral("-o") << folder.filePath(QString::number(id))
                     << fast.base() + QStringLiteral("/download.php?softid=%1&type=dx").arg(id);
            theirs << processSeconds(curl, args);
        }
        ours << download(cli, fast.base(), 4, 2);
    }
    if (*std::min_element(ours.begin(), ours.end()) < 0) {
        std::fprintf(stderr, "a download of the 2 rows failed\n");
        return 1;
    }
    std::printf("2 rows of 256 MiB over loopback, median of %d:\n", Rounds);
    std::printf("  tarnwick-cli download --jobs 4  %7.1f MB/s\n", 2 * 256 * MiB / median(ours) / 1e6);
    if (theirs.isEmpty()) {
        std::printf("  curl -Z                         (curl not found)\n");
    } else {
        const double speed = median(theirs) / median(ours);
        met = met && speed >= 0.9;
        std::printf("  curl -Z                         %7.1f MB/s  (tarnwick-cli at %.2fx curl; target at least "
                    "0.9x: %s)\n",
                    2 * 256 * MiB / median(theirs) / 1e6, speed, speed >= 0.9 ? "met" : "NOT MET");
    }
    return met ? 0 : 1;
}
