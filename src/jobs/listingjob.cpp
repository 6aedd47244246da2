#include "jobs/listingjob.h"

#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "model/statuspanels.h"
#include "sites/site.h"
#include "web/pagerequest.h"
#include "web/pagetext.h"


#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

constexpr int LastPage = std::numeric_limits<qint16>::max();

} // namespace

ListingJob::ListingJob(WebSession &session, const WebLimits &limits, const Site &site, const QString &listPrefix,
                       ResultModel &rows, StatusPanels &status, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_limits(limits)
    , m_site(site)
    , m_listPrefix(listPrefix)
    , m_rows(rows)
    , m_status(status)
{
}

ListingJob::~ListingJob()
{
    for (auto &request : m_requests)
        dropNow(request.second);
}

void ListingJob::setMaxInFlight(int pages)
{
    m_maxInFlight = std::max(1, pages);
}

void ListingJob::start(int firstPage)
{
    // One run a job.
    Q_ASSERT(m_state == State::Ready);
    if (m_state != State::Ready)
        return;
    m_state = State::Running;
    m_firstPage = firstPage;
    m_nextToParse = m_firstPage;
    m_lastRequested = m_firstPage - 1;
    // Until a page states the count, only the first one is known to exist.
    m_lastAllowed = m_firstPage;
    fill();
}

void ListingJob::fill()
{
    while (isRunning() && m_lastRequested < m_lastAllowed && m_lastRequested - m_nextToParse + 1 < m_maxInFlight) {
        const int page = ++m_lastRequested;
        auto request = makeLater<PageRequest>(m_session, m_site.listPageUrl(m_listPrefix, page), m_limits);
        // A list page is worth the waits an archive is.
        request->setRetryPassingFailures(true);
        connect(request.get(), &PageRequest::finished, this,
                [this, page](const PageResult &result) { pageArrived(page, result); });
        request->start();
        m_requests[page] = std::move(request);
    }
}

void ListingJob::pageArrived(int page, const PageResult &result)
{
    m_requests.erase(page);
    m_arrived[page] = result;
    parseReady();
}

void ListingJob::parseReady()
{
    while (isRunning()) {
        const auto it = m_arrived.find(m_nextToParse);
        if (it == m_arrived.end())
            break;
        const PageResult result = std::move(it->second);
        m_arrived.erase(it);
        if (!parsePage(result))
            return;
    }
    fill();
}

bool ListingJob::parsePage(const PageResult &result)
{
    const int n = m_nextToParse;
    // A page up to the count that the pages before stated must be there;
    // the one after it is read past the end and may well fail.
    const auto pageFailed = [&](const QString &reason, WebFailure failure) {
        ListingResult ended;
        ended.error = reason;
        ended.url = m_site.listPageUrl(m_listPrefix, n);
        ended.failure = failure;
        ended.status = result.status;
        return ended;
    };
    const auto incomplete = [&](const QString &reason, WebFailure failure) {
        if (n == m_firstPage || n > m_statedCount)
            return ListingResult();
        ListingResult ended = pageFailed(reason, failure);
        ended.failedPage = n;
        return ended;
    };
    if (!result.ok) {
        if (n == m_firstPage) {
            ListingResult failed = pageFailed(result.error, result.failure);
            failed.firstPageFailed = true;
            end(failed);
        } else {
            endNormally(incomplete(result.error, result.failure));
        }
        return false;
    }
    try {
        ParsedPage parsed = m_site.parseListPage(SitePageText(result.body), n, m_rows.rowCount() > 0);
        const QString siteId = m_site.id();
        for (ResultItem &row : parsed.rows) {
            row.site = siteId;
            // Texts that most rows repeat are kept once.
            for (QString *text : {&row.category, &row.runEnv, &row.size, &row.updated}) {
                const auto known = m_repeated.constFind(*text);
                if (known != m_repeated.cend())
                    *text = *known;
                else if (m_repeated.size() < MaxRepeatedTexts)
                    m_repeated.insert(*text);
            }
        }
        // A first page with no row that came with an error status, or that
        // is no list page at all, could not be read: no category is listed
        // as empty for it.
        if (n == m_firstPage && parsed.rows.isEmpty() && (result.status >= 400 || !parsed.listFound)) {
            const bool status = result.status >= 400;
            ListingResult failed = pageFailed(status ? QStringLiteral("HTTP status %1").arg(result.status)
                                                     : QStringLiteral("the page holds no list"),
                                              status ? WebFailure::HttpStatus : WebFailure::None);
            failed.firstPageFailed = true;
            end(failed);
            return false;
        }
        if (parsed.pageCount)
            m_pageCountText = *parsed.pageCount;
        // The rows are bounded: what passes the limit is left out.
        const int room = std::max(0, m_maxRows - m_rows.rowCount());
        const bool full = parsed.rows.size() > room;
        if (full)
            parsed.rows.resize(room);
        const int firstRow = m_rows.rowCount();
        m_rows.appendRows(parsed.rows);
        if (!parsed.rows.isEmpty())
            m_rows.selectRow(m_rows.rowCount() - 1);
        // A page that could not be cut counts only for the rows it gave.
        if (!parsed.failed() || !parsed.rows.isEmpty()) {
            emit pageAdded(n, firstRow, parsed.rows);
            // A slot cancelled or dropped the run.
            if (!isRunning())
                return false;
        }
        if (full) {
            ListingResult limited;
            limited.rowLimitReached = true;
            limited.statedPageCount = m_pageCountText;
            endNormally(limited);
            return false;
        }
        if (parsed.failed()) {
            const bool status = result.status >= 400;
            endNormally(incomplete(status ? QStringLiteral("HTTP status %1").arg(result.status)
                                          : QStringLiteral("the page cannot be read: ") + parsed.error,
                                   status ? WebFailure::HttpStatus : WebFailure::None));
            return false;
        }

        // The count is the one the latest page stating it gave; a text that
        // is no number ends the run. A count past the last page a listing
        // reads is beyond reason: the run reads on up to a limit or to a
        // page without rows, and tells it.
        bool isNumber = false;
        const double pageCount = m_pageCountText.toDouble(&isNumber);
        const bool beyondReason = isNumber && !std::isnan(pageCount) && pageCount > LastPage;
        if (!isNumber || std::isnan(pageCount) || n > pageCount || n == LastPage
            || (beyondReason && parsed.rows.isEmpty())) {
            ListingResult ended;
            ended.pageCountBeyondReason = beyondReason;
            ended.statedPageCount = m_pageCountText;
            endNormally(ended);
            return false;
        }
        m_statedCount = pageCount;
        m_nextToParse = n + 1;
        m_status.setPanelText(1, ListingPageText(m_pageCountText, n + 1));
        m_status.setPanelText(2, ListingProgressText(m_rows.rowCount()));
        // The run reads on until the page after the count, as one page at a
        // time would; a count that shrank drops the pages past it.
        m_lastAllowed = int(std::min<double>(std::floor(pageCount) + 1, LastPage));
        dropPagesAfter(m_lastAllowed);
        return true;
    } catch (const std::bad_alloc &) {
        ListingResult failed;
        failed.outOfMemory = true;
        failed.error = QStringLiteral("out of memory");
        failed.failure = WebFailure::OutOfMemory;
        end(failed);
        return false;
    }
}

void ListingJob::dropPagesAfter(int page)
{
    m_arrived.erase(m_arrived.upper_bound(page), m_arrived.end());
    m_requests.erase(m_requests.upper_bound(page), m_requests.end());
    m_lastRequested = std::min(m_lastRequested, page);
}

void ListingJob::endNormally(ListingResult result)
{
    m_status.setPanelText(1, result.failedPage > 0 ? ListingIncompleteText(result.failedPage) : ListingEndText());
    m_status.setPanelText(2, result.rowLimitReached || result.pageCountBeyondReason ? ListingLimitText(m_rows.rowCount())
                                                    : ListingFoundText(m_rows.rowCount()));
    m_rows.finishListing();
    end(result);
}

void ListingJob::end(ListingResult result)
{
    cancel();
    emit finished(result);
}

void ListingJob::cancel()
{
    m_state = State::Ended;
    m_requests.clear();
    m_arrived.clear();
}
