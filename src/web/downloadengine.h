#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;

// Downloads one URL into one local file, 512 bytes a block, reporting each
// step through entDLFileStatus and each block through entDLFileDowning. Both
// signals are emitted on the caller's thread and run to their end before the
// transfer goes on.
//
// The state codes: 1 start, 2 network ready, 3 response started, 4 size read
// and file about to be opened, 5 stopped on request, 6 over (every path but
// 7), 7 the network manager cannot be used from this thread, 8 the URL did
// not open (bad address, no connection, HTTP status 400 or above), 9 no more
// data (end of the body, a failed read or a stall).
//
// The bytes go into the path plus ".part", which becomes the path only when
// the transfer was complete; any other end removes it.
class Cls_DownLoad : public QObject
{
    Q_OBJECT

public:
    static constexpr int BlockSize = 512;
    static constexpr int DefaultStallTimeoutMs = 30000;
    static const QByteArray AgentString;

    // Seconds since local midnight, with fractions.
    using TimeOfDayClock = std::function<double()>;

    // `nam` must outlive the engine; a transfer that receives nothing for
    // `stallTimeoutMs` ends like a failed read.
    explicit Cls_DownLoad(QNetworkAccessManager &nam, int stallTimeoutMs = DefaultStallTimeoutMs,
                          QObject *parent = nullptr);

    // Replaces the time-of-day clock behind the speed figure.
    void setClock(TimeOfDayClock clock) { m_clock = std::move(clock); }

    // Blocks until the transfer is over, letting the event loop run between
    // blocks. Returns the number of bytes received (at most 2,147,483,647),
    // 0 when the URL did not open. `lTimeOut` is accepted for the callers'
    // sake and not applied; the stall limit above is the only time limit.
    qint32 DLFile(const QString &sRemoteURL, const QString &sLocalFilePath, qint32 lTimeOut);

    // Asks the running transfer to stop after its next block.
    void DLFileStop() { m_stop = true; }

    // True when the last DLFile left a whole file under its path: at least
    // one byte, not stopped, no failed read or write, and as many bytes as
    // the Content-Length announced, when there was one.
    bool lastTransferComplete() const { return m_lastComplete; }

    // The time of day from the system clock, read once and then advanced by
    // a monotonic timer, which is far cheaper to read once a block.
    static TimeOfDayClock systemTimeOfDay();

signals:
    void entDLFileDowning(QString sRemoteURL, qint32 lDownLoaded, qint32 lFilesize, qint32 lSpeed);
    void entDLFileStatus(qint32 TmpState);

private:
    QNetworkAccessManager &m_nam;
    int m_stallTimeoutMs;
    TimeOfDayClock m_clock;
    bool m_stop = false;
    bool m_lastComplete = false;
};
