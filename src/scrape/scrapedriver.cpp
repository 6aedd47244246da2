/*
 * Wraps one ListingJob in a nested event loop, so GetList blocks until the job emits finished and
 * then turns the result into a plain return or an exception. m_run points at the Run on the
 * waiting call's stack. A reentrant GetList uses it to cancel that job and quit that loop before
 * starting its own.
 */
#include "scrape/scrapedriver.h"

#include "scrape/listingjob.h"
#include "web/pagefetcher.h"

#include <QEventLoop>

#include <new>

struct ScrapeDriver::Run
{
    ListingJob &job;
    QEventLoop &loop;
    bool superseded = false;
};

ScrapeDriver::ScrapeDriver(const PageFetcher &fetcher, const QString &codefansBase, const QString &newxingBase,
                           BrowsingState &state, ResultModel &list, StatusPanels &status)
    : m_fetcher(fetcher)
    , m_codefansBase(codefansBase)
    , m_newxingBase(newxingBase)
    , m_state(state)
    , m_list(list)
    , m_status(status)
{
}

void ScrapeDriver::GetList()
{
    // A second call arrives while an earlier one is still inside loop.exec(). Marking that run
    // superseded makes it return quietly once its loop quits.
    if (m_run) {
        m_run->superseded = true;
        m_run->job.cancel();
        m_run->loop.quit();
        m_run = nullptr;
    }

    ListingJob job(m_fetcher.session(), m_fetcher.limits(), m_codefansBase, m_newxingBase, m_state, m_list,
                   m_status);
    job.setMaxInFlight(m_maxInFlight);
    job.setTotalText(m_totalText);
    QEventLoop loop;
    ListingResult result;
    bool over = false;
    QObject::connect(&job, &ListingJob::finished, &loop, [&](const ListingResult &r) {
        result = r;
        over = true;
        loop.quit();
    });
    if (!job.start())
        return;
    Run run{job, loop};
    m_run = &run;
    loop.exec();
    // A superseding call may already have replaced m_run. Clear it only while it still points at
    // this frame's Run, which dies on return.
    if (m_run == &run)
        m_run = nullptr;
    if (run.superseded)
        return;
    m_totalText = job.totalText();
    // The loop quit without the finished signal having fired, which is reported as a cancellation.
    if (!over)
        throw FetchError("cancelled");
    if (result.outOfMemory)
        throw std::bad_alloc();
    if (result.firstPageFailed)
        throw FetchError(result.error.toStdString());
}
