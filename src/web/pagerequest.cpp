/*
 * Fetches one page over libcurl, with retries. start() checks the address and the session, and
 * attempt() builds a fresh Wire for each try. The Wire's callbacks gather the body and call
 * wake(), which queues deliver() on the event loop. deliver() turns an ended wire into either a
 * timed retry or a result, then emits finished() once with the request already idle.
 */
#include "web/pagerequest.h"

#include "web/curltransfer.h"

#include <new>

// The request on the wire for one try. Its callbacks only keep the body and
// note that bytes came.
class PageRequest::Wire : public CurlTransfer
{
public:
    Wire(WebSession &session, PageRequest &owner, qint64 maxBytes)
        : CurlTransfer(session)
        , m_owner(owner)
        , m_maxBytes(maxBytes)
    {
    }

    QByteArray body;
    bool tooLarge = false;
    bool outOfMemory = false;
    bool anyByte = false;

protected:
    bool onHeaderLine(const char *, size_t) override
    {
        anyByte = true;
        return true;
    }

    size_t onBody(const char *data, size_t size) override
    {
        anyByte = true;
        // The cap counts the whole body: with 1000 bytes allowed and 900 held, a 200-byte block
        // drops everything kept and returns 0, which libcurl takes as a write error.
        if (body.size() + qint64(size) > m_maxBytes) {
            tooLarge = true;
            body = QByteArray();
            return 0;
        }
        try {
            // The buffer is reserved once from the announced length when it fits the cap; an
            // unknown length (-1) or a length of 0 reserves nothing.
            if (body.isEmpty()) {
                curl_off_t length = -1;
                if (curl_easy_getinfo(easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0
                    && length <= m_maxBytes)
                    body.reserve(qsizetype(length));
            }
            body.append(data, qsizetype(size));
        } catch (const std::bad_alloc &) {
            outOfMemory = true;
            body = QByteArray();
            return 0;
        }
        return size;
    }

    void wake() override { m_owner.deliverSoon(); }

private:
    PageRequest &m_owner;
    qint64 m_maxBytes;
};

PageRequest::PageRequest(WebSession &session, const QString &url, const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_url(url)
    , m_limits(limits)
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &PageRequest::attempt);
}

PageRequest::~PageRequest() = default;

void PageRequest::start()
{
    if (m_running)
        return;
    m_running = true;
    m_tries = 0;
    m_result.reset();
    if (!isHttpAddress(m_url)) {
        endWith({false, 0, {}, QStringLiteral("not an http or https address: ") + m_url, WebFailure::BadAddress});
        return;
    }
    if (!m_session.usableHere()) {
        endWith(
            {false, 0, {}, QStringLiteral("the web session cannot be used from this thread"), WebFailure::NoSession});
        return;
    }
    attempt();
}

void PageRequest::cancel()
{
    m_running = false;
    // Dropping the wire ends the try at once, and no finished() follows, because a deliver()
    // already queued sees m_running false and returns.
    m_wire.reset();
    m_result.reset();
    m_retryTimer.stop();
}

void PageRequest::attempt()
{
    ++m_tries;
    // Each try gets a new Wire, so no body bytes and no flags of an earlier try carry over.
    m_wire = std::make_unique<Wire>(m_session, *this, m_limits.maxPageBytes);
    bool ready = m_wire->prepare(m_url, m_limits);
    if (ready) {
        EasyOptions options(m_wire->easy());
        options
            .set(CURLOPT_ACCEPT_ENCODING, "") // every encoding libcurl can decode
            .set(CURLOPT_TIMEOUT_MS, long(m_limits.pageTimeoutMs));
        ready = options.ok();
        if (!ready)
            endWith({false, 0, {}, m_url + QStringLiteral(": ") + options.error(), WebFailure::Library});
        else if (!m_wire->start())
            endWith({false, 0, {}, m_url + QStringLiteral(": ") + m_wire->libraryError(), WebFailure::Library});
    } else {
        endWith({false, 0, {}, m_url + QStringLiteral(": ") + m_wire->libraryError(), WebFailure::Library});
    }
}

void PageRequest::deliverSoon()
{
    // Many wakes before the queued call runs collapse into one deliver().
    if (m_deliverySent)
        return;
    m_deliverySent = true;
    QMetaObject::invokeMethod(this, &PageRequest::deliver, Qt::QueuedConnection);
}

void PageRequest::deliver()
{
    m_deliverySent = false;
    if (!m_running)
        return;
    if (m_wire && m_wire->hasEnded())
        wireEnded();
    // A retry scheduled by wireEnded() leaves no result, so nothing is told until a later try
    // ends.
    if (!m_result)
        return;
    // The wire is gone and the request idle before anyone hears of the end,
    // so the slot may do with the request what it likes.
    const PageResult result = std::move(*m_result);
    m_result.reset();
    m_wire.reset();
    m_running = false;
    emit finished(result);
}

void PageRequest::wireEnded()
{
    const CURLcode code = m_wire->endCode();
    PageResult result;
    result.status = int(responseStatus(m_wire->easy()));
    // The order matters: a library error wins over everything else, then a clean end, then the
    // wire's own reasons for refusing bytes, and only then the transfer code.
    if (!m_wire->libraryError().isEmpty()) {
        result.error = m_url + QStringLiteral(": ") + m_wire->libraryError();
        result.failure = WebFailure::Library;
    } else if (code == CURLE_OK) {
        // A clean end is retried only when m_retryPassing is set and isPassingStatus accepts the
        // status; otherwise it comes back ok with its body, error status or not.
        if (m_retryPassing && isPassingStatus(result.status) && tryAgain())
            return;
        result.ok = true;
        result.body = std::move(m_wire->body);
    } else if (m_wire->tooLarge) {
        result.error = QStringLiteral("page too large: ") + m_url;
        result.failure = WebFailure::TooLarge;
    } else if (m_wire->outOfMemory) {
        result.error = QStringLiteral("out of memory reading ") + m_url;
        result.failure = WebFailure::OutOfMemory;
    } else {
        // Without m_retryPassing, a failure accepted by isPassingFailure is tried again only when
        // not a single byte, header included, came and the try did not time out.
        const bool passing = isPassingFailure(code)
            && (m_retryPassing || (!m_wire->anyByte && code != CURLE_OPERATION_TIMEDOUT));
        if (passing && tryAgain())
            return;
        result.error = m_url + QStringLiteral(": ") + m_wire->failureText();
        result.failure = failureKind(code);
    }
    m_result = std::make_unique<PageResult>(std::move(result));
}

bool PageRequest::tryAgain()
{
    // m_tries counts the tries made, so with tries set to 3 the third failure ends the request.
    if (m_tries >= m_limits.tries)
        return false;
    m_wire.reset();
    // The delay is chosen by the number of the next try: it is 2 after the first failure.
    m_retryTimer.start(m_limits.retryDelayMs(m_tries + 1));
    return true;
}

void PageRequest::endWith(PageResult result)
{
    // Results made before any wire answers, such as a bad address, no session or a setup error, go
    // through the same queue, so finished() never comes from inside start() or attempt().
    m_result = std::make_unique<PageResult>(std::move(result));
    deliverSoon();
}
