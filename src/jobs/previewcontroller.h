#pragma once

#include "util/laterptr.h"
#include "web/websession.h"

#include <QByteArray>
#include <QObject>
#include <QString>

struct PageResult;
class PageRequest;
class Site;

// The screenshot preview of the picked row: reads the row's detail page,
// cuts the picture's address out of it with the rule of the row's site,
// reads the picture and ends with one finished(). Only the site's own pages
// and pictures are read. A new pick replaces the running one at once: the
// latest pick is the one that ends.
//
// finished() comes from the event loop, never from pick() or cancel(), and
// its slot may drop the controller (through a LaterPtr) or pick again.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the controller.
    PreviewController(WebSession &session, const WebLimits &limits, QObject *parent = nullptr);
    ~PreviewController() override;

    // Previews the detail page `pageUrl` of a row of `site`; the site must
    // outlive the preview.
    void pick(const QString &pageUrl, const Site &site);
    // Drops the running preview, without finished().
    void cancel();
    bool isRunning() const { return m_site != nullptr; }

signals:
    // The picture's bytes, as served; empty when the page has none, or it
    // or the page cannot be had.
    void finished(const QByteArray &picture);

private:
    void begin(quint64 pick, const QString &pageUrl);
    void pageArrived(const PageResult &result);
    void pictureArrived(const PageResult &result);
    void request(const QString &url, void (PreviewController::*handler)(const PageResult &));
    void end(const QByteArray &picture);

    WebSession &m_session;
    WebLimits m_limits;
    // The site of the running preview; null when none runs.
    const Site *m_site = nullptr;
    // Counts the picks and cancels, so that a step queued for an earlier
    // pick does nothing.
    quint64 m_pick = 0;
    LaterPtr<PageRequest> m_request;
};
