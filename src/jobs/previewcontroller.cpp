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

PreviewController::~PreviewController() = default;

void PreviewController::pick(const QString &pageUrl, const Site &site)
{
    cancel();
    m_site = &site;
    emit started();
    if (!IsOnSite(pageUrl, m_site->base())) {
        emit finished(QByteArray());
        return;
    }
    request(pageUrl, &PreviewController::pageArrived);
}

void PreviewController::cancel()
{
    if (m_request)
        m_request->abort();
    m_request.reset();
}

void PreviewController::request(const QString &url, void (PreviewController::*handler)(const PageResult &))
{
    m_request = std::make_unique<PageRequest>(m_session, url, m_limits);
    connect(m_request.get(), &PageRequest::finished, this, handler);
    m_request->start();
}

void PreviewController::pageArrived(const PageResult &result)
{
    m_spent = std::move(m_request);
    // An unreadable page previews like a page without a picture.
    const QString cut = result.ok ? m_site->cutPicturePath(SitePageText(result.body)) : QString();
    const QString address = cut.isEmpty() ? QString() : m_site->pictureAddress(cut);
    if (address.isEmpty()) {
        emit finished(QByteArray());
        return;
    }
    request(address, &PreviewController::pictureArrived);
}

void PreviewController::pictureArrived(const PageResult &result)
{
    m_spent = std::move(m_request);
    emit finished(result.ok ? result.body : QByteArray());
}
