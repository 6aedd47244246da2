/*
 * Runs one preview at a time with two requests: the detail page, then the picture whose address
 * the site cuts from that page. pick cancels the running preview and queues begin under the
 * current pick number. A begin queued by an earlier pick finds a different number and does
 * nothing. Each handler releases its request before the next request or before end, which clears
 * the site and emits last.
 */
#include "jobs/previewcontroller.h"

#include "sites/site.h"
#include "sites/siteaddress.h"
#include "web/pagerequest.h"
#include "web/pagetext.h"

PreviewController::PreviewController(WebSession &session, const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_limits(limits)
{
}

PreviewController::~PreviewController()
{
    dropNow(m_request);
}

void PreviewController::pick(const QString &pageUrl, const Site &site)
{
    // cancel bumps m_pick. For two picks from 0, the first queues begin(1) and the second queues
    // begin(2), so begin(1) returns.
    cancel();
    m_site = &site;
    const quint64 pick = m_pick;
    // This is queued so that finished() never comes from within pick(), even for a refused
    // address.
    QMetaObject::invokeMethod(
        this, [this, pick, pageUrl] { begin(pick, pageUrl); }, Qt::QueuedConnection);
}

void PreviewController::cancel()
{
    ++m_pick;
    m_site = nullptr;
    m_request.reset();
}

void PreviewController::begin(quint64 pick, const QString &pageUrl)
{
    if (pick != m_pick)
        return;
    // A page off the site's base ends with no picture and no request.
    if (!IsOnSite(pageUrl, m_site->base())) {
        end(QByteArray());
        return;
    }
    request(pageUrl, &PreviewController::pageArrived);
}

void PreviewController::request(const QString &url, void (PreviewController::*handler)(const PageResult &))
{
    m_request = makeLater<PageRequest>(m_session, url, m_limits);
    connect(m_request.get(), &PageRequest::finished, this, handler);
    m_request->start();
}

void PreviewController::pageArrived(const PageResult &result)
{
    m_request.reset();
    // An unreadable page previews like a page without a picture.
    const QString cut = result.ok ? m_site->cutPicturePath(SitePageText(result.body)) : QString();
    // An empty cut gives an empty address without asking the site.
    const QString address = cut.isEmpty() ? QString() : m_site->pictureAddress(cut);
    if (address.isEmpty()) {
        end(QByteArray());
        return;
    }
    request(address, &PreviewController::pictureArrived);
}

void PreviewController::pictureArrived(const PageResult &result)
{
    m_request.reset();
    // A failed picture ends with empty bytes, like a page without one.
    end(result.ok ? result.body : QByteArray());
}

void PreviewController::end(const QByteArray &picture)
{
    m_site = nullptr;
    // The last thing the preview does: a slot may pick again.
    emit finished(picture);
}
