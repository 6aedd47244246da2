#pragma once

// The web layer's own view of libcurl: handle owners and the base of every
// request that the session drives. Nothing outside src/web includes this.

#include "web/websession.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <curl/curl.h>

#include <memory>

struct EasyDeleter
{
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter
{
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// One request on the wire. It owns its easy handle; while it runs, the
// session holds it and reports its end through done(). Deleting it takes it
// out of the session, which ends the request at once. A request that
// receives no byte for the stall time ends with CURLE_OPERATION_TIMEDOUT.
class CurlTransfer
{
public:
    explicit CurlTransfer(WebSession &session);
    virtual ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // A new easy handle with the options every request shares: http and
    // https only (redirects too), at most 10 redirects, the environment's
    // proxy except for loopback, the connect and stall limits and the agent
    // string. False when libcurl could not make one.
    bool prepare(const QString &url, const WebLimits &limits);
    CURL *easy() const { return m_easy.get(); }

    // Hands the request to the session; its callbacks start coming from the
    // event loop.
    void start();
    // Takes the request out of the session, ending it without a done().
    void cancel();
    bool running() const { return m_running; }

    // Called by the session when libcurl is through with the request; it is
    // already out of the session then.
    void finishedBySession(CURLcode code);

protected:
    // Body bytes; returning less than `size` ends the request with
    // CURLE_WRITE_ERROR.
    virtual size_t onBody(const char *data, size_t size) = 0;
    // One header line, CR LF included; the empty line ends a response's headers.
    virtual bool onHeaderLine(const char *data, size_t size)
    {
        Q_UNUSED(data)
        Q_UNUSED(size)
        return true;
    }
    virtual void done(CURLcode code) = 0;

    WebSession &m_session;

private:
    static size_t writeCallback(char *data, size_t, size_t size, void *self);
    static size_t headerCallback(char *data, size_t, size_t size, void *self);
    void checkStall();

    EasyHandle m_easy;
    QTimer m_stallTimer;
    QElapsedTimer m_lastByte;
    int m_stallTimeoutMs = 0;
    QByteArray m_url;
    QByteArray m_noProxy;
    bool m_running = false;
};

// True for the failures that a later try may not meet: a refused or broken
// connection, an answer that never came or broke off, a stall.
bool isPassingFailure(CURLcode code);

// The HTTP status of the last response the handle received; 0 when none.
long responseStatus(CURL *easy);

// A failure as a sentence for the user.
QString describeFailure(CURLcode code);
