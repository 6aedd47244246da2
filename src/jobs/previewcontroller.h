#pragma once

#include "web/websession.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

struct PageResult;
class PageRequest;
class Site;

// The screenshot preview of the picked row: reads the row's detail page,
// cuts the picture's address out of it with the listing site's rule, reads
// the picture and ends with one finished(). Only the site's own pages and
// pictures are read. A new pick replaces the running one at once: the
// latest pick is the one that ends.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the controller.
    PreviewController(WebSession &session, const WebLimits &limits, QObject *parent = nullptr);
    ~PreviewController() override;

    // Previews the detail page `pageUrl` of a row the listing of `site`
    // produced; the site must outlive the preview.
    void pick(const QString &pageUrl, const Site &site);
    // Drops the running preview, without finished().
    void cancel();

signals:
    void started();
    // The picture's bytes, as served; empty when the page has none, or it
    // or the page cannot be had.
    void finished(const QByteArray &picture);

private:
    void pageArrived(const PageResult &result);
    void pictureArrived(const PageResult &result);
    void request(const QString &url, void (PreviewController::*handler)(const PageResult &));

    WebSession &m_session;
    WebLimits m_limits;
    // The site of the running preview.
    const Site *m_site = nullptr;
    std::unique_ptr<PageRequest> m_request;
    // The request whose end is being reported: still on the call stack.
    std::unique_ptr<PageRequest> m_spent;
};
