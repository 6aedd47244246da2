// The index, side by side in one run:
// - searches in 100,000 made-up entries (Chinese names and introductions of
//   the sites' usual lengths): median and worst of 200 queries each of one,
//   two and three or more characters and of two words, in-process (the
//   window's 2,000 rows fetched) and as whole `tarnwick-cli search` runs;
// - the index's size on disk per 100,000 entries, and how fast it fills;
// - a 4,000-row listing from loopback with the index on and off;
// - `tarnwick-cli crawl` of every sample-site category against the same
//   categories listed one by one with `tarnwick-cli list`.
#include "benchsupport.h"
#include "jobs/listingindexer.h"
#include "jobs/listingjob.h"
#include "recordingpanels.h"
#include "sitepages.h"
#include "sites/codefans/codefanssite.h"
#include "store/entryindex.h"
#include "store/indexwriter.h"
#include "testserver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int Entries = 100000;
const int Queries = 200;
const int ProcessQueries = 50;
const int ListingPages = 200;

QVector<ResultItem> makeEntries(QRandomGenerator &random)
{
    QVector<ResultItem> all;
    all.reserve(Entries);
    for (int i = 0; i < Entries; ++i) {
        ResultItem row;
        row.site = i % 2 ? QStringLiteral("Newxing") : QStringLiteral("Codefans");
        row.fileId = QString::number(10000 + i);
        row.name = madeUpText(random, 2 + random.bounded(3), false);
        row.intro = madeUpText(random, 8 + random.bounded(20), true);
        row.updated = QDate(2005, 1, 1).addDays(random.bounded(3300)).toString(Qt::ISODate);
        row.category = QStringLiteral("VB源码");
        row.size = QStringLiteral("%1KB").arg(1 + random.bounded(900));
        row.runEnv = QStringLiteral("Win9x/NT/2000/XP");
        row.pageUrl = QStringLiteral("http://www.codefans.net/soft/%1.shtml").arg(row.fileId);
        all.append(row);
    }
    return all;
}

// A piece of `length` characters (one word's worth: no punctuation) of a
// random entry's name or introduction, so that every query finds something.
QString piece(QRandomGenerator &random, const QVector<ResultItem> &entries, int length)
{
    for (;;) {
        const ResultItem &row = entries.at(random.bounded(int(entries.size())));
        const QString text = random.bounded(2) ? row.name : row.intro;
        if (text.size() < length)
            continue;
        const QString cut = text.mid(random.bounded(int(text.size()) - length + 1), length);
        if (!cut.contains(QStringLiteral("，")) && !cut.contains(QStringLiteral("。")))
            return cut;
    }
}

struct Figures
{
    double median;
    double worst;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// One listing of the whole category, with the index or without; the
// listing's own time, and the time until the index had stored it.
struct ListingTimes
{
    double listing;
    double stored;
    double cpu; // the listing thread's
};

// Runs the event loop until the writer has done every page handed over.
void waitForIndex(IndexWriter &writer)
{
    if (writer.isIdle())
        return;
    QEventLoop loop;
    QObject::connect(&writer, &IndexWriter::allDone, &loop, &QEventLoop::quit);
    loop.exec();
}

ListingTimes listOnce(const QString &base, const QString &indexPath)
{
    WebSession web;
    CodefansSite site(base);
    ResultModel rows;
    RecordingPanels panels;
    std::unique_ptr<IndexWriter> writer;
    std::unique_ptr<ListingIndexer> indexer;
    ListingJob job(web, WebLimits(), site, base + "/sort/list_9_", rows, panels);
    if (!indexPath.isEmpty()) {
        writer = std::make_unique<IndexWriter>(indexPath);
        indexer = std::make_unique<ListingIndexer>(*writer, "Codefans%vbCode", "VB源码", &rows);
        indexer->follow(job);
    }
    QEventLoop loop;
    QObject::connect(&job, &ListingJob::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    const double cpuBefore = threadCpuSeconds();
    timer.start();
    job.start();
    loop.exec();
    const double listing = timer.nsecsElapsed() / 1e9;
    const double cpu = threadCpuSeconds() - cpuBefore;
    if (writer)
        waitForIndex(*writer);
    if (rows.rowCount() != ListingPages * 20)
        std::fprintf(stderr, "listed %d rows\n", rows.rowCount());
    return {listing, timer.nsecsElapsed() / 1e9, cpu};
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString cli = QCoreApplication::applicationDirPath() + "/tarnwick-cli";
    QRandomGenerator random(19);

    // The index of 100,000 entries, filled a list page at a time.
    QTemporaryDir dataHome;
    const QString indexPath = dataHome.filePath("tarnwick/index.sqlite");
    const QVector<ResultItem> entries = makeEntries(random);
    {
        EntryIndex index(indexPath);
        QElapsedTimer timer;
        timer.start();
        for (int first = 0; first < Entries; first += 20) {
            if (!index.storePage("Codefans%vbCode", "VB源码", entries.mid(first, 20), first == 0).stored) {
                std::fprintf(stderr, "the index failed: %s\n", qPrintable(index.error()));
                return 1;
            }
        }
        std::printf("index of %d entries filled 20 a transaction in %.1f s (%.2f ms a page)\n", Entries,
                    timer.nsecsElapsed() / 1e9, timer.nsecsElapsed() / 1e6 / (Entries / 20));
    }
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(QFileInfo(indexPath).path()).entryInfoList(QDir::Files))
        bytes += file.size();
    std::printf("size on disk: %.1f MB per 100,000 entries\n", bytes * (100000.0 / Entries) / 1e6);

    // The queries.
    const char *const kinds[] = {"one character", "two characters", "three or more", "two words"};
    QVector<QStringList> queries(4);
    for (int i = 0; i < Queries; ++i) {
        queries[0] << piece(random, entries, 1);
        queries[1] << piece(random, entries, 2);
        queries[2] << piece(random, entries, 3 + random.bounded(4));
        queries[3] << piece(random, entries, 2) + QLatin1Char(' ') + piece(random, entries, 2 + random.bounded(2));
    }
    {
        EntryIndex index(indexPath);
        // The first search of a connection reads everything from the file.
        {
            IndexQuery query;
            query.words = queries[0].first();
            QElapsedTimer timer;
            timer.start();
            index.search(query);
            std::printf("\nthe first search of a new connection (\"%s\", SQLite's cache empty): %.2f ms\n",
                        qPrintable(query.words), timer.nsecsElapsed() / 1e6);
        }
        std::printf("search, in-process, up to 2,000 rows fetched (%d queries each):\n", Queries);
        for (int k = 0; k < 4; ++k) {
            std::vector<double> ms;
            std::vector<double> found;
            for (const QString &words : queries[k]) {
                IndexQuery query;
                query.words = words;
                QElapsedTimer timer;
                timer.start();
                const std::optional<IndexMatches> matches = index.search(query);
                ms.push_back(timer.nsecsElapsed() / 1e6);
                if (!matches) {
                    std::fprintf(stderr, "search failed: %s\n", qPrintable(index.error()));
                    return 1;
                }
                found.push_back(matches->total);
            }
            const Figures f = figures(ms);
            std::printf("  %-15s median %6.2f ms, worst %6.2f ms (median %.0f matches)\n", kinds[k], f.median, f.worst,
                        figures(found).median);
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", dataHome.path());
    std::printf("\nsearch, whole tarnwick-cli processes, default limit (%d queries each):\n", ProcessQueries);
    std::vector<double> start;
    for (int i = 0; i < 9; ++i)
        start.push_back(processSeconds(cli, {"--version"}, env) * 1000);
    std::printf("  (tarnwick-cli --version alone: median %.1f ms)\n", figures(start).median);
    for (int k = 0; k < 4; ++k) {
        std::vector<double> ms;
        for (int i = 0; i < ProcessQueries; ++i)
            ms.push_back(processSeconds(cli, QStringList{"search"} + queries[k][i].split(' '), env) * 1000);
        const Figures f = figures(ms);
        std::printf("  %-15s median %6.1f ms, worst %6.1f ms\n", kinds[k], f.median, f.worst);
    }

    // A 4,000-row listing with the index and without, taking turns.
    TestServer server;
    for (int n = 1; n <= ListingPages + 1; ++n) {
        const auto rows = sampleEntries(QStringLiteral("第%1页条目").arg(n), n <= ListingPages ? 20 : 0, n * 100,
                                        false);
        server.serve(QStringLiteral("/sort/list_9_%1.shtml").arg(n),
                     TestResponse::page(gbk(codefansListPage(server.base(), rows, ListingPages, ListingPages * 20))));
    }
    std::vector<double> off;
    std::vector<double> on;
    std::vector<double> stored;
    std::vector<double> jobCpuOff;
    std::vector<double> jobCpuOn;
    for (int round = 0; round < 5; ++round) {
        const ListingTimes plain = listOnce(server.base(), QString());
        off.push_back(plain.listing);
        jobCpuOff.push_back(plain.cpu);
        // A new index each time: every row is a new entry.
        QTemporaryDir fresh;
        const ListingTimes times = listOnce(server.base(), fresh.filePath("index.sqlite"));
        on.push_back(times.listing);
        stored.push_back(times.stored);
        jobCpuOn.push_back(times.cpu);
    }
    const double offMedian = figures(off).median;
    const double onMedian = figures(on).median;
    std::printf("\nlisting of %d rows from loopback (median of 5):\n"
                "  the listing job: index off %.3f s, on %.3f s (%.2fx); its thread's CPU off %.3f s, on %.3f s; "
                "every page stored after %.3f s\n",
                ListingPages * 20, offMedian, onMedian, onMedian / offMedian, figures(jobCpuOff).median,
                figures(jobCpuOn).median, figures(stored).median);
    // The whole `tarnwick-cli list`, which waits for the index before it
    // ends; "off" is an index whose folder cannot be made, which fails at once.
    {
        QTemporaryDir homes;
        QFile blocker(homes.filePath("file"));
        blocker.open(QIODevice::WriteOnly);
        QProcessEnvironment listEnv = env;
        listEnv.insert("TARNWICK_CODEFANS_BASE", server.base());
        listEnv.insert("XDG_DATA_HOME", blocker.fileName());
        const double cliOff = medianProcessSeconds(cli, {"list", "Codefans%vbCode"}, listEnv, 5);
        std::vector<double> cliOn;
        for (int round = 0; round < 5; ++round) {
            QTemporaryDir fresh;
            listEnv.insert("XDG_DATA_HOME", fresh.path());
            cliOn.push_back(processSeconds(cli, {"list", "Codefans%vbCode"}, listEnv));
        }
        std::printf("  tarnwick-cli list: index off %.3f s, on %.3f s (%.2fx)\n", cliOff, figures(cliOn).median,
                    figures(cliOn).median / cliOff);
    }
    // The same in the window: the listing's end as the user sees it, and
    // the CPU the window's thread spent on it.
    std::vector<double> windowOff;
    std::vector<double> windowOn;
    std::vector<double> cpuOff;
    std::vector<double> cpuOn;
    for (int round = 0; round < 5; ++round) {
        for (const bool indexed : {false, true}) {
            QTemporaryDir fresh;
            BenchWindow window(server.base(), QString(), indexed ? fresh.filePath("index.sqlite") : QString());
            const double cpuBefore = threadCpuSeconds();
            QElapsedTimer timer;
            timer.start();
            window.list();
            (indexed ? windowOn : windowOff).push_back(timer.nsecsElapsed() / 1e9);
            (indexed ? cpuOn : cpuOff).push_back(threadCpuSeconds() - cpuBefore);
            if (IndexWriter *writer = window.session().runningIndexWriter())
                waitForIndex(*writer);
        }
    }
    std::printf("  the window: index off %.3f s, on %.3f s (%.2fx); its thread's CPU off %.3f s, on %.3f s (%.2fx)\n",
                figures(windowOff).median, figures(windowOn).median,
                figures(windowOn).median / figures(windowOff).median, figures(cpuOff).median, figures(cpuOn).median,
                figures(cpuOn).median / figures(cpuOff).median);

    // Every sample-site category: one crawl against one list a category.
    QProcess sites;
    sites.start(QCoreApplication::applicationDirPath() + "/tarnwick-sample-sites", QStringList());
    QByteArray bases;
    while (bases.count('\n') < 2 && sites.waitForReadyRead(30000))
        bases += sites.readAllStandardOutput();
    for (const QByteArray &line : bases.trimmed().split('\n')) {
        const int eq = line.indexOf('=');
        env.insert(QString::fromLatin1(line.left(eq)), QString::fromLatin1(line.mid(eq + 1)));
    }
    QStringList keys;
    const SiteCatalog catalog{Config()};
    for (const CatalogSite &site : catalog.sites()) {
        for (const CatalogCategory &category : site.categories)
            keys << category.key;
    }
    std::vector<double> crawls;
    std::vector<double> lists;
    for (int round = 0; round < 3; ++round) {
        QTemporaryDir crawlHome;
        env.insert("XDG_DATA_HOME", crawlHome.path());
        crawls.push_back(processSeconds(cli, {"crawl"}, env));
        QTemporaryDir listHome;
        env.insert("XDG_DATA_HOME", listHome.path());
        double sum = 0;
        for (const QString &key : keys)
            sum += processSeconds(cli, {"list", key}, env);
        lists.push_back(sum);
    }
    sites.terminate();
    sites.waitForFinished();
    std::printf("\nevery sample-site category (%d, median of 3): tarnwick-cli crawl %.3f s; "
                "tarnwick-cli list one by one %.3f s (%.2fx the crawl)\n",
                int(keys.size()), figures(crawls).median, figures(lists).median,
                figures(lists).median / figures(crawls).median);
    return 0;
}
