#pragma once

#include "web/archiveanswer.h"
#include "web/archivefile.h"
#include "web/transferprogress.h"
#include "web/webfailure.h"
#include "web/websession.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class ArchiveRequest;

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
    // The complete file's size and SHA-256 (lower-case hex), taken as its
    // bytes were written; 0 and empty unless complete.
    qint64 size = 0;
    QString sha256;
    // The HTTP status of the last answer; 0 when none came.
    int status = 0;
    // Why it failed, in English, for the user; empty when complete.
    QString error;
    // The kind of failure; None when complete.
    WebFailure failure = WebFailure::None;
};

// Downloads one URL into one new file: an asynchronous job that reports its
// states and its progress, and ends with one finished().
//
// States, in order: Started, Ready, ResponseStarted, Receiving, then
// DataEnded or Stopped, and Finished last. A request that never got a usable
// answer gives Started, Ready, NoAnswer, Finished; a session that cannot be
// used here gives Started, NoSession and nothing more. A stop before the
// response gives Started, Ready, Stopped, Finished. Progress comes between
// Receiving and the end state: at once for the first bytes, then at most
// every ProgressIntervalMs, and always with the last figure just before the
// end state.
//
// Every signal comes from the event loop, never from inside a call to the
// transfer nor from inside libcurl, and one slot of the transfer's runs at
// a time: what happens while a slot runs (even one that opens a modal box)
// is told once it has returned. Any slot may delete the transfer, stop it,
// cancel it or start it anew.
//
// The bytes go into a file with no name in the target's folder (O_TMPFILE),
// or where the file system has none into a temporary file of the
// transfer's own beside the target, made new (never through an existing
// file or link) and removed on every ending the process sees. They are
// hashed as they are written. A complete body then takes the target's name
// if it is still free, else the next free "NAME(n).ext" (an existing name
// is never replaced); anything else leaves nothing. The bytes are synced to
// the disk before the name is made and the folder after, on a thread
// beside the event loop, and finished() tells of the file only then; a
// sync that fails fails the transfer. However a transfer ends, it holds no
// file descriptor and no read buffer afterwards.
//
// The archive is asked for as it is stored (Accept-Encoding: identity), at
// no more than the limits' bytes a second when they set a rate; an encoded
// answer is decoded or fails. A body is complete only when it holds
// exactly the bytes its length announced. The announced length frames the
// body as HTTP has it: bytes a server sends past it are no part of the
// file, and libcurl does not use their connection again. These fail, with
// nothing saved: an HTTP status of 400 or above, a 206 nobody asked for, a
// redirect with no usable address, a body served as text/html that starts
// with "<" (a page in place of the archive), an ambiguous length (two that
// differ, a length beside Transfer-Encoding), and a continuation with no
// length of its own that brings more than the rest of the file. Header
// lines after the body began (trailers) change nothing.
//
// A failure that may pass (a refused or broken connection, a stall, a body
// that ended short, HTTP 429, 500, 502, 503, 504) is tried again, up to the
// limits' tries, after their retry delays. A try continues from the bytes
// it has only when the first answer named its length and a strong
// validator (an ETag that is not weak, or a Last-Modified a minute or more
// before the answer's Date), and only when the server answers 206 with
// that validator, the range asked for through the end and the first
// answer's total. Any other answer to it (a 416 too) starts the file over
// once; a second such answer fails.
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

    // What a stop lets in: one more block of this many bytes.
    static constexpr int BlockSize = 512;
    // How long a stop waits for the one more block it lets in.
    static constexpr int StopGraceMs = 250;
    // The least time between two progress reports (about 30 a second).
    static constexpr int ProgressIntervalMs = 33;

    // Seconds on a clock that only goes forward, with fractions.
    using Clock = std::function<double()>;

    FileTransfer(WebSession &session, const WebLimits &limits, QObject *parent = nullptr);
    // A running transfer ends with it, leaving no temporary file.
    ~FileTransfer() override;

    // The clock of the speed figure; the system's monotonic clock unless set.
    void setClock(Clock clock) { m_clock = clock ? std::move(clock) : Clock(&FileTransfer::monotonicSeconds); }

    // Starts a transfer; nothing happens while one runs.
    void start(const QString &url, const QString &path);
    // Ends the transfer after its next block, or at once when none comes
    // within the grace time or it is waiting to try again.
    void stop();
    // Ends the transfer at once with no further signal, leaving nothing.
    void cancel();
    bool isRunning() const { return m_running; }
    // The whole body is in and the file is being synced and named: the
    // transfer needs the network no more, only the disk, until finished().
    bool isPlacing() const { return m_placePending || m_placing; }

    // Seconds of the system's monotonic clock.
    static double monotonicSeconds();

signals:
    void stateChanged(FileTransfer::State state);
    // Bytes so far, the announced size (0 without one) and bytes a second.
    void progress(qint64 downloaded, qint64 size, qint64 speed);
    // Waiting to make try number `attempt` (2, 3...).
    void retrying(int attempt);
    void finished(const TransferResult &result);

private:
    enum class Abort { None, Stopped, Status, Retry, Unasked, Mismatch, NotArchive, Framing, Folder, Write };
    // What is waiting to be told, in order.
    struct Event
    {
        enum class Kind { State, Retry, Finish } kind;
        State state = State::Started;
        int attempt = 0;
    };
    enum class Step { More, Idle, Gone };

    void attempt();
    // Called from inside libcurl: they record what came and write the file,
    // and never emit.
    bool headersDone();
    size_t body(const char *data, size_t size);

    void deliverSoon();
    void deliver();
    Step deliverStep();
    void tellProgress();
    void wireEnded();
    void stopNow();
    void retryOrFail(bool passing, const QString &error, WebFailure failure);
    void fail(const QString &error, WebFailure failure);
    void record(State state);
    void recordEnd(TransferResult result);
    void placeFile();
    void filePlaced();

    WebSession &m_session;
    WebLimits m_limits;
    Clock m_clock{&FileTransfer::monotonicSeconds};
    QString m_url;
    QString m_path;
    std::unique_ptr<ArchiveRequest> m_wire;
    QTimer m_graceTimer;
    QTimer m_retryTimer;
    TransferProgress m_progress;

    bool m_running = false;
    bool m_ending = false; // the end is recorded; nothing more happens on the wire
    bool m_stopRequested = false;
    bool m_responseStarted = false;
    Abort m_abort = Abort::None;
    int m_abortErrno = 0;
    int m_tries = 0;
    bool m_noResume = false;
    qint64 m_resumeFrom = 0;

    std::deque<Event> m_events;
    TransferResult m_result;
    bool m_deliverySent = false;
    bool m_delivering = false;

    // Of the first answer (or the one a fresh start took): the whole file's
    // length and validator.
    ArchiveIdentity m_identity;
    // The body is served as HTML: its first bytes are looked at.
    bool m_checkHtml = false;

    ArchiveFile m_file;
    qint64 m_received = 0;
    // The body is whole; its file takes its name as the end is told.
    bool m_placePending = false;
    // The file is being named, beside the event loop.
    bool m_placing = false;
};
