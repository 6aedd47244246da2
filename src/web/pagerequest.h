#pragma once

#include "web/websession.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// How a page request ended.
struct PageResult
{
    bool ok = false;
    // The last response's HTTP status; an error status still brings its body.
    int status = 0;
    QByteArray body;
    // Why it failed, for the user; empty when ok.
    QString error;
};

// Reads one page whole into memory: an asynchronous job that ends with one
// finished(). Compressed bodies are decoded; a body larger than the limit is
// refused and nothing of it kept; the whole page must come within the page
// time. A connection that fails before any byte came (refused, reset) is
// tried again after each of the limits' retry delays; no other failure is.
class PageRequest : public QObject
{
    Q_OBJECT

public:
    PageRequest(WebSession &session, const QString &url, const WebLimits &limits, QObject *parent = nullptr);
    ~PageRequest() override;

    // Starts the request; finished() comes from the event loop, never from here.
    void start();
    // Ends the request at once, without finished().
    void abort();
    bool isRunning() const;

signals:
    void finished(const PageResult &result);

private:
    class Wire;
    void attempt();
    // The end of one try, with libcurl's result code.
    void settleWire(int code);
    void settleLater(PageResult result);
    void settle(PageResult result);

    WebSession &m_session;
    QString m_url;
    WebLimits m_limits;
    std::unique_ptr<Wire> m_wire;
    // The try that has just ended: it is still on the call stack that reported its end.
    std::unique_ptr<Wire> m_spent;
    int m_tries = 0;
    bool m_running = false;
    class QTimer *m_retryTimer = nullptr;
};
