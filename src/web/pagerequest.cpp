#include "web/pagerequest.h"

#include "web/curltransfer.h"

#include <QTimer>
#include <QUrl>

#include <new>

// The request on the wire for one try.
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
        if (body.size() + qint64(size) > m_maxBytes) {
            tooLarge = true;
            body = QByteArray();
            return 0;
        }
        try {
            if (body.isEmpty()) {
                curl_off_t length = -1;
                curl_easy_getinfo(easy(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
                if (length > 0 && length <= m_maxBytes)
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

    void done(CURLcode code) override { m_owner.settleWire(code); }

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
}

PageRequest::~PageRequest() = default;

bool PageRequest::isRunning() const
{
    return m_running;
}

void PageRequest::start()
{
    if (m_running)
        return;
    m_running = true;
    m_tries = 0;
    const QUrl target(m_url, QUrl::StrictMode);
    const QString scheme = target.scheme();
    if (!target.isValid() || target.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        settleLater({false, 0, {}, QStringLiteral("not an http or https address: ") + m_url});
        return;
    }
    if (!m_session.usableHere()) {
        settleLater({false, 0, {}, QStringLiteral("the web session cannot be used from this thread")});
        return;
    }
    attempt();
}

void PageRequest::abort()
{
    m_running = false;
    m_wire.reset();
    m_spent.reset();
    if (m_retryTimer)
        m_retryTimer->stop();
}

void PageRequest::attempt()
{
    ++m_tries;
    m_wire = std::make_unique<Wire>(m_session, *this, m_limits.maxPageBytes);
    if (!m_wire->prepare(m_url, m_limits)) {
        m_wire.reset();
        settleLater({false, 0, {}, QStringLiteral("the HTTP library could not make a request")});
        return;
    }
    CURL *e = m_wire->easy();
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, ""); // every encoding libcurl can decode
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(m_limits.pageTimeoutMs));
    m_wire->start();
}

void PageRequest::settleWire(int codeValue)
{
    const auto code = CURLcode(codeValue);
    m_spent = std::move(m_wire);
    Wire *wire = m_spent.get();
    PageResult result;
    result.status = int(responseStatus(wire->easy()));
    if (code == CURLE_OK) {
        result.ok = true;
        result.body = std::move(wire->body);
    } else if (wire->tooLarge) {
        result.error = QStringLiteral("page too large: ") + m_url;
    } else if (wire->outOfMemory) {
        result.error = QStringLiteral("out of memory reading ") + m_url;
    } else {
        const bool again = !wire->anyByte && isPassingFailure(code) && code != CURLE_OPERATION_TIMEDOUT
            && m_tries <= m_limits.retryDelaysMs.size();
        if (again) {
            if (!m_retryTimer) {
                m_retryTimer = new QTimer(this);
                m_retryTimer->setSingleShot(true);
                connect(m_retryTimer, &QTimer::timeout, this, [this] { attempt(); });
            }
            m_retryTimer->start(m_limits.retryDelaysMs.at(m_tries - 1));
            return;
        }
        result.error = m_url + QStringLiteral(": ") + describeFailure(code);
    }
    settle(std::move(result));
}

void PageRequest::settleLater(PageResult result)
{
    QTimer::singleShot(0, this, [this, result] {
        if (m_running)
            settle(result);
    });
}

void PageRequest::settle(PageResult result)
{
    m_running = false;
    emit finished(result);
}
