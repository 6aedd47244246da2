#pragma once

#include "catalog/site.h"
#include "web/websession.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

struct Config;
struct PageResult;
class PageRequest;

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
    PreviewController(WebSession &session, const WebLimits &limits, const Config &config, QObject *parent = nullptr);
    ~PreviewController() override;

    // Previews the detail page `pageUrl` of a row the listing of
    // `listingSite` produced; nothing happens when that names no site (see
    // Site::find).
    void pick(const QString &pageUrl, const QString &listingSite);
    // Drops the running preview, without finished().
    void cancel();

signals:
    void started();
    // The picture; a null image when the page has none, or it or the page
    // cannot be had.
    void finished(const QImage &picture);

private:
    void pageArrived(const PageResult &result);
    void pictureArrived(const PageResult &result);
    void request(const QString &url, void (PreviewController::*handler)(const PageResult &));

    WebSession &m_session;
    WebLimits m_limits;
    const Config &m_config;
    // The site of the running preview.
    std::optional<Site> m_site;
    std::unique_ptr<PageRequest> m_request;
    // The request whose end is being reported: still on the call stack.
    std::unique_ptr<PageRequest> m_spent;
};
