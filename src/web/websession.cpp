#include "web/websession.h"

#include "util/version.h"
#include "web/sessionrequest.h"

#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <QtGlobal>

#include <curl/curl.h>

#include <limits>
#include <memory>
#include <utility>

const char *const WebSession::AgentString = "Tarnwick/" TARNWICK_VERSION;

int WebLimits::retryDelayMs(int attempt) const
{
    if (retryDelaysMs.isEmpty())
        return 0;
    return retryDelaysMs.at(qBound(0, attempt - 2, int(retryDelaysMs.size()) - 1));
}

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
// running anything of the program's (see SessionRequest). So no call into
// libcurl is ever made from inside another, and a handler that opens an
// event loop of its own (a modal box) leaves the session as idle as the
// outer loop would.
struct WebSession::Private
{
    WebSession &q;
    MultiHandle multi;
    QTimer timer;
    // The requests the multi handle holds.
    QSet<SessionRequest *> held;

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
        for (SessionRequest *request : std::exchange(held, {})) {
            request->inSession = false;
            curl_multi_remove_handle(multi.get(), request->easyHandle());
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
            auto *request = reinterpret_cast<SessionRequest *>(owner);
            const CURLMcode removed = curl_multi_remove_handle(multi.get(), easy);
            if (removed != CURLM_OK)
                qWarning("%s", qPrintable(multiError("the HTTP library could not drop a request", removed)));
            if (!request || !held.contains(request))
                continue;
            held.remove(request);
            request->inSession = false;
            request->sessionEnded(code, QString());
        }
    }

    // The multi handle failed as a whole: every request it holds ends.
    void failAll(const QString &error)
    {
        const QSet<SessionRequest *> all = std::exchange(held, {});
        for (SessionRequest *request : all) {
            curl_multi_remove_handle(multi.get(), request->easyHandle());
            request->inSession = false;
            request->sessionEnded(CURLE_FAILED_INIT, error);
        }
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

QString WebSession::add(SessionRequest &request)
{
    if (!m_d->multi)
        return QStringLiteral("the HTTP library did not start");
    // The session finds the request of a finished handle through it.
    if (curl_easy_setopt(request.easyHandle(), CURLOPT_PRIVATE, &request) != CURLE_OK)
        return QStringLiteral("the HTTP library refused the request");
    const CURLMcode code = curl_multi_add_handle(m_d->multi.get(), request.easyHandle());
    if (code != CURLM_OK)
        return multiError("the HTTP library refused the request", code);
    m_d->held.insert(&request);
    request.inSession = true;
    return QString();
}

void WebSession::remove(SessionRequest &request)
{
    if (!request.inSession)
        return;
    m_d->held.remove(&request);
    request.inSession = false;
    // Nothing to report to: the request is being dropped. A failure here
    // leaves libcurl holding a handle it will free with the session.
    const CURLMcode code = curl_multi_remove_handle(m_d->multi.get(), request.easyHandle());
    if (code != CURLM_OK)
        qWarning("%s", qPrintable(multiError("the HTTP library could not drop a request", code)));
}
