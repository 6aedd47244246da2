#include "cli/crawlcommand.h"

#include "cli/jsonline.h"
#include "cli/categorylisting.h"
#include "cli/stderrpanels.h"
#include "cli/terminaltext.h"
#include "jobs/listingindexer.h"
#include "jobs/listingjob.h"
#include "model/resultmodel.h"
#include "session/session.h"
#include "store/indexwriter.h"
#include "util/laterptr.h"
#include "util/stopsignals.h"
#include "util/throttle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <memory>

namespace {

struct Category
{
    QString key;
    QString caption; // the site's and the category's
};

// One category's listing, until its line is printed.
struct CategoryRun
{
    Category category;
    std::unique_ptr<ListingIndexer> indexer;
    bool ended = false;
    QString error;
};

// How long a stopped crawl waits for the pages listed before the stop.
constexpr int StopWaitMs = 300;
// The list pages that may wait for the index: past them the crawl waits
// for the writer, so that its memory stays bounded whatever the site's size.
constexpr int MaxPagesWaiting = 32;

class Crawl : public QObject
{
public:
    Crawl(Session &session, IndexWriter &writer, const QVector<Category> &categories, int pagesInFlight,
          bool redraw)
        : m_session(session)
        , m_writer(writer)
        , m_categories(categories)
        , m_pagesInFlight(pagesInFlight)
        , m_terminal(redraw)
        , m_progress(100, [this] { showProgress(); })
    {
        // Storing is the crawl's whole job: an index that cannot be used
        // ends it. Pages that another program's lock kept out fail their
        // category, and the crawl goes on.
        connect(&m_writer, &IndexWriter::failed, this, [this](const QString &path, const QString &error) {
            clearProgress();
            PrintError(QStringLiteral("tarnwick-cli: the index %1 cannot be used (%2); the crawl stops").arg(path, error));
            m_indexError = error;
            stop(QStringLiteral("not stored: ") + error);
        });
        connect(&m_writer, &IndexWriter::notStored, this, [this](const QString &path, const QString &error) {
            clearProgress();
            PrintError(QStringLiteral("tarnwick-cli: another program holds the index %1 (%2); pages listed meanwhile "
                                      "are not stored")
                           .arg(path, error));
            m_indexError = error;
        });
    }

    int run()
    {
        m_elapsed.start();
        int stopSignal = 0;
        {
            const StopSignals stopSignals([this] { stop(); });
            if (!stopSignals.active()) {
                PrintError(QStringLiteral("tarnwick-cli: cannot catch Ctrl-C"));
                return 1;
            }
            m_stopSignals = &stopSignals;
            m_writer.open();
            QMetaObject::invokeMethod(this, &Crawl::next, Qt::QueuedConnection);
            QCoreApplication::exec();
            stopSignal = stopSignals.first();
            m_stopSignals = nullptr;
        }
        waitForTheIndex();
        clearProgress();
        while (!m_runs.empty())
            printFront();
        if (stopSignal != 0)
            return 128 + stopSignal;
        return m_failed || m_stopped || !m_indexError.isEmpty() ? 1 : 0;
    }

private:
    // Runs the main loop until the pages listed so far are stored, in
    // moments unless the index waits for another program; a stopped crawl
    // waits StopWaitMs for that, then passes over the pages left.
    void waitForTheIndex()
    {
        if (m_writer.isIdle())
            return;
        QObject waiting;
        connect(&m_writer, &IndexWriter::allDone, &waiting, [] { QCoreApplication::exit(0); });
        if (m_stopped)
            QTimer::singleShot(StopWaitMs, &waiting, [this] { m_writer.stop(); });
        QCoreApplication::exec();
    }

    void next()
    {
        if (m_stopped)
            return;
        if (m_next == m_categories.size()) {
            // Only a crawl that listed every category whole is one.
            if (!m_failed)
                m_writer.setLastCrawl(QDateTime::currentDateTimeUtc());
            QCoreApplication::exit(0);
            return;
        }
        const Category &category = m_categories.at(m_next++);
        const Site *site = m_session.catalog().siteOfCategory(category.key);
        m_rows.clear();
        auto run = std::make_unique<CategoryRun>();
        run->category = category;
        run->indexer = std::make_unique<ListingIndexer>(m_writer, category.key,
                                                        m_session.catalog().category(category.key)->caption);
        connect(run->indexer.get(), &ListingIndexer::settledNow, this, &Crawl::printDone);
        m_job = makeLater<ListingJob>(m_session.web(), m_session.limits(), *site,
                                      *m_session.catalog().listUrl(category.key), m_rows, m_panels);
        m_job->setMaxInFlight(m_pagesInFlight);
        run->indexer->follow(*m_job);
        connect(m_job.get(), &ListingJob::pageAdded, this, [this] {
            m_progress.changed();
            waitForRoom();
        });
        connect(m_job.get(), &ListingJob::finished, this, &Crawl::listingEnded);
        m_runs.push_back(std::move(run));
        m_job->start();
        m_progress.reset();
        m_progress.changed();
    }

    void listingEnded(const ListingResult &result)
    {
        CategoryRun &run = *m_runs.back();
        run.ended = true;
        if (result.firstPageFailed) {
            run.error = FirstPageFailureText(result);
        } else if (result.outOfMemory) {
            run.error = result.error;
        } else if (result.pageCountBeyondReason) {
            run.error = BeyondReasonText(result, m_rows.rowCount());
        } else if (result.failedPage > 0) {
            run.error = QStringLiteral("list page %1 could not be read (%2)")
                            .arg(result.failedPage)
                            .arg(result.error);
        } else if (result.rowLimitReached) {
            run.error = QStringLiteral("stopped at the row limit of %1").arg(m_job->maxRows());
        }
        m_failed = m_failed || !run.error.isEmpty();
        m_job.reset();
        printDone();
        next();
    }

    // Holds the listing (and the event loop) while the writer is more than
    // MaxPagesWaiting pages behind; a stop signal ends the wait, so that
    // the loop can run its stop.
    void waitForRoom()
    {
        while (!m_stopped && !m_writer.waitForRoom(MaxPagesWaiting, 50)) {
            if (m_stopSignals && m_stopSignals->pending())
                return;
        }
    }

    void stop(const QString &why = QStringLiteral("stopped"))
    {
        if (m_stopped)
            return;
        m_stopped = true;
        if (m_job) {
            m_job.reset();
            m_runs.back()->ended = true;
            m_runs.back()->error = why;
        }
        QCoreApplication::exit(0);
    }

    // The lines of the categories at the front that are listed and stored.
    void printDone()
    {
        while (!m_runs.empty() && m_runs.front()->ended && m_runs.front()->indexer->settled())
            printFront();
    }

    void printFront()
    {
        const CategoryRun &run = *m_runs.front();
        const ListingIndexer &indexer = *run.indexer;
        QString error = run.error;
        if (error.isEmpty() && indexer.storedPages() < indexer.pages()) {
            error = m_indexError.isEmpty() ? QStringLiteral("stopped") : QStringLiteral("not stored: ") + m_indexError;
        }
        clearProgress();
        const bool written = JsonLine()
                                 .add("key", run.category.key)
                                 .add("pages", qint64(indexer.pages()))
                                 .add("rows", qint64(indexer.rows()))
                                 .add("newRows", qint64(indexer.newRows()))
                                 .add("error", error)
                                 .print();
        m_runs.pop_front();
        // The reader went: the crawl stops, keeping what it stored.
        if (!written || std::fflush(stdout) != 0)
            stop();
    }

    // "源码爱好者/VB源码  page 3 of 12  57 rows  0:04", over the line before.
    void showProgress()
    {
        if (!m_terminal || !m_job)
            return;
        const QString count = m_job->pageCount().isEmpty() ? QStringLiteral("?") : m_job->pageCount();
        const qint64 seconds = m_elapsed.elapsed() / 1000;
        const QString text = QStringLiteral("%1  page %2 of %3  %4 rows  %5:%6")
                                 .arg(m_runs.back()->category.caption)
                                 .arg(m_job->currentPage())
                                 .arg(count)
                                 .arg(m_rows.rowCount())
                                 .arg(seconds / 60)
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        const QByteArray line = "\r" + TerminalText(text) + "\033[K";
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
        m_progressShown = true;
    }

    void clearProgress()
    {
        if (!m_progressShown)
            return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        m_progressShown = false;
    }

    Session &m_session;
    IndexWriter &m_writer;
    QVector<Category> m_categories;
    int m_pagesInFlight;
    bool m_terminal; // the progress line is drawn in place
    Throttle m_progress;
    bool m_progressShown = false;
    QElapsedTimer m_elapsed;
    const StopSignals *m_stopSignals = nullptr;
    int m_next = 0;
    ResultModel m_rows;
    NoPanels m_panels;
    LaterPtr<ListingJob> m_job;
    // Listed or being listed, their lines not yet printed, in order.
    std::deque<std::unique_ptr<CategoryRun>> m_runs;
    bool m_failed = false;
    bool m_stopped = false;
    QString m_indexError;
};

} // namespace

int runCrawlCommand(const CommandArgs &args, Session &session)
{
    QVector<Category> categories;
    const SiteCatalog &catalog = session.catalog();
    if (args.positional.isEmpty()) {
        for (const CatalogSite &site : catalog.sites()) {
            for (const CatalogCategory &category : site.categories)
                categories.append({category.key, site.caption + QLatin1Char('/') + category.caption});
        }
    }
    for (const QString &key : args.positional) {
        const CatalogCategory *category = catalog.category(key);
        if (!category) {
            PrintNotACategoryKey(key);
            return 2;
        }
        const Site *site = catalog.siteOfCategory(key);
        categories.append({key, site->caption() + QLatin1Char('/') + category->caption});
    }
    IndexWriter *writer = openIndexWriter(session);
    Crawl crawl(session, *writer, categories, args.options.value(QStringLiteral("jobs"), QStringLiteral("4")).toInt(),
                args.stderrUse.redraw);
    return crawl.run();
}
