#pragma once

#include <QByteArray>
#include <QString>
#include <QMetaType>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>

// Holds back the answers that name it until the test opens it, so that a
// test can act while a request is still outstanding instead of betting on
// a delay. It can be opened from any thread, also while the test's event
// loop runs, and stays open. A server opens its gates as it stops, so a
// failing test never hangs at one.
class TestGate
{
public:
    void open();
    // Answers held at the gate right now.
    int waiting() const;

    // The server's side: waits until the gate is open.
    void pass();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    int m_waiting = 0;
};

// What the test server answers for one address.
struct TestResponse
{
    enum class Mode {
        Normal,   // the whole body with its Content-Length
        NoLength, // no Content-Length; the connection closes at the end
        Chunked,  // chunked transfer encoding, `chunkSize` bytes a chunk
        Slow,     // like Normal, but `chunkDelayMs` before each chunk
        Stall,    // sends `stallAfter` bytes, then nothing until the server stops
        Short,    // claims `declaredLength` bytes but sends only the body, then closes
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html";
    Mode mode = Mode::Normal;
    int chunkSize = 4096;
    int chunkDelayMs = 0;
    int headerDelayMs = 0; // wait before answering at all
    qint64 stallAfter = 0;
    qint64 declaredLength = 0;
    QByteArray location; // a redirect target for a 3xx status
    // When not negative, the body is this many bytes of a fixed pattern,
    // made as it is sent (for large downloads).
    qint64 generatedSize = -1;
    // When set, the answer waits at this gate: before anything is sent, or,
    // with `gateAfter` above 0, once that many bytes of the body are out.
    std::shared_ptr<TestGate> gate;
    qint64 gateAfter = 0;

    static TestResponse page(const QByteArray &body, int status = 200);
    static TestResponse redirect(const QByteArray &location, int status = 302);
    // The bytes a generated body of `size` bytes holds.
    static QByteArray generatedBytes(qint64 size);
};

// An HTTP server on 127.0.0.1, on a port the system picks, serving canned
// responses from its own thread and recording every request in order.
class TestServer
{
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // "http://127.0.0.1:PORT", no trailing slash.
    QString base() const;
    quint16 port() const;

    // Serves `response` for requests whose path and query equal `target`
    // (for example "/sort/list_9_1.shtml"). Unknown targets get a 404.
    void serve(const QString &target, const TestResponse &response);
    // The next request for `target` gets `response`, once; later ones get
    // what serve() set. Several are given out in the order they were set.
    void serveFirst(const QString &target, const TestResponse &response);

    // Targets requested so far (path and query), in order of arrival.
    QStringList requests() const;
    // Targets whose answers have been sent to their end (or to where the
    // mode cuts them off), in that order.
    QStringList answered() const;
    // Forgets the requests and answers so far.
    void clearRequests();

    // The most connections that were open at once so far. A connection
    // stays open for any number of requests, until the peer ends it or it
    // idles for a second.
    int mostConnections() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
Q_DECLARE_METATYPE(TestResponse)

#include "web/pagerequest.h"
#include "web/websession.h"

// Limits for tests: the given stall time and short pauses before retries.
WebLimits quickLimits(int stallTimeoutMs = 5000);

// Reads one page with a PageRequest and waits for its end (at most 20 s,
// then a failed result).
PageResult fetchPage(WebSession &web, const QString &url, const WebLimits &limits = quickLimits());
