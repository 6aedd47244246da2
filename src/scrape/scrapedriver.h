#pragma once

#include <QString>

struct BrowsingState;
class PageFetcher;
class ResultModel;
class StatusPanels;

// Runs listings for the window and the command line: a blocking wait over a
// ListingJob, until both drive the job directly.
class ScrapeDriver
{
public:
    ScrapeDriver(const PageFetcher &fetcher, const QString &codefansBase, const QString &newxingBase,
                 BrowsingState &state, ResultModel &list, StatusPanels &status);

    // How many list pages a run may request at once; at least 1.
    void setMaxInFlight(int pages) { m_maxInFlight = pages; }

    // Runs one listing for CurrentSite and CurrentListUrl from CurrentPage on
    // (see ListingJob). Returns at once when CurrentSite names no site. A
    // failure of the run's first fetch is thrown (FetchError), and so is
    // running out of memory (std::bad_alloc); any later failure ends the run
    // normally, keeping the rows so far. A run started while this one waits
    // supersedes it: this one then returns without touching the list or the
    // status bar again.
    void GetList();

    // The category's entry total as cut from a list page; kept between runs.
    const QString &TotalText() const { return m_totalText; }

private:
    struct Run;

    const PageFetcher &m_fetcher;
    QString m_codefansBase;
    QString m_newxingBase;
    BrowsingState &m_state;
    ResultModel &m_list;
    StatusPanels &m_status;
    QString m_totalText;
    int m_maxInFlight = 4;
    // The run that is waiting, if any.
    Run *m_run = nullptr;
};
