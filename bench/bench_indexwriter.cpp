// The index writer as `tarnwick-cli` shows it, side by side with another
// tarnwick-cli (argument; the figures of this one alone without it):
// - `list` of a 201-page category from loopback into a new index, and again
//   into an index that holds it already, against `list --no-index`;
// - `crawl` of every category of both sites (ten pages each) against curl
//   fetching the same pages in one process;
// - the peak memory of a crawl of 1,008,000 entries (twelve categories of
//   4,200 pages).
// Usage: bench_indexwriter [path of another tarnwick-cli]
#include "benchsupport.h"
#include "catalog/sitecatalog.h"
#include "sitepages.h"
#include "sites/site.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

const int ListPages = 200;
const int CrawlPages = 10;
const int MemoryCategories = 12;
const int MemoryPages = 4200;

// A Codefans category of `pages` pages of 20 entries, ids from `firstId`.
void serveCodefans(TestServer &server, const QString &listPath, int pages, int firstId)
{
    for (int n = 1; n <= pages + 1; ++n) {
        const auto entries = sampleEntries(QStringLiteral("第%1页条目").arg(n), n <= pages ? 20 : 0, firstId + n * 20,
                                           false);
        server.serve(QStringLiteral("%1%2.shtml").arg(listPath).arg(n),
                     TestResponse::page(gbk(codefansListPage(server.base(), entries, pages, pages * 20, n, listPath))));
    }
}

// The median time of `runs` runs of `program`, each with a data folder of its own
// (a new index); `prepare` fills the folder first when given.
double freshRuns(const QString &program, const QStringList &args, QProcessEnvironment env, int runs,
                 const QStringList &prepare = {})
{
    QList<double> seconds;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir home;
        env.insert("XDG_DATA_HOME", home.path());
        if (!prepare.isEmpty())
            processSeconds(program, prepare, env);
        seconds << processSeconds(program, args, env);
    }
    return median(seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList clis{QCoreApplication::applicationDirPath() + "/tarnwick-cli"};
    if (argc > 1)
        clis << QString::fromLocal8Bit(argv[1]);
    const char *names[] = {"this", "other"};

    // One long category.
    TestServer server;
    serveCodefans(server, "/sort/list_9_", ListPages, 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", server.base());
    env.insert("TARNWICK_NEWXING_BASE", server.base());
    const QStringList list{"list", "Codefans%vbCode"};
    std::printf("tarnwick-cli list over %d pages, median of 7 (s):\n", ListPages + 1);
    for (int c = 0; c < clis.size(); ++c) {
        const double bare = freshRuns(clis[c], list + QStringList{"--no-index"}, env, 7);
        const double fresh = freshRuns(clis[c], list, env, 7);
        const double again = freshRuns(clis[c], list, env, 7, list);
        std::printf("  %-5s --no-index %.3f; new index %.3f (%.2fx); indexed already %.3f (%.2fx)\n", names[c], bare,
                    fresh, fresh / bare, again, again / bare);
    }

    // Every category of both sites.
    TestServer sites;
    Config config;
    config.codefansBase = sites.base();
    config.newxingBase = sites.base();
    const SiteCatalog catalog(config);
    int firstId = 1000000;
    for (const CatalogSite &site : catalog.sites()) {
        for (const CatalogCategory &category : site.categories) {
            const Site *pages = catalog.siteOfCategory(category.key);
            for (int n = 1; n <= CrawlPages + 1; ++n) {
                const bool newxing = site.id == QLatin1String("Newxing");
                const auto entries = sampleEntries(QStringLiteral("条目"), n <= CrawlPages ? 20 : 0, firstId, newxing);
                firstId += 20;
                const QString body = newxing ? newxingListPage(entries, CrawlPages * 20, n, category.caption)
                                             : codefansListPage(sites.base(), entries, CrawlPages, CrawlPages * 20, n,
                                                                QUrl(category.listUrl).path(), category.caption);
                sites.serve(QUrl(pages->listPageUrl(category.listUrl, n)).path(), TestResponse::page(gbk(body)));
            }
        }
    }
    QProcessEnvironment crawlEnv = QProcessEnvironment::systemEnvironment();
    crawlEnv.insert("TARNWICK_CODEFANS_BASE", sites.base());
    crawlEnv.insert("TARNWICK_NEWXING_BASE", sites.base());
    // The pages a crawl fetches, for curl.
    sites.clearRequests();
    freshRuns(clis[0], {"crawl"}, crawlEnv, 1);
    QStringList urls;
    for (const QString &target : sites.requests())
        urls << sites.base() + target;
    const QString curl = QStandardPaths::findExecutable("curl");
    const double curlSeconds = curl.isEmpty() ? 0 : medianProcessSeconds(curl, QStringList{"-s"} + urls, crawlEnv, 7);
    std::printf("\ncrawl of every category (%d pages), median of 7 (s): curl %.3f\n", int(urls.size()), curlSeconds);
    for (int c = 0; c < clis.size(); ++c) {
        const double crawl = freshRuns(clis[c], {"crawl"}, crawlEnv, 7);
        std::printf("  %-5s crawl %.3f (%.2fx curl)\n", names[c], crawl, crawl / curlSeconds);
    }

    // A crawl of a million entries.
    TestServer large;
    QStringList keys;
    const CatalogSite &codefans = catalog.sites().first();
    for (int i = 0; i < MemoryCategories; ++i) {
        const CatalogCategory &category = codefans.categories.at(i);
        keys << category.key;
        serveCodefans(large, QUrl(category.listUrl).path(), MemoryPages, i * (MemoryPages + 1) * 20);
    }
    QProcessEnvironment largeEnv = QProcessEnvironment::systemEnvironment();
    largeEnv.insert("TARNWICK_CODEFANS_BASE", large.base());
    std::printf("\ncrawl of %d entries, peak memory:\n", MemoryCategories * MemoryPages * 20);
    for (int c = 0; c < clis.size(); ++c) {
        QTemporaryDir home;
        largeEnv.insert("XDG_DATA_HOME", home.path());
        QElapsedTimer timer;
        timer.start();
        const double kib = peakKib(clis[c], QStringList{"crawl"} + keys, largeEnv);
        const double mib = kib < 0 ? -1 : kib / 1024;
        std::printf("  %-5s %.1f MiB (%.1f s)\n", names[c], mib, timer.nsecsElapsed() / 1e9);
    }
    return 0;
}
