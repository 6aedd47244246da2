#include "testserver.h"
#include "runtoend.h"

#include <httplib.h>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const std::string &pattern()
{
    static const std::string bytes = [] {
        std::string s(64 * 1024, '\0');
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = char((i * 131 + i / 251) & 0xff);
        return s;
    }();
    return bytes;
}

// Serves each connection on a pool of workers, as the server does by
// itself, and counts the connections open at once: a connection is one task
// from its accept to its close.
class CountingQueue : public httplib::TaskQueue
{
public:
    CountingQueue(std::atomic<int> &open, std::atomic<int> &most)
        : m_pool(CPPHTTPLIB_THREAD_POOL_COUNT)
        , m_open(open)
        , m_most(most)
    {
    }

    void enqueue(std::function<void()> task) override
    {
        const int now = ++m_open;
        int most = m_most.load();
        while (now > most && !m_most.compare_exchange_weak(most, now)) {
        }
        m_pool.enqueue([this, task = std::move(task)] {
            task();
            --m_open;
        });
    }

    void shutdown() override { m_pool.shutdown(); }

private:
    httplib::ThreadPool m_pool;
    std::atomic<int> &m_open;
    std::atomic<int> &m_most;
};

} // namespace

void TestGate::open()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
    }
    m_opened.notify_all();
}

int TestGate::waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_waiting;
}

void TestGate::pass()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_waiting;
    m_opened.wait(lock, [this] { return m_open; });
    --m_waiting;
}

TestResponse TestResponse::page(const QByteArray &body, int status)
{
    TestResponse r;
    r.body = body;
    r.status = status;
    return r;
}

TestResponse TestResponse::redirect(const QByteArray &location, int status)
{
    TestResponse r;
    r.status = status;
    r.location = location;
    return r;
}

QByteArray TestResponse::generatedBytes(qint64 size)
{
    QByteArray out;
    out.reserve(size);
    const std::string &p = pattern();
    while (out.size() < size) {
        const qint64 n = std::min<qint64>(qint64(p.size()), size - out.size());
        out.append(p.data(), n);
    }
    return out;
}

struct TestServer::Private
{
    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    QHash<QString, TestResponse> responses;
    QHash<QString, QList<TestResponse>> firstResponses;
    std::atomic<int> openConnections{0};
    std::atomic<int> mostConnections{0};
    QStringList requests;
    QStringList answered;
    // Every gate ever served, for the stop to open.
    std::vector<std::shared_ptr<TestGate>> gates;

    // Sleeps up to `ms`; false when the server is stopping.
    bool pause(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }

    // Waits until `gate` opens; false when that was the server stopping.
    bool pass(TestGate &gate)
    {
        gate.pass();
        std::lock_guard<std::mutex> lock(mutex);
        return !stopping;
    }

    void handle(const httplib::Request &req, httplib::Response &res);
};

void TestServer::Private::handle(const httplib::Request &req, httplib::Response &res)
{
    const QString target = QString::fromStdString(req.target);
    TestResponse r;
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.append(target);
        auto first = firstResponses.find(target);
        auto it = responses.constFind(target);
        if (first != firstResponses.end() && !first->isEmpty()) {
            r = first->takeFirst();
            known = true;
        } else if (it != responses.cend()) {
            r = *it;
            known = true;
        }
    }
    if (!known) {
        res.status = 404;
        res.set_content("<html>not found</html>", "text/html");
        return;
    }
    if (r.headerDelayMs > 0 && !pause(r.headerDelayMs))
        return;
    if (r.gate && r.gateAfter <= 0 && !pass(*r.gate))
        return;

    res.status = r.status;
    if (!r.location.isEmpty()) {
        res.set_redirect(r.location.toStdString(), r.status);
        return;
    }

    // The body is either generated on the fly or the given bytes. A gate
    // within it lets the bytes before it go, then holds the rest.
    const bool generated = r.generatedSize >= 0;
    auto body = std::make_shared<std::string>(generated ? std::string() : r.body.toStdString());
    const qint64 size = generated ? r.generatedSize : qint64(body->size());
    const std::shared_ptr<TestGate> bodyGate = r.gateAfter > 0 ? r.gate : nullptr;
    const size_t gateAt = size_t(std::max<qint64>(0, r.gateAfter));
    const auto bytesAt = [this, body, generated, bodyGate, gateAt](size_t offset, size_t length,
                                                                     httplib::DataSink &sink) {
        if (bodyGate && offset < gateAt)
            length = std::min(length, gateAt - offset);
        else if (bodyGate && !pass(*bodyGate))
            return false;
        if (!generated)
            return sink.write(body->data() + offset, length);
        const std::string &p = pattern();
        while (length > 0) {
            const size_t start = offset % p.size();
            const size_t n = std::min(length, p.size() - start);
            if (!sink.write(p.data() + start, n))
                return false;
            offset += n;
            length -= n;
        }
        return true;
    };
    const std::string type = r.contentType.toStdString();
    const size_t chunk = size_t(std::max(1, r.chunkSize));

    // A provider of length 0 would go out without any length, leaving the
    // client waiting for the connection to close.
    if (size == 0 && (r.mode == TestResponse::Mode::Normal || r.mode == TestResponse::Mode::Slow)) {
        res.set_content(std::string(), type);
        return;
    }

    switch (r.mode) {
    case TestResponse::Mode::Normal:
    case TestResponse::Mode::Slow:
        // Sent through a provider of known length, which the server never
        // compresses: clients see the bytes and the length they were given.
        res.set_content_provider(size_t(size), type,
                                 [this, bytesAt, size, r, chunk](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (r.chunkDelayMs > 0 && !pause(r.chunkDelayMs))
                                         return false;
                                     const size_t n = std::min(chunk * 16, size_t(size) - offset);
                                     return bytesAt(offset, r.mode == TestResponse::Mode::Slow ? std::min(n, chunk) : n, sink);
                                 });
        return;
    case TestResponse::Mode::NoLength:
        // The end of the body is the end of the connection: failing the
        // provider once everything is out makes the server close it at once.
        res.set_header("Connection", "close");
        res.set_content_provider(type, [bytesAt, size, chunk](size_t offset, httplib::DataSink &sink) {
            if (offset >= size_t(size))
                return false;
            return bytesAt(offset, std::min(chunk, size_t(size) - offset), sink);
        });
        return;
    case TestResponse::Mode::Chunked:
        res.set_chunked_content_provider(type, [bytesAt, size, chunk](size_t offset, httplib::DataSink &sink) {
            if (offset >= size_t(size)) {
                sink.done();
                return true;
            }
            return bytesAt(offset, std::min(chunk, size_t(size) - offset), sink);
        });
        return;
    case TestResponse::Mode::Stall:
        res.set_content_provider(size_t(size), type,
                                 [this, bytesAt, r](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset < size_t(r.stallAfter))
                                         return bytesAt(offset, size_t(r.stallAfter) - offset, sink);
                                     while (pause(1000)) {
                                     }
                                     return false;
                                 });
        return;
    case TestResponse::Mode::Short:
        res.set_content_provider(size_t(r.declaredLength), type,
                                 [bytesAt, size](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset < size_t(size))
                                         return bytesAt(offset, size_t(size) - offset, sink);
                                     return false; // closes the connection short of the length
                                 });
        return;
    }
}

TestServer::TestServer()
    : d(std::make_unique<Private>())
{
    d->server.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { d->handle(req, res); });
    // The server logs a request once its answer has been written out.
    d->server.set_logger([this](const httplib::Request &req, const httplib::Response &) {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->answered.append(QString::fromStdString(req.target));
    });
    // Idle keep-alive connections hold a worker each; a short idle limit lets
    // the server stop quickly at the end of a test.
    d->server.set_keep_alive_timeout(1);
    // Any number of requests on one connection, so that connections end
    // only when the peer or the idle limit ends them.
    d->server.set_keep_alive_max_count(std::numeric_limits<size_t>::max());
    d->server.new_task_queue = [this] { return new CountingQueue(d->openConnections, d->mostConnections); };
    // Headers and body go out in separate writes; without this, delayed
    // acknowledgements add tens of milliseconds to every response.
    d->server.set_tcp_nodelay(true);
    d->port = d->server.bind_to_any_port("127.0.0.1");
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    while (!d->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestServer::~TestServer()
{
    std::vector<std::shared_ptr<TestGate>> gates;
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
        gates = d->gates;
    }
    d->wake.notify_all();
    for (const auto &gate : gates)
        gate->open();
    d->server.stop();
    d->thread.join();
}

QString TestServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

quint16 TestServer::port() const
{
    return quint16(d->port);
}

void TestServer::serve(const QString &target, const TestResponse &response)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->responses.insert(target, response);
    if (response.gate)
        d->gates.push_back(response.gate);
}

void TestServer::serveFirst(const QString &target, const TestResponse &response)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->firstResponses[target].append(response);
    if (response.gate)
        d->gates.push_back(response.gate);
}

int TestServer::mostConnections() const
{
    return d->mostConnections.load();
}

QStringList TestServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->requests;
}

QStringList TestServer::answered() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->answered;
}

void TestServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->requests.clear();
    d->answered.clear();
}

WebLimits quickLimits(int stallTimeoutMs)
{
    WebLimits limits;
    limits.stallTimeoutMs = stallTimeoutMs;
    limits.retryDelaysMs = {20, 40};
    return limits;
}

PageResult fetchPage(WebSession &web, const QString &url, const WebLimits &limits)
{
    PageRequest request(web, url, limits);
    PageResult unended;
    unended.error = QStringLiteral("no end within 20 s");
    return RunToEnd(request, &PageRequest::finished, unended, 20000);
}
