#pragma once

#include "web/webfailure.h"
#include "web/websession.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

// How a page request ended.
struct PageResult
{
    bool ok = false;
    // The last response's HTTP status; an error status still brings its body.
    int status = 0;
    QByteArray body;
    // Why it failed, for the user, in English; empty when ok.
    QString error;
    // The kind of failure; None when ok.
    WebFailure failure = WebFailure::None;
};

// Reads one page whole into memory: an asynchronous job that ends with one
// finished(). Compressed bodies are decoded; a body larger than the limit is
// refused and nothing of it kept; the whole page must come within the page
// time. A connection that fails before any byte came (refused, reset) is
// tried again, up to the limits' tries, after their retry delays; no other
// failure is, unless setRetryPassingFailures() asks for it.
//
// finished() comes from the event loop, never from inside a call to the
// request nor from inside libcurl. Its slot may delete the request, cancel it
// or start it again.
class PageRequest : public QObject
{
    Q_OBJECT

public:
    PageRequest(WebSession &session, const QString &url, const WebLimits &limits, QObject *parent = nullptr);
    ~PageRequest() override;

    // Starts the request; nothing happens while it runs.
    void start();
    // Ends the request at once, without finished().
    void cancel();
    bool isRunning() const { return m_running; }

    // With `on`, every try that failed for a passing reason is made again,
    // as an archive's is (see FileTransfer): a refused, broken or timed-out
    // connection, also after bytes came, and an answer with a passing error
    // status (isPassingStatus), whose body goes with it. The last try's end
    // is what finished() tells. For pages worth the wait, such as a
    // listing's. Set before start().
    void setRetryPassingFailures(bool on) { m_retryPassing = on; }

signals:
    void finished(const PageResult &result);

private:
    class Wire;
    void attempt();
    // Reports what the wire recorded; from the event loop.
    void deliver();
    void deliverSoon();
    // The end of the try on the wire.
    void wireEnded();
    void endWith(PageResult result);
    // Makes the next try after its pause; false when the tries are spent.
    bool tryAgain();

    WebSession &m_session;
    QString m_url;
    WebLimits m_limits;
    std::unique_ptr<Wire> m_wire;
    QTimer m_retryTimer;
    int m_tries = 0;
    bool m_running = false;
    bool m_retryPassing = false;
    bool m_deliverySent = false;
    // The end, recorded, waiting to be told.
    std::unique_ptr<PageResult> m_result;
};
