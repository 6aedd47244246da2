#pragma once

#include "web/websession.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// How a transfer ended.
struct TransferResult
{
    // Body bytes received and counted (after a fresh start, of the last try).
    qint64 received = 0;
    // The whole body is in `path`.
    bool complete = false;
    bool stopped = false;
    // Where the file is: the path asked for, or "NAME(n).ext" when another
    // program took that name meanwhile. Empty unless complete.
    QString path;
    QString error;
};

// Downloads one URL into one new file: an asynchronous job that reports its
// states and every 512-byte block, and ends with one finished().
//
// States, in order: Started, Ready, ResponseStarted, Receiving, then
// DataEnded or Stopped, and Finished last. A request that never got a usable
// answer gives Started, Ready, NoAnswer, Finished; a session that cannot be
// used here gives Started, NoSession and nothing more. A stop before the
// response gives Started, Ready, Stopped, Finished.
//
// The bytes go into a temporary file of the transfer's own beside the
// target, made new (never through an existing file or link). A complete body
// then takes the target's name if it is still free, else the next free
// "NAME(n).ext"; anything else removes the temporary file. Existing files
// are never written, replaced or removed.
//
// An HTTP status of 400 or above, or a 206 nobody asked for, is a failure.
// A failure that may pass (a refused or broken connection, a stall, HTTP
// 429, 500, 502, 503, 504) is tried again after each retry delay; a try
// continues from the bytes it has when the first answer named a validator
// (ETag or Last-Modified) and the server answers 206 with the same one and
// a matching range, and starts over otherwise.
class FileTransfer : public QObject
{
    Q_OBJECT

public:
    // What the transfer is doing, with the engine's state numbers.
    enum class State {
        Started = 1,         // the transfer began
        Ready = 2,           // the session can be used: the request goes out
        ResponseStarted = 3, // the answer's head came
        Receiving = 4,       // its size is read and the file is about to be made
        Stopped = 5,         // a stop ended it
        Finished = 6,        // the last state of every transfer that was Ready
        NoSession = 7,       // the session cannot be used here
        NoAnswer = 8,        // the request got no usable answer
        DataEnded = 9,       // the data ended, whole or not
    };
    Q_ENUM(State)

    static constexpr int BlockSize = 512;
    // How long a stop waits for the one more block it lets in.
    static constexpr int StopGraceMs = 250;

    // Seconds since local midnight, with fractions.
    using TimeOfDayClock = std::function<double()>;

    FileTransfer(WebSession &session, const WebLimits &limits, QObject *parent = nullptr);
    // A running transfer ends with it, leaving no temporary file.
    ~FileTransfer() override;

    void setClock(TimeOfDayClock clock) { m_clock = std::move(clock); }

    void start(const QString &url, const QString &path);
    // Ends the transfer after its next block, or at once when none comes
    // within the grace time or it is waiting to try again.
    void stop();
    bool isRunning() const { return m_running; }

    // The time of day from the system clock, read once and then advanced by
    // a monotonic timer, which is far cheaper to read once a block.
    static TimeOfDayClock systemTimeOfDay();

signals:
    void stateChanged(FileTransfer::State state);
    // Bytes so far, the announced size (0 without one) and bytes a second.
    // Only when the announced size, if any, is a number.
    void progress(qint32 downloaded, qint32 size, qint32 speed);
    // Waiting to make try number `attempt` (2, 3...).
    void retrying(int attempt);
    void finished(const TransferResult &result);

private:
    class Wire;
    enum class Abort { None, Stopped, Status, Retry, Unasked, Mismatch, Folder, Write };

    void attempt();
    bool headersDone();
    size_t body(const char *data, size_t size);
    void wireEnded(int code);
    void stopNow();
    void retryOrFail(bool passing, const QString &error);
    void fail(const QString &error);
    void end(TransferResult result);
    void endLater(TransferResult result);
    bool openTemporary();
    void dropTemporary();
    bool placeFile(QString &placed);

    WebSession &m_session;
    WebLimits m_limits;
    TimeOfDayClock m_clock;
    QString m_url;
    QString m_path;
    std::unique_ptr<Wire> m_wire;
    std::unique_ptr<Wire> m_spent;
    QTimer m_graceTimer;
    QTimer m_retryTimer;

    bool m_running = false;
    bool m_stopRequested = false;
    bool m_responseStarted = false;
    Abort m_abort = Abort::None;
    int m_tries = 0;
    bool m_noResume = false;
    qint64 m_resumeFrom = 0;

    // Of the first answer (or the one a fresh start took).
    QByteArray m_sizeText;
    bool m_hasLength = false;
    bool m_sizeIsNumber = false;
    qint32 m_size = 0;
    QByteArray m_etag;
    QByteArray m_lastModified;
    double m_start = 0;
    TimeOfDayClock m_runClock;

    int m_fd = -1;
    QString m_tempPath;
    qint64 m_received = 0;
};
