#include "web/websession.h"

#include "util/version.h"
#include "web/curltransfer.h"

#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <QtGlobal>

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

} // namespace

// What the session knows of one socket libcurl watches: a notifier for each
// direction, enabled as libcurl asks.
struct SocketWatch
{
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

struct WebSession::Private
{
    WebSession &q;
    MultiHandle multi;
    QTimer timer;
    // Depth of calls into libcurl; a notifier that fires inside one (a
    // handler ran an event loop) is handled after it.
    int inside = 0;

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
        curl_multi_setopt(multi.get(), CURLMOPT_SOCKETFUNCTION, &Private::socketCallback);
        curl_multi_setopt(multi.get(), CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi.get(), CURLMOPT_TIMERFUNCTION, &Private::timerCallback);
        curl_multi_setopt(multi.get(), CURLMOPT_TIMERDATA, this);
    }

    ~Private()
    {
        timer.stop();
        // The requests still running end with the session; their owners
        // must not touch it after this.
        multi.reset();
    }

    static int socketCallback(CURL *, curl_socket_t socket, int what, void *data, void *socketData)
    {
        auto *self = static_cast<Private *>(data);
        auto *watch = static_cast<SocketWatch *>(socketData);
        if (what == CURL_POLL_REMOVE) {
            if (watch) {
                // Notifiers may be in the middle of their own signal; they go
                // quiet now and away from the event loop.
                for (auto *n : {watch->read.release(), watch->write.release()}) {
                    if (n) {
                        n->setEnabled(false);
                        n->deleteLater();
                    }
                }
                delete watch;
                curl_multi_assign(self->multi.get(), socket, nullptr);
            }
            return 0;
        }
        if (!watch) {
            watch = new SocketWatch;
            curl_multi_assign(self->multi.get(), socket, watch);
        }
        const auto notifier = [self, socket](std::unique_ptr<QSocketNotifier> &slot, QSocketNotifier::Type type,
                                             int event, bool wanted) {
            if (!wanted) {
                if (slot)
                    slot->setEnabled(false);
                return;
            }
            if (!slot) {
                slot = std::make_unique<QSocketNotifier>(qintptr(socket), type);
                QObject::connect(slot.get(), &QSocketNotifier::activated, &self->q,
                                 [self, socket, event] { self->act(socket, event); });
            }
            slot->setEnabled(true);
        };
        notifier(watch->read, QSocketNotifier::Read, CURL_CSELECT_IN, what == CURL_POLL_IN || what == CURL_POLL_INOUT);
        notifier(watch->write, QSocketNotifier::Write, CURL_CSELECT_OUT,
                 what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
        return 0;
    }

    static int timerCallback(CURLM *, long timeoutMs, void *data)
    {
        auto *self = static_cast<Private *>(data);
        if (timeoutMs < 0)
            self->timer.stop();
        else
            self->timer.start(int(qMin<long>(timeoutMs, std::numeric_limits<int>::max())));
        return 0;
    }

    void act(curl_socket_t socket, int events)
    {
        if (!multi)
            return;
        if (inside > 0) {
            QTimer::singleShot(0, &q, [this, socket, events] { act(socket, events); });
            return;
        }
        int running = 0;
        ++inside;
        curl_multi_socket_action(multi.get(), socket, events, &running);
        --inside;
        collectDone();
    }

    // Hands every finished request its result. Each is out of the session
    // before its owner hears of it, so the owner may delete it or start anew.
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
            curl_multi_remove_handle(multi.get(), easy);
            if (owner)
                reinterpret_cast<CurlTransfer *>(owner)->finishedBySession(code);
        }
    }

    void add(CurlTransfer &transfer)
    {
        curl_easy_setopt(transfer.easy(), CURLOPT_PRIVATE, &transfer);
        curl_multi_add_handle(multi.get(), transfer.easy());
    }

    void remove(CurlTransfer &transfer)
    {
        if (multi)
            curl_multi_remove_handle(multi.get(), transfer.easy());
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

CurlTransfer::CurlTransfer(WebSession &session)
    : m_session(session)
{
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, [this] { checkStall(); });
}

CurlTransfer::~CurlTransfer()
{
    cancel();
}

bool CurlTransfer::prepare(const QString &url, const WebLimits &limits)
{
    cancel();
    m_easy.reset(curl_easy_init());
    if (!m_easy)
        return false;
    CURL *e = m_easy.get();
    m_stallTimeoutMs = limits.stallTimeoutMs;
    m_url = url.toUtf8();
    m_noProxy = noProxyList();
    curl_easy_setopt(e, CURLOPT_URL, m_url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_NOPROXY, m_noProxy.constData());
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectTimeoutMs));
    curl_easy_setopt(e, CURLOPT_USERAGENT, WebSession::AgentString);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransfer::writeCallback);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlTransfer::headerCallback);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    return true;
}

void CurlTransfer::start()
{
    if (!m_easy || m_running)
        return;
    m_running = true;
    m_lastByte.start();
    m_stallTimer.start(m_stallTimeoutMs);
    m_session.internals().add(*this);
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
    done(CURLE_OPERATION_TIMEDOUT);
}

void CurlTransfer::cancel()
{
    if (!m_running)
        return;
    m_running = false;
    m_stallTimer.stop();
    m_session.internals().remove(*this);
}

void CurlTransfer::finishedBySession(CURLcode code)
{
    m_running = false;
    m_stallTimer.stop();
    done(code);
}

size_t CurlTransfer::writeCallback(char *data, size_t, size_t size, void *self)
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    transfer->m_lastByte.start();
    return transfer->onBody(data, size);
}

size_t CurlTransfer::headerCallback(char *data, size_t, size_t size, void *self)
{
    auto *transfer = static_cast<CurlTransfer *>(self);
    transfer->m_lastByte.start();
    return transfer->onHeaderLine(data, size) ? size : 0;
}

bool isPassingFailure(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
        return true;
    default:
        return false;
    }
}

long responseStatus(CURL *easy)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

QString describeFailure(CURLcode code)
{
    return QString::fromUtf8(curl_easy_strerror(code));
}
