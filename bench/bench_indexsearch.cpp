// Index search at the size of a whole crawl of both sites and more:
// - an index of 1,000,000 made-up entries (names and introductions of the
//   sites' kind and lengths), its size on disk per 100,000 entries;
// - five searches, in-process with the window's 2,000 rows fetched: median
//   and worst of 40 runs each;
// - the same five as whole `tarnwick-cli search` processes: median and
//   worst of 20 runs each.
// Usage: bench_indexsearch [ENTRIES]; tarnwick-cli is taken from beside the
// program.
#include "benchsupport.h"
#include "store/entryindex.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Counts of timed runs per query; figures() reports the element at index size/2, so 40 runs give
// the 21st fastest as median and 20 runs the 11th.
const int InProcessRuns = 40;
const int ProcessRuns = 20;
// Rows a transaction: the fill is the setting, not what is measured.
const int FillRows = 1000;

// Odd i goes to Newxing and even i to Codefans, and fileId is 10000 + i, so each entry's id is
// distinct. bounded(n) draws 0..n-1, so names get 2 to 4 words, introductions 8 to 27, and dates
// fall within 4000 days of 2003-01-01.
ResultItem makeEntry(QRandomGenerator &random, int i)
{
    ResultItem row;
    row.site = i % 2 ? QStringLiteral("Newxing") : QStringLiteral("Codefans");
    row.fileId = QString::number(10000 + i);
    row.name = madeUpText(random, 2 + random.bounded(3), false);
    row.intro = madeUpText(random, 8 + random.bounded(20), true);
    row.updated = QDate(2003, 1, 1).addDays(random.bounded(4000)).toString(Qt::ISODate);
    row.category = QStringLiteral("VB源码");
    row.size = QStringLiteral("%1KB").arg(1 + random.bounded(900));
    row.runEnv = QStringLiteral("Win9x/NT/2000/XP");
    row.pageUrl = QStringLiteral("http://www.codefans.net/soft/%1.shtml").arg(row.fileId);
    return row;
}

// Both fields are in milliseconds, as the callers push them.
struct Figures
{
    double median;
    double worst;
};

// Takes the vector by value, so sorting leaves the caller's copy alone. It needs at least one
// value, or ms.back() is undefined.
Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // toInt() yields 0 for text that is not a number, so such an argument fails the check below.
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    if (entries < FillRows) {
        std::fprintf(stderr, "usage: bench_indexsearch [ENTRIES], at least %d\n", FillRows);
        return 2;
    }
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick-cli");
    // The folder is deleted when main returns. The CLI runs below get it as XDG_DATA_HOME.
    QTemporaryDir dataHome;
    const QString indexPath = dataHome.filePath(QStringLiteral("tarnwick/index.sqlite"));
    {
        // A fixed seed gives the same made-up entries on every run of the benchmark.
        QRandomGenerator random(23);
        // The index lives only in this block, so it is destroyed before its files are measured and
        // before it is opened again for searching.
        EntryIndex index(indexPath);
        QElapsedTimer timer;
        timer.start();
        // Batches of FillRows rows, the last one cut short by min. For example, 2,500 entries are
        // stored as 1,000, then 1,000, then 500.
        for (int first = 0; first < entries; first += FillRows) {
            QVector<ResultItem> rows;
            for (int i = first; i < std::min(entries, first + FillRows); ++i)
                rows.append(makeEntry(random, i));
            // The last argument is true only for the first batch.
            if (!index.storePage(QStringLiteral("Codefans%vbCode"), QStringLiteral("VB源码"), rows, first == 0)
                     .stored) {
                std::fprintf(stderr, "the index failed: %s\n", qPrintable(index.error()));
                return 1;
            }
        }
        std::printf("index of %d entries filled in %.1f s\n", entries, timer.nsecsElapsed() / 1e9);
    }
    // Sums every file in the index's folder, not only the .sqlite file. For example, 150 MB over
    // 1,000,000 entries prints 15.0 MB per 100,000.
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(QFileInfo(indexPath).path()).entryInfoList(QDir::Files))
        bytes += file.size();
    std::printf("size on disk: %.1f MB per 100,000 entries\n", bytes * (100000.0 / entries) / 1e6);

    const QStringList queries = {QStringLiteral("图"), QStringLiteral("串口"), QStringLiteral("俄罗斯方块"),
                                 QStringLiteral("远程 控制"), QStringLiteral("数据库 备份")};
    std::printf("\nsearch, in-process, up to 2,000 rows fetched (%d runs each):\n", InProcessRuns);
    {
        EntryIndex index(indexPath);
        for (const QString &words : queries) {
            IndexQuery query;
            query.words = words;
            // The first run reads the pages into SQLite's cache.
            index.search(query);
            std::vector<double> ms;
            int total = 0;
            for (int run = 0; run < InProcessRuns; ++run) {
                QElapsedTimer timer;
                timer.start();
                const std::optional<IndexMatches> matches = index.search(query);
                ms.push_back(timer.nsecsElapsed() / 1e6);
                if (!matches) {
                    std::fprintf(stderr, "search failed: %s\n", qPrintable(index.error()));
                    return 1;
                }
                // Only the count from the last run is printed.
                total = matches->total;
            }
            const Figures f = figures(ms);
            std::printf("  %-12s median %6.2f ms, worst %6.2f ms (%d matches counted)\n",
                        qPrintable(QLatin1Char('"') + words + QLatin1Char('"')), f.median, f.worst, total);
        }
    }

    std::printf("\nsearch, whole tarnwick-cli processes, default limit (%d runs each):\n", ProcessRuns);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points the CLI at the temporary folder holding the index built above.
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    for (const QString &words : queries) {
        std::vector<double> ms;
        for (int run = 0; run < ProcessRuns; ++run) {
            ms.push_back(
                processSeconds(cli, QStringList{QStringLiteral("search")} + words.split(QLatin1Char(' ')), env) * 1000);
        }
        const Figures f = figures(ms);
        std::printf("  %-12s median %6.1f ms, worst %6.1f ms\n",
                    qPrintable(QLatin1Char('"') + words + QLatin1Char('"')), f.median, f.worst);
    }
    return 0;
}
