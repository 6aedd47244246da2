#include "scrape/scrapedriver.h"

#include "catalog/browsingstate.h"
#include "catalog/sitecatalog.h"
#include "scrape/codefansparser.h"
#include "scrape/newxingparser.h"
#include "scrape/resultmodel.h"
#include "scrape/scrapeerror.h"
#include "scrape/statuspanels.h"
#include "scrape/textcuts.h"
#include "web/pagefetcher.h"

#include <limits>
#include <new>

namespace {

const QString Charset = QStringLiteral("gb2312");

} // namespace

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

QString ScrapeDriver::pageUrl(bool codefans) const
{
    const QString n = QString::number(m_state.CurrentPage);
    if (codefans)
        return m_state.CurrentListUrl + n + QStringLiteral(".shtml");
    if (m_state.CurrentPage == 1)
        return m_state.CurrentListUrl;
    QString dir = DropHead(m_state.CurrentListUrl, QStringLiteral("Code/"), 0);
    dir = ReplaceAll(DropHead(dir, QStringLiteral("/"), 0), QStringLiteral("/"), QString());
    return m_newxingBase + QStringLiteral("/Code/") + dir + QStringLiteral("/index_") + n + QStringLiteral(".html");
}

QString ListingPageText(const QString &pageCount, int page)
{
    return QStringLiteral("共") + pageCount + QStringLiteral("页,正在查找第") + QString::number(page)
        + QStringLiteral("页资源信息。");
}

void ScrapeDriver::writeProgress(const QString &pageCount)
{
    m_status.setPanelText(1, ListingPageText(pageCount, m_state.CurrentPage));
    m_status.setPanelText(2, QStringLiteral("正在分析数据，请稍候。。当前已经找到：")
                              + QString::number(m_list.rowCount()) + QStringLiteral("条资源"));
}

void ScrapeDriver::finish()
{
    m_status.setPanelText(1, QStringLiteral("搜索结束"));
    m_status.setPanelText(2, QStringLiteral("共找到：") + QString::number(m_list.rowCount()) + QStringLiteral("条资源"));
    m_list.finishListing();
}

void ScrapeDriver::GetList()
{
    const quint64 run = ++m_runs;
    const auto superseded = [this, run] { return run != m_runs; };

    const QString site = m_state.CurrentSite.toLower();
    const bool codefans = site == SiteCatalog::CodefansId.toLower();
    if (!codefans && site != SiteCatalog::NewxingId.toLower())
        return;

    QString page;
    try {
        page = m_fetcher.GetPageText(pageUrl(codefans), Charset);
    } catch (const FetchError &) {
        if (superseded())
            return;
        throw;
    }

    QString codefansPageCount;
    qint32 newxingPageCount = 0;
    try {
        for (;;) {
            if (superseded())
                return;
            const int n = m_state.CurrentPage;
            const ParsedPage parsed = codefans ? ParseCodefansPage(page, m_codefansBase)
                                               : ParseNewxingPage(page, n, m_newxingBase, m_list.rowCount() > 0);
            if (parsed.totalText)
                m_totalText = *parsed.totalText;
            if (parsed.pageCount) {
                if (codefans)
                    codefansPageCount = *parsed.pageCount;
                else
                    newxingPageCount = parsed.pageCount->toInt();
            }
            m_list.appendRows(parsed.rows);
            if (!parsed.rows.isEmpty())
                m_list.selectRow(m_list.rowCount() - 1);
            if (parsed.failed())
                throw ScrapeError(parsed.error.toStdString());

            double pageCount = newxingPageCount;
            if (codefans) {
                bool isNumber = false;
                pageCount = codefansPageCount.toDouble(&isNumber);
                if (!isNumber || !qIsFinite(pageCount))
                    throw ScrapeError("page count is not a number: " + codefansPageCount.toStdString());
            }
            if (m_state.CurrentPage > pageCount) {
                finish();
                return;
            }
            if (m_state.CurrentPage == std::numeric_limits<qint16>::max())
                throw ScrapeError("page number past 32767");
            ++m_state.CurrentPage;
            writeProgress(codefans ? codefansPageCount : QString::number(newxingPageCount));
            page = m_fetcher.GetPageText(pageUrl(codefans), Charset);
        }
    } catch (const std::bad_alloc &) {
        // Running out of memory is never the normal end of a listing.
        throw;
    } catch (const std::exception &) {
        if (superseded())
            return;
        finish();
    }
}
