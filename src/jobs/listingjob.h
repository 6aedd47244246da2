#pragma once

#include "model/resultmodel.h"
#include "util/laterptr.h"
#include "web/pagerequest.h"
#include "web/websession.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <map>

class Site;
class StatusPanels;

// How a listing ended.
struct ListingResult
{
    // The first page could not be read: it could not be fetched, or it came
    // with no row and with an HTTP error status or no list at all (a
    // maintenance page). No row came.
    bool firstPageFailed = false;
    // Memory ran out; the rows so far stay.
    bool outOfMemory = false;
    // The listing is incomplete: list page `failedPage` (from 2 up to the
    // stated page count) could not be fetched or cut; the rows before it
    // stay. 0 when every page was read.
    int failedPage = 0;
    // Why the listing failed or is incomplete, in English; empty otherwise.
    QString error;
    // The listing stopped at the row limit (see ListingJob::setMaxRows); the
    // rows up to it stay.
    bool rowLimitReached = false;
    // A page stated more pages than a listing reads (past page 32767): the
    // run read what it could, up to the page limit, the row limit or a page
    // without rows, and the rows so far stay. `statedPageCount` is the count
    // as the page wrote it.
    bool pageCountBeyondReason = false;
    QString statedPageCount;
    // The page that could not be read (the first, or `failedPage`): its
    // address, the kind of failure (None for a page that came but cannot
    // be cut) and the last answer's HTTP status.
    QString url;
    WebFailure failure = WebFailure::None;
    int status = 0;
};

// Lists one category of a site, from its list prefix: an asynchronous job
// for one run, from one start() to one finished(). Each listing is a new job.
//
// Up to maxInFlight() list pages are requested at once, but pages are parsed,
// and their rows and status texts added, strictly in page order, exactly as
// if they were fetched one after another: panel 1 tells the page count and
// the page being read, panel 2 the rows found so far, and the end writes
// "搜索结束" and the total. The page count comes from every page in turn, or
// from page 1 for a site that states it there only (see Site); no page past
// it (nor past page 32767) is requested. A failure of the first page ends
// the run with firstPageFailed; a later failed page, or one the parser
// cannot cut, ends it normally with the rows so far, and the pages after it
// are cancelled without adding anything. A page fails only once its tries
// are spent: one that fails for a passing reason is fetched again as an
// archive is (see PageRequest::setRetryPassingFailures). A failed page up to
// the stated count makes the listing incomplete (failedPage), and panel 1
// tells which page in place of "搜索结束"; the page after the count, which
// the run reads past the end, does not. A listing holds at most maxRows()
// rows: the page that would pass the limit adds what fits, and the run ends
// there with its own panel 2 text.
//
// finished() comes from the event loop, as the last thing the job does. A
// slot of any of its signals may drop the job (through a LaterPtr) or cancel
// it.
class ListingJob : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the job.
    ListingJob(WebSession &session, const WebLimits &limits, const Site &site, const QString &listPrefix,
               ResultModel &rows, StatusPanels &status, QObject *parent = nullptr);
    ~ListingJob() override;

    // At least 1; 1 fetches one page at a time.
    void setMaxInFlight(int pages);
    int maxInFlight() const { return m_maxInFlight; }

    static constexpr int DefaultMaxRows = 100000;
    void setMaxRows(int rows) { m_maxRows = rows; }
    int maxRows() const { return m_maxRows; }

    // Starts the run at list page `firstPage`; finished() comes from the
    // event loop, never from here. Called once.
    void start(int firstPage = 1);
    // Ends the run at once, without finished(); the rows so far stay.
    void cancel();
    bool isRunning() const { return m_state == State::Running; }
    // The list page being read: the first one until it has been cut, then
    // the one after the last page cut.
    int currentPage() const { return m_nextToParse; }
    // The page count as the latest page stating it wrote it; empty before.
    const QString &pageCount() const { return m_pageCountText; }

signals:
    // A page's rows have been added to the list, the first of them at
    // `firstRow`; each carries its site. A page without entries comes too,
    // but not one the parser could cut nothing from.
    void pageAdded(int page, int firstRow, const QVector<ResultItem> &rows);
    void finished(const ListingResult &result);

private:
    // Requests pages up to the bound the page count and maxInFlight allow.
    void fill();
    void pageArrived(int page, const PageResult &result);
    // Parses the pages that are next in order and have come.
    void parseReady();
    // Parses one page; false when the run ended with it.
    bool parsePage(const PageResult &result);
    void end(ListingResult result);
    void endNormally(ListingResult result = ListingResult());
    void dropPagesAfter(int page);

    enum class State { Ready, Running, Ended };

    WebSession &m_session;
    WebLimits m_limits;
    const Site &m_site;
    QString m_listPrefix;
    ResultModel &m_rows;
    StatusPanels &m_status;
    int m_maxInFlight = 4;
    int m_maxRows = DefaultMaxRows;
    // The page count the pages so far stated, as a number; 0 before one did.
    double m_statedCount = 0;
    // Field texts seen so far, which later rows share instead of copying.
    static constexpr int MaxRepeatedTexts = 4096;
    QSet<QString> m_repeated;
    State m_state = State::Ready;
    // The page parsed next, the last page requested so far, and the last page
    // that may be requested (known once a page stated the count).
    int m_firstPage = 0;
    int m_nextToParse = 0;
    int m_lastRequested = 0;
    int m_lastAllowed = 0;
    QString m_pageCountText;
    // Requests in flight; one that has ended is dropped at once, and goes
    // from the event loop.
    std::map<int, LaterPtr<PageRequest>> m_requests;
    std::map<int, PageResult> m_arrived;
};
