#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class SessionRequest;

// Time, size and speed limits of the program's requests. The defaults are
// the program's; a caller may set its user's, tests pass shorter ones.
struct WebLimits
{
    int connectTimeoutMs = 30000;
    // A request that receives no byte for this long has failed.
    int stallTimeoutMs = 30000;
    // Every answer's headers must be complete this long after its request,
    // however many bytes of them come (interim answers included).
    int headerTimeoutMs = 30000;
    // A page (never an archive) must be complete within this time...
    int pageTimeoutMs = 60000;
    // ...and no larger than this.
    qint64 maxPageBytes = 8 * 1024 * 1024;
    // How many times in all a request that fails for a passing reason is
    // made: 1 makes it once, with no retry.
    int tries = 3;
    // The pauses before the second, third... try; past the list, its last
    // one again (none when it is empty).
    QList<int> retryDelaysMs{1000, 3000};
    // The most bytes a second an archive transfer receives; 0 for no limit.
    qint64 maxBytesPerSecond = 0;

    // One time-out for the connect, stall and header deadlines alike, as a
    // user's "--timeout" gives it; a page's whole time stays its own.
    void setTimeoutMs(int ms) { connectTimeoutMs = stallTimeoutMs = headerTimeoutMs = ms; }
    // The pause before try number `attempt` (2, 3...).
    int retryDelayMs(int attempt) const;
};

// The program's one HTTP client: every page and transfer goes through it, so
// connections are reused. It works inside the event loop of the thread that
// made it, with no thread of its own: it sleeps until one of its sockets or
// its one timer wakes it.
class WebSession : public QObject
{
    Q_OBJECT

public:
    static const char *const AgentString;

    explicit WebSession(QObject *parent = nullptr);
    ~WebSession() override;

    // True when this session can run requests from the calling thread: it
    // was made there, and the HTTP library started.
    bool usableHere() const;

    // Holds the connections to any one host (name and port) to at most
    // this many open at once, idle ones included; 0 lifts the limit. A request beyond it
    // waits for a connection while its deadlines run, so a caller that sets
    // it keeps its own requests within it. False when the session cannot
    // take it.
    bool setMaxHostConnections(int connections);

private:
    // The web layer's requests join and leave the session through these.
    friend class CurlTransfer;
    // Hands the request to libcurl; empty, or why it was refused (the
    // request then never runs).
    QString add(SessionRequest &request);
    // Takes the request out if the session holds it, ending it untold.
    void remove(SessionRequest &request);

    struct Private;
    std::unique_ptr<Private> m_d;
};
