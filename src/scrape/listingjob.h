#pragma once

#include "catalog/site.h"
#include "web/pagerequest.h"
#include "web/websession.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

struct BrowsingState;
struct Config;
class ResultModel;
class StatusPanels;

// How a listing ended.
struct ListingResult
{
    // The first page could not be read: no row came, `error` says why.
    bool firstPageFailed = false;
    // Memory ran out; the rows so far stay.
    bool outOfMemory = false;
    QString error;
};

// Lists one category, for BrowsingState's site and listUrl
// from page on: an asynchronous job that ends with one finished().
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
// are cancelled without adding anything.
class ListingJob : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the job.
    ListingJob(WebSession &session, const WebLimits &limits, const Config &config, BrowsingState &state,
               ResultModel &rows, StatusPanels &status, QObject *parent = nullptr);
    ~ListingJob() override;

    // At least 1; 1 fetches one page at a time.
    void setMaxInFlight(int pages);
    int maxInFlight() const { return m_maxInFlight; }

    // Starts the run; finished() comes from the event loop, never from here.
    // Returns false, and nothing happens, when site names no site.
    bool start();
    // Ends the run at once, without finished(); the rows so far stay.
    void cancel();
    // The total a previous run cut, kept until a page states another.
    void setTotalText(const QString &total) { m_totalText = total; }
    bool isRunning() const { return m_running; }

    // The category's entry total as cut from a list page.
    const QString &totalText() const { return m_totalText; }

signals:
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
    void endNormally();
    void dropPagesAfter(int page);

    WebSession &m_session;
    WebLimits m_limits;
    const Config &m_config;
    BrowsingState &m_state;
    ResultModel &m_rows;
    StatusPanels &m_status;
    int m_maxInFlight = 4;
    // The site of the running listing.
    std::optional<Site> m_site;
    bool m_running = false;
    // The page parsed next, the last page requested so far, and the last page
    // that may be requested (known once a page stated the count).
    int m_firstPage = 0;
    int m_nextToParse = 0;
    int m_lastRequested = 0;
    int m_lastAllowed = 0;
    QString m_pageCountText;
    QString m_totalText;
    std::map<int, std::unique_ptr<PageRequest>> m_requests;
    std::map<int, PageResult> m_arrived;
    // The request whose end is being reported: still on the call stack.
    std::unique_ptr<PageRequest> m_spent;
};

// Panel 1 while a listing runs: the page count and the page being read.
QString ListingPageText(const QString &pageCount, int page);
