/*
 * Implements the libcurl side of one request. prepare() makes a fresh easy handle with the shared
 * options and resets every per-run flag; start() hands it to the session and arms the stall and
 * header timers. libcurl's write and header callbacks restart the stall clock, pace the body by
 * pausing and resuming, and pass bytes and lines on to the derived class. Every end is recorded by
 * end(), which calls wake(): from the stall or header timer, from a failed resume, or from the
 * session through sessionEnded(). The free helpers encode addresses, sort libcurl results and
 * statuses, and read header lines.
 */
#include "web/curltransfer.h"

#include <QUrl>

#include <QtGlobal>

#include <limits>

namespace {

// The environment's no-proxy list with loopback added: a proxy never sees a
// request for this machine.
QByteArray noProxyList()
{
    // NO_PROXY wins; no_proxy is read only when NO_PROXY is empty or unset.
    QByteArray list = qgetenv("NO_PROXY");
    if (list.isEmpty())
        list = qgetenv("no_proxy");
    if (list.trimmed() == "*")
        return list;
    if (!list.isEmpty())
        list += ',';
    return list + "localhost,127.0.0.0/8,::1";
}

} // namespace

QString EasyOptions::error() const
{
    // Because set() stops at the first refusal, m_option is the option that was refused. It is
    // printed as its raw enum number.
    if (ok())
        return QString();
    return QStringLiteral("the HTTP library refused option %1: %2")
        .arg(int(m_option))
        .arg(QString::fromUtf8(curl_easy_strerror(m_code)));
}

// All three timers are single-shot and are re-armed by hand. The resume timer is precise because
// pacing waits are often only tens of milliseconds.
CurlTransfer::CurlTransfer(WebSession &session)
    : m_session(session)
{
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, [this] { checkStall(); });
    m_resumeTimer.setSingleShot(true);
    m_resumeTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_resumeTimer, &QTimer::timeout, [this] { resume(); });
    m_headerTimer.setSingleShot(true);
    QObject::connect(&m_headerTimer, &QTimer::timeout, [this] {
        if (!m_running)
            return;
        // cancel() comes before end(), so the session no longer drives the handle once the end is
        // recorded. The flag lets failureText() tell this timeout apart from libcurl's own.
        cancel();
        m_headersTimedOut = true;
        end(CURLE_OPERATION_TIMEDOUT, QString());
    });
}

CurlTransfer::~CurlTransfer()
{
    cancel();
}

bool CurlTransfer::prepare(const QString &url, const WebLimits &limits)
{
    // A handle from an earlier run must leave the session before reset() frees it.
    cancel();
    m_ended = false;
    m_libraryError.clear();
    m_easy.reset(curl_easy_init());
    if (!m_easy) {
        m_libraryError = QStringLiteral("the HTTP library could not make a request");
        return false;
    }
    m_stallTimeoutMs = limits.stallTimeoutMs;
    m_headerTimeoutMs = limits.headerTimeoutMs;
    m_headersTimedOut = false;
    m_locationSeen = false;
    m_finalHeaders = false;
    // This zeroes any limit set earlier, so setMaxBytesPerSecond() only takes effect when it is
    // called after prepare().
    m_maxBytesPerSecond = 0;
    m_pacedBytes = 0;
    m_paceClock.invalidate();
    m_url = wireAddress(url);
    m_noProxy = noProxyList();
    EasyOptions options(m_easy.get());
    // The stall and header limits are not libcurl options: they are the timers armed in start().
    // NOSIGNAL keeps libcurl from using signals for its timeouts, and WRITEDATA/HEADERDATA give
    // the static callbacks back this object.
    options.set(CURLOPT_URL, m_url.constData())
        .set(CURLOPT_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
        .set(CURLOPT_FOLLOWLOCATION, 1L)
        .set(CURLOPT_MAXREDIRS, 10L)
        .set(CURLOPT_NOPROXY, m_noProxy.constData())
        .set(CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeoutMs))
        .set(CURLOPT_USERAGENT, WebSession::AgentString)
        .set(CURLOPT_NOSIGNAL, 1L)
        .set(CURLOPT_WRITEFUNCTION, &CurlTransfer::writeCallback)
        .set(CURLOPT_WRITEDATA, this)
        .set(CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback)
        .set(CURLOPT_HEADERDATA, this);
    if (!options.ok()) {
        m_libraryError = options.error();
        return false;
    }
    return true;
}

bool CurlTransfer::start()
{
    // Without a handle, as when prepare() failed, start() returns false and leaves libraryError()
    // as it was.
    if (!m_easy || m_running)
        return false;
    const QString refused = m_session.add(*this);
    if (!refused.isEmpty()) {
        m_libraryError = refused;
        return false;
    }
    m_running = true;
    // The stall clock counts from the hand-off, so a server that never sends a byte still stalls
    // out.
    m_lastByte.start();
    m_stallTimer.start(m_stallTimeoutMs);
    m_headerTimer.start(m_headerTimeoutMs);
    return true;
}

void CurlTransfer::checkStall()
{
    if (!m_running)
        return;
    // Waiting for the pace is not the server's silence.
    if (m_paused) {
        m_stallTimer.start(m_stallTimeoutMs);
        return;
    }
    // The timer is armed for the full timeout from some earlier point, so bytes may have come
    // since. With a 30000 ms limit and the last byte 12000 ms ago, it re-arms for the remaining
    // 18000 ms.
    const qint64 quiet = m_lastByte.elapsed();
    if (quiet < m_stallTimeoutMs) {
        m_stallTimer.start(int(m_stallTimeoutMs - quiet));
        return;
    }
    cancel();
    end(CURLE_OPERATION_TIMEDOUT, QString());
}

bool CurlTransfer::mayTake(size_t size)
{
    if (m_maxBytesPerSecond <= 0)
        return true;
    if (!m_paceClock.isValid())
        m_paceClock.start();
    // An eighth of a second's bytes may run ahead of the schedule. At 80000 B/s, early is 10000,
    // so a first read of 16384 bytes is due at (16384 - 10000) * 1000 / 80000 = 79 ms and pauses.
    // When resumed, the same bytes come again and are taken once.
    const qint64 early = m_maxBytesPerSecond / 8;
    const qint64 dueMs = (m_pacedBytes + qint64(size) - early) * 1000 / m_maxBytesPerSecond;
    const qint64 waitMs = dueMs - m_paceClock.elapsed();
    if (waitMs <= 0) {
        // Only bytes that are taken are counted, so held-back bytes never count twice.
        m_pacedBytes += qint64(size);
        return true;
    }
    m_paused = true;
    // QTimer takes an int, so very long waits are capped.
    m_resumeTimer.start(int(qMin<qint64>(waitMs, std::numeric_limits<int>::max())));
    return false;
}

void CurlTransfer::resume()
{
    // This guards against a timeout that fires after cancel() or after another resume.
    if (!m_running || !m_paused)
        return;
    m_paused = false;
    // The server's silence counts from here.
    m_lastByte.start();
    // The bytes held back come now, through the write callback, which may
    // pause the request again.
    const CURLcode code = curl_easy_pause(m_easy.get(), CURLPAUSE_CONT);
    if (code != CURLE_OK && m_running) {
        cancel();
        end(code, QString());
    }
}

void CurlTransfer::cancel()
{
    // Every timer stops here, so no later checkStall(), resume() or header timeout acts on a
    // request that was cancelled. m_ended is left alone, so the end goes unrecorded.
    m_stallTimer.stop();
    m_headerTimer.stop();
    m_resumeTimer.stop();
    m_paused = false;
    m_running = false;
    // Not in the session any more when libcurl ended the request, or when
    // the session itself has ended.
    if (inSession)
        m_session.remove(*this);
}

// The session calls this when libcurl has finished the request. It clears the same state as
// cancel() but does not remove the request from the session, and it records the end.
void CurlTransfer::sessionEnded(CURLcode code, const QString &libraryError)
{
    m_running = false;
    m_stallTimer.stop();
    m_headerTimer.stop();
    m_resumeTimer.stop();
    m_paused = false;
    end(code, libraryError);
}

QString CurlTransfer::failureText() const
{
    // With a 15000 ms deadline this reads "within 15 s".
    if (m_headersTimedOut)
        return QStringLiteral("the answer's headers did not come whole within %1 s").arg(m_headerTimeoutMs / 1000.0);
    return describeFailure(m_endCode);
}

bool CurlTransfer::headerLine(const char *data, size_t size)
{
    // Header lines after the final answer's are trailers: they change nothing.
    if (m_finalHeaders)
        return true;
    // Lines come raw, CR LF included, so only a trimmed-empty line is the blank line that ends the
    // headers.
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(size));
    if (!line.trimmed().isEmpty()) {
        QByteArray location;
        // Each status line starts a new answer, so a Location from an earlier redirect does not
        // count for this one.
        if (line.startsWith("HTTP/"))
            m_locationSeen = false; // a new answer
        else if (headerValue(line, "Location", location))
            m_locationSeen = !location.isEmpty();
        return onHeaderLine(data, size);
    }
    // The empty line ends an answer's headers: an interim answer keeps the
    // deadline running, a redirect (libcurl follows one with a Location)
    // gives the next request a deadline of its own, any other answer is the
    // final one.
    const long status = responseStatus(m_easy.get());
    // An interim answer such as 100 Continue is followed by more headers.
    if (status / 100 == 1)
        return true;
    if (status / 100 == 3 && m_locationSeen) {
        m_headerTimer.start(m_headerTimeoutMs);
        return true;
    }
    // A 3xx without a Location is final too; libcurl cannot follow it.
    m_headerTimer.stop();
    m_finalHeaders = true;
    return onFinalHeaders();
}

void CurlTransfer::end(CURLcode code, const QString &libraryError)
{
    m_ended = true;
    m_endCode = code;
    m_libraryError = libraryError;
    // This may run inside a libcurl callback, which is why wake() may only note the fact.
    wake();
}

// libcurl passes 1 as the element size, so the count alone is the byte total.
size_t CurlTransfer::writeCallback(char *data, size_t, size_t size, void *self) noexcept
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    try {
        // Any body byte restarts the stall clock, even one that is then paused.
        transfer->m_lastByte.start();
        if (!transfer->mayTake(size))
            return CURL_WRITEFUNC_PAUSE; // the same bytes come again on resume()
        return transfer->onBody(data, size);
    } catch (...) {
        // An exception must not cross libcurl's C frames.
        return 0; // ends the request with a write error
    }
}

size_t CurlTransfer::headerCallback(char *data, size_t, size_t size, void *self) noexcept
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    try {
        transfer->m_lastByte.start();
        // Any return other than size makes libcurl end the request with a write error.
        return transfer->headerLine(data, size) ? size : 0;
    } catch (...) {
        return 0;
    }
}

QByteArray wireAddress(const QString &url)
{
    // Example: "a b" becomes "a%20b", and "é" (UTF-8 C3 A9) becomes "%C3%A9". A '%' passes
    // unchanged, so escapes already present stay as they are.
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    for (const char c : url.toUtf8()) {
        const auto byte = uchar(c);
        if (byte == ' ' || byte >= 0x80)
            out += '%' + QByteArray(1, hex[byte >> 4]) + hex[byte & 15];
        else
            out += c;
    }
    return out;
}

bool isPassingFailure(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT: return true;
    default: return false;
    }
}

bool isPassingStatus(long status)
{
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

bool isHttpAddress(const QString &url)
{
    // Only encoded text is parsed; it is all ASCII, so fromLatin1 is exact, and spaces or accents
    // do not fail StrictMode.
    const QUrl target(QString::fromLatin1(wireAddress(url)), QUrl::StrictMode);
    const QString scheme = target.scheme();
    return target.isValid() && !target.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool headerValue(const QByteArray &line, const char *name, QByteArray &value)
{
    const qsizetype colon = line.indexOf(':');
    // colon <= 0 rejects both lines with no colon and lines with an empty name. On false, value is
    // left untouched. Example: "Location: /x\r\n" gives "/x".
    if (colon <= 0 || line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return false;
    value = line.mid(colon + 1).trimmed();
    return true;
}

long responseStatus(CURL *easy)
{
    long status = 0;
    // A null handle or a failed query gives 0, the same as no answer.
    if (!easy || curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return 0;
    return status;
}

QString describeFailure(CURLcode code)
{
    return QString::fromUtf8(curl_easy_strerror(code));
}

WebFailure failureKind(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return WebFailure::None;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return WebFailure::BadAddress;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return WebFailure::HostNotFound;
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return WebFailure::ConnectFailed;
    case CURLE_OPERATION_TIMEDOUT: return WebFailure::TimedOut;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING: return WebFailure::ConnectionLost;
    case CURLE_PARTIAL_FILE: return WebFailure::Incomplete;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_RANGE_ERROR: return WebFailure::BadAnswer;
    case CURLE_FILESIZE_EXCEEDED: return WebFailure::TooLarge;
    case CURLE_WRITE_ERROR: return WebFailure::WriteFailed;
    case CURLE_OUT_OF_MEMORY: return WebFailure::OutOfMemory;
    // Any code not listed here, DNS and TLS failures aside, counts as a fault of the library.
    default: return WebFailure::Library;
    }
}
