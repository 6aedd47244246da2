#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>
#include <memory>

// An HTTP server on 127.0.0.1 (a port the system picks) that answers each
// request with the bytes a test scripts, and ends the connection the ways
// misbehaving servers do. Requests are numbered from 0 in order of arrival,
// over all connections.
class RawServer
{
public:
    struct Answer
    {
        enum class End {
            Keep,   // the connection stays for the next request
            Close,  // an orderly close
            Reset,  // a TCP reset
            Silent, // nothing more, the connection held open until the server stops
        };
        Answer(QByteArray bytes = {}, End end = End::Close)
            : bytes(std::move(bytes))
            , end(end)
        {
        }
        QByteArray bytes; // sent as they stand: status line, headers, body
        End end;
        // Sent again every `dripMs` after `bytes` until the peer goes or the
        // server stops; `end` then follows.
        QByteArray drip;
        int dripMs = 0;
    };
    using Script = std::function<Answer(int index, const QByteArray &requestHead)>;

    explicit RawServer(Script script);
    ~RawServer();
    RawServer(const RawServer &) = delete;
    RawServer &operator=(const RawServer &) = delete;

    // "http://127.0.0.1:PORT", no trailing slash.
    QString base() const;
    // The request heads received so far, in order.
    QList<QByteArray> requests() const;

    // A response head: the status line, the given header lines and the blank line.
    static QByteArray head(int status, const QList<QByteArray> &headers = {});

private:
    struct Private;
    std::unique_ptr<Private> d;
};
Q_DECLARE_METATYPE(RawServer::Script)
