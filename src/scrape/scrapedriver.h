#pragma once

#include <QString>

struct BrowsingState;
class PageFetcher;
class ResultModel;
class StatusPanels;

// Panel 1 while a listing runs: the page count and the page being read.
QString ListingPageText(const QString &pageCount, int page);

// Lists one category: fetches its list pages one after another, hands each to
// the site's parser and reports progress in status panels 1 and 2.
class ScrapeDriver
{
public:
    ScrapeDriver(const PageFetcher &fetcher, const QString &codefansBase, const QString &newxingBase,
                 BrowsingState &state, ResultModel &list, StatusPanels &status);

    // Runs one listing for CurrentSite and CurrentListUrl from CurrentPage on.
    // Returns at once when CurrentSite names no site. A failure of the run's
    // first fetch is thrown (FetchError); any later failure ends the run
    // normally, keeping the rows so far. A run started while this one waits
    // for a page supersedes it: this one then returns without touching the
    // list or the status bar again.
    void GetList();

    // The category's entry total as cut from a list page; kept between runs.
    const QString &TotalText() const { return m_totalText; }

private:
    QString pageUrl(bool codefans) const;
    void writeProgress(const QString &pageCount);
    void finish();

    const PageFetcher &m_fetcher;
    QString m_codefansBase;
    QString m_newxingBase;
    BrowsingState &m_state;
    ResultModel &m_list;
    StatusPanels &m_status;
    QString m_totalText;
    quint64 m_runs = 0;
};
