/*
 * Runs a loopback TCP server that answers HTTP-style requests with scripted bytes. The constructor
 * binds a port and starts an acceptor thread, which starts one thread per connection. Each
 * connection thread reads request heads up to the blank line, numbers them in arrival order,
 * records them and sends the script's answer. Every thread either polls with a short timeout or
 * waits on the condition variable, so the destructor can set stopping, notify and join them all.
 */
#include "rawserver.h"


#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

struct RawServer::Private
{
    Script script;
    int listener = -1;
    quint16 port = 0;
    std::thread acceptor;
    std::vector<std::thread> connections;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // Shared by all connections, so indexes count requests across the whole server, not per
    // connection.
    int next = 0;
    QList<QByteArray> heads;

    bool isStopping()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stopping;
    }

    // Waits up to 100 ms for `fd` to be readable; false when stopping.
    bool waitReadable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        while (!isStopping()) {
            if (::poll(&p, 1, 100) > 0)
                return true;
        }
        return false;
    }

    void serve(int fd)
    {
        QByteArray buffer;
        for (;;) {
            qsizetype end;
            // Leftover bytes after a head stay buffered and become the start of the next head on a
            // kept connection.
            while ((end = buffer.indexOf("\r\n\r\n")) < 0) {
                char chunk[4096];
                if (!waitReadable(fd)) {
                    ::close(fd);
                    return;
                }
                const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    ::close(fd);
                    return;
                }
                buffer.append(chunk, n);
            }
            // With a 40-byte head, the blank line starts at end 36, so end + 4 takes exactly 40
            // bytes.
            const QByteArray head = buffer.left(end + 4);
            buffer.remove(0, end + 4);
            int index;
            {
                std::lock_guard<std::mutex> lock(mutex);
                index = next++;
                heads << head;
            }
            // Called without the lock, so a slow script does not block other connections or
            // requests().
            const Answer answer = script(index, head);
            for (qsizetype sent = 0; sent < answer.bytes.size();) {
                const ssize_t n = ::send(fd, answer.bytes.constData() + sent, size_t(answer.bytes.size() - sent),
                                         MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += n;
            }
            // The drip repeats every dripMs until stopping is set (wait_for then returns true) or
            // a send fails.
            while (!answer.drip.isEmpty()) {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    if (wake.wait_for(lock, std::chrono::milliseconds(answer.dripMs), [this] { return stopping; }))
                        break;
                }
                if (::send(fd, answer.drip.constData(), size_t(answer.drip.size()), MSG_NOSIGNAL) <= 0)
                    break;
            }
            switch (answer.end) {
            case Answer::End::Keep:
                continue;
            case Answer::End::Close:
                ::shutdown(fd, SHUT_WR);
                ::close(fd);
                return;
            case Answer::End::Reset: {
                // An enabled linger with a zero timeout makes close send a reset instead of a
                // normal end.
                const linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                ::close(fd);
                return;
            }
            // Keeps the connection open and silent until the server is destroyed.
            case Answer::End::Silent: {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return stopping; });
                ::close(fd);
                return;
            }
            }
        }
    }
};

RawServer::RawServer(Script script)
    : d(std::make_unique<Private>())
{
    d->script = std::move(script);
    d->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the kernel choose a free one, read back through getsockname.
    socklen_t length = sizeof address;
    ::bind(d->listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(d->listener, 16);
    ::getsockname(d->listener, reinterpret_cast<sockaddr *>(&address), &length);
    d->port = ntohs(address.sin_port);
    d->acceptor = std::thread([this] {
        while (d->waitReadable(d->listener)) {
            const int fd = ::accept4(d->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            std::lock_guard<std::mutex> lock(d->mutex);
            // Appended under the mutex, which the destructor also takes.
            d->connections.emplace_back([this, fd] { d->serve(fd); });
        }
    });
}

RawServer::~RawServer()
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        d->stopping = true;
    }
    d->wake.notify_all();
    // The acceptor is joined first, so no thread is added to connections while they are being
    // joined.
    d->acceptor.join();
    for (std::thread &t : d->connections)
        t.join();
    ::close(d->listener);
}

QString RawServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

QList<QByteArray> RawServer::requests() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->heads;
}

QByteArray RawServer::head(int status, const QList<QByteArray> &headers)
{
    // The reason phrase is always X; only the status code varies.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
    for (const QByteArray &h : headers)
        out += h + "\r\n";
    return out + "\r\n";
}
