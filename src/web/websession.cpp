#include "web/websession.h"

#include "util/version.h"
#include "web/curltransfer.h"

#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <QtGlobal>

#include <limits>
#include <utility>

const char *const WebSession::AgentString = "Tarnwick/" TARNWICK_VERSION;

namespace {

struct MultiDeleter
{
    void operator()(CURLM *multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;

// libcurl's global set-up, once per process before the first handle.
bool curlReady()
{
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

QString multiError(const char *what, CURLMcode code)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(curl_multi_strerror(code)));
}

} // namespace

// What the session knows of one socket libcurl watches: a notifier for each
// direction, enabled as libcurl asks.
struct SocketWatch
{
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

// The session runs libcurl only from the event loop: a socket notifier or
// its timer calls act(), and libcurl's callbacks record what came without
// running anything of the program's (see CurlTransfer). So no call into
// libcurl is ever made from inside another, and a handler that opens an
// event loop of its own (a modal box) leaves the session as idle as the
// outer loop would.
struct WebSession::Private
{
    WebSession &q;
    MultiHandle multi;
    QTimer timer;
    // The requests the multi handle holds.
    QSet<CurlTransfer *> held;

    explicit Private(WebSession &session)
        : q(session)
    {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &q, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
        if (!curlReady())
            return;
        multi.reset(curl_multi_init());
        if (!multi)
            return;
        const bool set = curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &Private::socketCallback) == CURLM_OK
            && curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, this) == CURLM_OK
            && curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, &Private::timerCallback) == CURLM_OK
            && curl_multi_setopt(multi.get(), CURLMOPT_TIMERDATA, this) == CURLM_OK;
        if (!set)
            multi.reset(); // a session that cannot be driven is no session
    }

    ~Private()
    {
        timer.stop();
        if (!multi)
            return;
        // The requests still running end with the session; their owners
        // must not touch it after this. Each is taken out first, while the
        // multi handle is whole, so libcurl lets go of its sockets through
        // the socket callback as usual.
        for (CurlTransfer *transfer : std::exchange(held, {})) {
            transfer->inSession = false;
            curl_multi_remove_handle(multi.get(), transfer->easy());
        }
        // Cleaned up while still held here: callbacks that come during the
        // clean-up find the handle they belong to.
        curl_multi_cleanup(multi.get());
        (void)multi.release();
    }

    static int socketCallback(CURL *, curl_socket_t socket, int what, void *data, void *socketData) noexcept
    {
        try {
            return static_cast<Private *>(data)->watch(socket, what, static_cast<SocketWatch *>(socketData));
        } catch (...) {
            return -1; // libcurl fails the requests on this socket
        }
    }

    int watch(curl_socket_t socket, int what, SocketWatch *watch)
    {
        if (what == CURL_POLL_REMOVE) {
            if (watch) {
                // A notifier may have an activation queued; it goes quiet now
                // and away from the event loop.
                for (auto *n : {watch->read.release(), watch->write.release()}) {
                    if (n) {
                        n->setEnabled(false);
                        n->deleteLater();
                    }
                }
                delete watch;
                // Fails only for a socket libcurl no longer knows: nothing
                // is left to forget then.
                curl_multi_assign(multi.get(), socket, nullptr);
            }
            return 0;
        }
        if (!watch) {
            auto made = std::make_unique<SocketWatch>();
            if (curl_multi_assign(multi.get(), socket, made.get()) != CURLM_OK)
                return -1;
            watch = made.release();
        }
        const auto notifier = [this, socket](std::unique_ptr<QSocketNotifier> &slot, QSocketNotifier::Type type,
                                             int event, bool wanted) {
            if (!wanted) {
                if (slot)
                    slot->setEnabled(false);
                return;
            }
            if (!slot) {
                slot = std::make_unique<QSocketNotifier>(qintptr(socket), type);
                QObject::connect(slot.get(), &QSocketNotifier::activated, &q,
                                 [this, socket, event] { act(socket, event); });
            }
            slot->setEnabled(true);
        };
        notifier(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        notifier(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT,
                 what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    static int timerCallback(CURLM *, long timeoutMs, void *data) noexcept
    {
        auto *self = static_cast<Private *>(data);
        try {
            if (timeoutMs < 0)
                self->timer.stop();
            else
                self->timer.start(int(qMin<long>(timeoutMs, std::numeric_limits<int>::max())));
            return 0;
        } catch (...) {
            return -1;
        }
    }

    void act(curl_socket_t socket, int events)
    {
        if (!multi)
            return;
        int running = 0;
        const CURLMcode code = curl_multi_socket_action(multi.get(), socket, events, &running);
        // A socket that libcurl closed meanwhile may still have had an
        // activation queued: nothing to do for it.
        if (code != CURLM_OK && code != CURLM_BAD_SOCKET) {
            failAll(multiError("the HTTP library failed", code));
            return;
        }
        collectDone();
    }

    // Records every finished request's end; each is out of the session then.
    // Their owners hear of it from the event loop.
    void collectDone()
    {
        int left = 0;
        while (CURLMsg *message = curl_multi_info_read(multi.get(), &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            const CURLcode code = message->data.result;
            char *owner = nullptr;
            curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
            auto *transfer = reinterpret_cast<CurlTransfer *>(owner);
            const CURLMcode removed = curl_multi_remove_handle(multi.get(), easy);
            if (removed != CURLM_OK)
                qWarning("%s", qPrintable(multiError("the HTTP library could not drop a request", removed)));
            if (!transfer || !held.contains(transfer))
                continue;
            held.remove(transfer);
            transfer->inSession = false;
            transfer->finishedBySession(code);
        }
    }

    // The multi handle failed as a whole: every request it holds ends.
    void failAll(const QString &error)
    {
        const QSet<CurlTransfer *> all = std::exchange(held, {});
        for (CurlTransfer *transfer : all) {
            curl_multi_remove_handle(multi.get(), transfer->easy());
            transfer->inSession = false;
            transfer->finishedBySession(CURLE_FAILED_INIT, error);
        }
    }

    QString add(CurlTransfer &transfer)
    {
        if (!multi)
            return QStringLiteral("the HTTP library did not start");
        if (curl_easy_setopt(transfer.easy(), CURLOPT_PRIVATE, &transfer) != CURLE_OK)
            return QStringLiteral("the HTTP library refused the request");
        const CURLMcode code = curl_multi_add_handle(multi.get(), transfer.easy());
        if (code != CURLM_OK)
            return multiError("the HTTP library refused the request", code);
        held.insert(&transfer);
        transfer.inSession = true;
        return QString();
    }

    void remove(CurlTransfer &transfer)
    {
        if (!transfer.inSession)
            return;
        held.remove(&transfer);
        transfer.inSession = false;
        // Nothing to report to: the request is being dropped. A failure here
        // leaves libcurl holding a handle it will free with the session.
        const CURLMcode code = curl_multi_remove_handle(multi.get(), transfer.easy());
        if (code != CURLM_OK)
            qWarning("%s", qPrintable(multiError("the HTTP library could not drop a request", code)));
    }
};

WebSession::WebSession(QObject *parent)
    : QObject(parent)
    , m_d(std::make_unique<Private>(*this))
{
}

WebSession::~WebSession() = default;

bool WebSession::usableHere() const
{
    return m_d->multi && thread() == QThread::currentThread();
}

bool WebSession::setMaxHostConnections(int connections)
{
    return m_d->multi
        && curl_multi_setopt(m_d->multi.get(), CURLMOPT_MAX_HOST_CONNECTIONS, long(connections)) == CURLM_OK;
}

// ---- CurlTransfer ----------------------------------------------------------

namespace {

// The environment's no-proxy list with loopback added: a proxy never sees a
// request for this machine.
QByteArray noProxyList()
{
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
    if (ok())
        return QString();
    return QStringLiteral("the HTTP library refused option %1: %2")
        .arg(int(m_option))
        .arg(QString::fromUtf8(curl_easy_strerror(m_code)));
}

CurlTransfer::CurlTransfer(WebSession &session)
    : m_session(session)
{
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, [this] { checkStall(); });
    m_headerTimer.setSingleShot(true);
    QObject::connect(&m_headerTimer, &QTimer::timeout, [this] {
        if (!m_running)
            return;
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
    m_url = wireAddress(url);
    m_noProxy = noProxyList();
    EasyOptions options(m_easy.get());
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
    if (!m_easy || m_running)
        return false;
    const QString refused = m_session.internals().add(*this);
    if (!refused.isEmpty()) {
        m_libraryError = refused;
        return false;
    }
    m_running = true;
    m_lastByte.start();
    m_stallTimer.start(m_stallTimeoutMs);
    m_headerTimer.start(m_headerTimeoutMs);
    return true;
}

void CurlTransfer::checkStall()
{
    if (!m_running)
        return;
    const qint64 quiet = m_lastByte.elapsed();
    if (quiet < m_stallTimeoutMs) {
        m_stallTimer.start(int(m_stallTimeoutMs - quiet));
        return;
    }
    cancel();
    end(CURLE_OPERATION_TIMEDOUT, QString());
}

void CurlTransfer::cancel()
{
    m_stallTimer.stop();
    m_headerTimer.stop();
    m_running = false;
    // Not in the session any more when libcurl ended the request, or when
    // the session itself has ended.
    if (inSession)
        m_session.internals().remove(*this);
}

void CurlTransfer::finishedBySession(CURLcode code, const QString &libraryError)
{
    m_running = false;
    m_stallTimer.stop();
    m_headerTimer.stop();
    end(code, libraryError);
}

QString CurlTransfer::failureText() const
{
    if (m_headersTimedOut)
        return QStringLiteral("the answer's headers did not come whole within %1 s").arg(m_headerTimeoutMs / 1000.0);
    return describeFailure(m_endCode);
}

bool CurlTransfer::headerLine(const char *data, size_t size)
{
    // Header lines after the final answer's are trailers: they change nothing.
    if (m_finalHeaders)
        return true;
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(size));
    if (!line.trimmed().isEmpty()) {
        QByteArray location;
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
    if (status / 100 == 1)
        return true;
    if (status / 100 == 3 && m_locationSeen) {
        m_headerTimer.start(m_headerTimeoutMs);
        return true;
    }
    m_headerTimer.stop();
    m_finalHeaders = true;
    return onFinalHeaders();
}

void CurlTransfer::end(CURLcode code, const QString &libraryError)
{
    m_ended = true;
    m_endCode = code;
    m_libraryError = libraryError;
    wake();
}

size_t CurlTransfer::writeCallback(char *data, size_t, size_t size, void *self) noexcept
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    try {
        transfer->m_lastByte.start();
        return transfer->onBody(data, size);
    } catch (...) {
        return 0; // ends the request with a write error
    }
}

size_t CurlTransfer::headerCallback(char *data, size_t, size_t size, void *self) noexcept
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    try {
        transfer->m_lastByte.start();
        return transfer->headerLine(data, size) ? size : 0;
    } catch (...) {
        return 0;
    }
}

QByteArray wireAddress(const QString &url)
{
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

bool isHttpAddress(const QString &url)
{
    const QUrl target(QString::fromLatin1(wireAddress(url)), QUrl::StrictMode);
    const QString scheme = target.scheme();
    return target.isValid() && !target.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool headerValue(const QByteArray &line, const char *name, QByteArray &value)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return false;
    value = line.mid(colon + 1).trimmed();
    return true;
}

long responseStatus(CURL *easy)
{
    long status = 0;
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
    default: return WebFailure::Library;
    }
}
