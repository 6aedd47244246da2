#pragma once

// The web layer's own view of libcurl: handle owners and the base of every
// request that the session drives. Nothing outside src/web includes this.

#include "web/sessionrequest.h"
#include "web/webfailure.h"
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

// Sets options on an easy handle one after another and keeps the first that
// libcurl refuses; the later ones are not tried.
class EasyOptions
{
public:
    explicit EasyOptions(CURL *easy)
        : m_easy(easy)
    {
    }

    template <class T>
    EasyOptions &set(CURLoption option, T value)
    {
        if (m_code == CURLE_OK) {
            m_code = curl_easy_setopt(m_easy, option, value);
            m_option = option;
        }
        return *this;
    }

    bool ok() const { return m_code == CURLE_OK; }
    // "the HTTP library refused option N: libcurl's text"; empty when every
    // option was taken.
    QString error() const;

private:
    CURL *m_easy;
    CURLcode m_code = CURLE_OK;
    CURLoption m_option = CURLoption(0);
};

// One request on the wire. It owns its easy handle; while it runs, the
// session holds it (as a SessionRequest, a side only the session uses). Its
// callbacks only record what came (the derived class keeps it) and never
// run anything of the program's own beyond that: when there is something
// to tell, they call wake(), and the owner reports it from the event loop.
// The end is only recorded too (hasEnded()).
// Deleting it takes it out of the session, which ends the request at once;
// that is safe whenever libcurl is not calling into it, which is always the
// case from the event loop.
class CurlTransfer : private SessionRequest
{
public:
    explicit CurlTransfer(WebSession &session);
    virtual ~CurlTransfer();
    CurlTransfer(const CurlTransfer &) = delete;
    CurlTransfer &operator=(const CurlTransfer &) = delete;

    // A new easy handle with the options every request shares: http and
    // https only (redirects too), at most 10 redirects, the environment's
    // proxy except for loopback, the connect and stall limits and the agent
    // string, and the header deadline. False when libcurl could not make one
    // or refused an option;
    // libraryError() says which.
    bool prepare(const QString &url, const WebLimits &limits);
    CURL *easy() const { return m_easy.get(); }

    // Hands the request to the session; its callbacks start coming from the
    // event loop. False, with libraryError(), when the session refused it:
    // the request then never runs and ends with nothing more.
    bool start();
    // Takes the request out of the session, ending it unrecorded.
    void cancel();

    // Set once the request ended: libcurl's result, and the library's own
    // failure when it was not the request's.
    bool hasEnded() const { return m_ended; }
    CURLcode endCode() const { return m_endCode; }
    // Why the request failed, for the user.
    QString failureText() const;
    const QString &libraryError() const { return m_libraryError; }

protected:
    // Holds the body to `bytesPerSecond` on average from its first byte,
    // an eighth of a second's bytes at once, pausing the request between
    // reads; 0 (as prepare() leaves it) for no limit. libcurl's own limit
    // reads many buffers a wake-up and so lets a short body through
    // unpaced.
    void setMaxBytesPerSecond(qint64 bytesPerSecond) { m_maxBytesPerSecond = bytesPerSecond; }
    // Body bytes; returning less than `size` ends the request with
    // CURLE_WRITE_ERROR.
    virtual size_t onBody(const char *data, size_t size) = 0;
    // One header line of an answer (interim answers and redirects
    // included), CR LF included; never the empty line that ends the headers,
    // nor a trailer. False ends the request.
    virtual bool onHeaderLine(const char *data, size_t size)
    {
        Q_UNUSED(data)
        Q_UNUSED(size)
        return true;
    }
    // The final answer's headers are through: not an interim answer, not a
    // redirect that libcurl follows. False ends the request.
    virtual bool onFinalHeaders() { return true; }
    // Something was recorded that the owner should report, from the event
    // loop. Called from inside libcurl: it may only note the fact.
    virtual void wake() = 0;

private:
    CURL *easyHandle() const override { return m_easy.get(); }
    void sessionEnded(CURLcode code, const QString &libraryError) override;
    static size_t writeCallback(char *data, size_t, size_t size, void *self) noexcept;
    static size_t headerCallback(char *data, size_t, size_t size, void *self) noexcept;
    void checkStall();
    // Whether `size` more body bytes keep to the pace; else the request
    // pauses until they do.
    bool mayTake(size_t size);
    void resume();
    bool headerLine(const char *data, size_t size);
    void end(CURLcode code, const QString &libraryError);

    WebSession &m_session;
    EasyHandle m_easy;
    QTimer m_stallTimer;
    QTimer m_headerTimer;
    int m_headerTimeoutMs = 0;
    QElapsedTimer m_lastByte;
    int m_stallTimeoutMs = 0;
    qint64 m_maxBytesPerSecond = 0;
    // Body bytes taken, on the clock of the first one.
    qint64 m_pacedBytes = 0;
    QElapsedTimer m_paceClock;
    QTimer m_resumeTimer;
    bool m_paused = false;
    QByteArray m_url;
    QByteArray m_noProxy;
    bool m_running = false;
    bool m_ended = false;
    bool m_headersTimedOut = false;
    // The answer being received named a Location.
    bool m_locationSeen = false;
    // The final answer's headers are through.
    bool m_finalHeaders = false;
    CURLcode m_endCode = CURLE_OK;
    QString m_libraryError;
};

// The address as it goes on the wire: spaces and characters beyond ASCII
// (as cut from a page) percent-encoded as UTF-8, everything else as given,
// so that an address that is no URL stays one.
QByteArray wireAddress(const QString &url);

// Whether the address, as it goes on the wire, is a valid http or https
// address with a host: the only ones a request is made for.
bool isHttpAddress(const QString &url);

// True for the failures that a later try may not meet: a refused or broken
// connection, an answer that never came or broke off, a stall.
bool isPassingFailure(CURLcode code);
// True for the HTTP error statuses that a later try may not meet: 429, 500,
// 502, 503, 504.
bool isPassingStatus(long status);

// The value of header line `line` when it is the header `name` (any case).
bool headerValue(const QByteArray &line, const char *name, QByteArray &value);

// The HTTP status of the last response the handle received; 0 when none.
long responseStatus(CURL *easy);

// A failure as a sentence for the user.
QString describeFailure(CURLcode code);

// The kind of failure libcurl's result code stands for.
WebFailure failureKind(CURLcode code);
