#include "web/filetransfer.h"

#include "web/archiverequest.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace {

bool isEndState(FileTransfer::State state)
{
    return state == FileTransfer::State::DataEnded || state == FileTransfer::State::Stopped;
}

} // namespace

FileTransfer::FileTransfer(WebSession &session, const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_limits(limits)
    , m_progress(ProgressIntervalMs, [this] {
        // Told from the delivery, in order with the states; a running
        // delivery takes it on its next step.
        if (!m_delivering)
            deliverSoon();
    })
{
    m_graceTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);
    connect(&m_graceTimer, &QTimer::timeout, this, &FileTransfer::stopNow);
    connect(&m_retryTimer, &QTimer::timeout, this, &FileTransfer::attempt);
}

FileTransfer::~FileTransfer()
{
    cancel();
}

double FileTransfer::monotonicSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void FileTransfer::start(const QString &url, const QString &path)
{
    if (m_running)
        return;
    m_running = true;
    m_ending = false;
    m_url = url;
    m_stopRequested = false;
    m_responseStarted = false;
    m_abort = Abort::None;
    m_tries = 0;
    m_noResume = false;
    m_resumeFrom = 0;
    m_received = 0;
    m_progress.reset();
    m_identity = ArchiveIdentity();
    m_checkHtml = false;
    m_result = TransferResult();

    record(State::Started);
    if (!m_session.usableHere()) {
        m_ending = true;
        record(State::NoSession);
        TransferResult result;
        result.error = QStringLiteral("the web session cannot be used from this thread");
        result.failure = WebFailure::NoSession;
        m_result = result;
        m_events.push_back({Event::Kind::Finish});
        return;
    }
    record(State::Ready);

    const bool httpUrl = isHttpAddress(url);
    if (!httpUrl || path.contains(QChar(0))) {
        // A NUL would cut the path short where the file is made.
        fail(httpUrl ? QStringLiteral("the file name holds a NUL character")
                     : QStringLiteral("not an http or https address: ") + url,
             httpUrl ? WebFailure::WriteFailed : WebFailure::BadAddress);
        return;
    }
    m_path = QFileInfo(path).absoluteFilePath();
    attempt();
}

void FileTransfer::attempt()
{
    if (!m_running || m_ending)
        return;
    ++m_tries;
    m_abort = Abort::None;
    // The bytes on disk are hashed once more, from the file itself, so that
    // the hash is the file's whatever happened to the earlier try; where
    // they cannot be, the whole file is asked for instead.
    if (m_noResume || (m_resumeFrom > 0 && !m_file.rehash(m_resumeFrom)))
        m_resumeFrom = 0;
    ArchiveRequest::Hooks hooks;
    hooks.headersDone = [this] { return headersDone(); };
    hooks.body = [this](const char *data, size_t size) { return body(data, size); };
    hooks.wake = [this] { deliverSoon(); };
    m_wire = std::make_unique<ArchiveRequest>(m_session, std::move(hooks));
    const QString refused = m_wire->setUp(m_url, m_limits, m_resumeFrom, m_identity.validator);
    m_resumeFrom = m_wire->rangeStart();
    if (!refused.isEmpty()) {
        fail(m_url + QStringLiteral(": ") + refused, WebFailure::Library);
        return;
    }
    if (!m_wire->start())
        fail(m_url + QStringLiteral(": ") + m_wire->libraryError(), WebFailure::Library);
}

bool FileTransfer::headersDone()
{
    const AnswerHeaders &headers = m_wire->headers();
    switch (judgeAnswer(responseStatus(m_wire->easy()), headers, m_resumeFrom, m_identity)) {
    case AnswerVerdict::Rest: return true; // the body continues the file
    case AnswerVerdict::Whole: break;
    case AnswerVerdict::Failed: m_abort = Abort::Status; return false;
    case AnswerVerdict::Passing: m_abort = Abort::Retry; return false;
    case AnswerVerdict::Unasked: m_abort = Abort::Unasked; return false;
    case AnswerVerdict::Mismatch: m_abort = Abort::Mismatch; return false;
    case AnswerVerdict::Redirect: m_abort = Abort::NotArchive; return false;
    case AnswerVerdict::Ambiguous: m_abort = Abort::Framing; return false;
    }
    // A whole body after bytes of an earlier try: start over.
    m_resumeFrom = 0;
    m_received = 0;
    if (m_file.isOpen() && !m_file.restart()) {
        m_abortErrno = errno;
        m_abort = Abort::Write;
        return false;
    }
    m_identity = ArchiveIdentity::of(headers);
    m_progress.setTotal(m_identity.total);
    // An HTML page in place of the archive is looked for at its first bytes.
    m_checkHtml = headers.isHtml();
    if (!m_responseStarted) {
        m_responseStarted = true;
        record(State::ResponseStarted);
        m_progress.start(m_clock());
        record(State::Receiving);
    }
    if (!m_file.isOpen() && !m_file.open(m_path)) {
        m_abortErrno = errno;
        m_abort = Abort::Folder;
        return false;
    }
    return true;
}

size_t FileTransfer::body(const char *data, size_t size)
{
    if (m_abort != Abort::None)
        return 0;
    if (m_checkHtml) {
        const BodyStart start = bodyStart(data, size);
        if (start != BodyStart::Blank) {
            m_checkHtml = false;
            if (start == BodyStart::Markup) {
                m_abort = Abort::NotArchive;
                return 0;
            }
        }
    }
    // After a stop request one more block lands and is counted.
    const size_t taken = m_stopRequested ? std::min<size_t>(BlockSize, size) : size;
    if (!m_file.write(data, taken)) {
        m_abortErrno = errno;
        m_abort = Abort::Write;
        return 0;
    }
    m_received += qint64(taken);
    deliverSoon();
    if (m_stopRequested) {
        m_abort = Abort::Stopped;
        return 0;
    }
    return size;
}

void FileTransfer::record(State state)
{
    m_events.push_back({Event::Kind::State, state});
    deliverSoon();
}

void FileTransfer::deliverSoon()
{
    if (m_deliverySent)
        return;
    m_deliverySent = true;
    QMetaObject::invokeMethod(this, &FileTransfer::deliver, Qt::QueuedConnection);
}

void FileTransfer::deliver()
{
    m_deliverySent = false;
    // One slot at a time: a delivery whose slot is still running (it may
    // have opened a modal box) goes on with what came meanwhile once the
    // slot returns.
    if (m_delivering)
        return;
    m_delivering = true;
    for (;;) {
        const Step step = deliverStep();
        if (step == Step::Gone)
            return; // deleted by a slot
        if (step == Step::Idle)
            break;
    }
    m_delivering = false;
}

FileTransfer::Step FileTransfer::deliverStep()
{
    QPointer<FileTransfer> alive(this);
    const auto told = [&alive] { return alive ? Step::More : Step::Gone; };

    if (!m_events.empty()) {
        const Event event = m_events.front();
        if (event.kind == Event::Kind::Finish && (m_placePending || m_placing)) {
            // A complete file takes its name only now: until here a slot
            // that drops the transfer drops the file with it. Syncing it may
            // take long on a slow disk, so that happens beside the event
            // loop; the end is told once it is done.
            if (m_placePending)
                placeFile();
            return Step::Idle;
        }
        if (event.kind == Event::Kind::State && isEndState(event.state) && m_responseStarted) {
            // The last figure goes before the end state.
            if (m_progress.due(m_received, true)) {
                tellProgress();
                return told();
            }
        }
        m_events.pop_front();
        switch (event.kind) {
        case Event::Kind::State: emit stateChanged(event.state); return told();
        case Event::Kind::Retry: emit retrying(event.attempt); return told();
        case Event::Kind::Finish: {
            // Idle before anyone hears of the end, so the slot may start
            // the transfer anew.
            const TransferResult result = std::move(m_result);
            m_result = TransferResult();
            m_running = false;
            m_ending = false;
            m_wire.reset();
            m_graceTimer.stop();
            m_retryTimer.stop();
            m_progress.reset();
            emit finished(result);
            return told();
        }
        }
    }
    // The end of a try is looked at once what came before it has been
    // told, so that no slot of an earlier signal finds the file named.
    if (m_running && !m_ending && m_wire && m_wire->hasEnded()) {
        wireEnded();
        return Step::More;
    }
    if (!m_running || m_ending || !m_responseStarted)
        return Step::Idle;
    if (m_progress.due(m_received, false)) {
        tellProgress();
        return told();
    }
    return Step::Idle;
}

void FileTransfer::tellProgress()
{
    emit progress(m_received, m_progress.size(), m_progress.speed(m_received, m_clock()));
}

void FileTransfer::wireEnded()
{
    const CURLcode code = m_wire->endCode();
    const QString libraryError = m_wire->libraryError();
    const int status = int(responseStatus(m_wire->easy()));
    m_result.status = status;
    const Abort abort = m_abort;
    m_abort = Abort::None;
    const QString failureText = m_wire->failureText();
    // The try is over: its handle and read buffer go now.
    m_wire.reset();
    const QString statusText = QStringLiteral("HTTP status %1 for %2").arg(status).arg(m_url);

    switch (abort) {
    case Abort::Stopped: stopNow(); return;
    case Abort::Status: fail(statusText, WebFailure::HttpStatus); return;
    case Abort::Retry: retryOrFail(true, statusText, WebFailure::HttpStatus); return;
    case Abort::Unasked:
        fail(QStringLiteral("a partial answer nobody asked for: ") + m_url, WebFailure::BadAnswer);
        return;
    case Abort::Mismatch:
        // Not exactly the rest of the same file: the next request asks for
        // everything, at once; a partial answer to that one fails.
        m_noResume = true;
        --m_tries;
        attempt();
        return;
    case Abort::NotArchive:
        fail(QStringLiteral("not an archive but %1: %2")
                 .arg(status / 100 == 3 ? QStringLiteral("a redirect without a usable address")
                                        : QStringLiteral("an HTML page"),
                      m_url),
             WebFailure::NotArchive);
        return;
    case Abort::Framing:
        fail(QStringLiteral("an answer whose length is ambiguous: ") + m_url, WebFailure::BadAnswer);
        return;
    case Abort::Folder:
        fail(QStringLiteral("cannot make a file in %1: %2")
                 .arg(QFileInfo(m_path).absolutePath(), QString::fromLocal8Bit(std::strerror(m_abortErrno))),
             WebFailure::WriteFailed);
        return;
    case Abort::Write:
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(m_file.temporaryPath(), QString::fromLocal8Bit(std::strerror(m_abortErrno))),
             WebFailure::WriteFailed);
        return;
    case Abort::None: break;
    }
    if (!libraryError.isEmpty()) {
        fail(m_url + QStringLiteral(": ") + libraryError, WebFailure::Library);
        return;
    }
    if (code != CURLE_OK) {
        retryOrFail(isPassingFailure(code), m_url + QStringLiteral(": ") + failureText, failureKind(code));
        return;
    }

    // libcurl stops a body at its announced length; a continuation that
    // named none is read to its end and counted here.
    if (m_identity.total >= 0 && m_received > m_identity.total) {
        fail(QStringLiteral("more bytes than the answer's length: ") + m_url, WebFailure::BadAnswer);
        return;
    }
    if (m_received > 0 && m_identity.total >= 0 && m_received < m_identity.total) {
        // Ended cleanly but short (a continuation with no length of its
        // own, say): a broken-off transfer, continued or tried again.
        retryOrFail(true, QStringLiteral("the file was not complete: ") + m_url, WebFailure::Incomplete);
        return;
    }
    TransferResult result;
    result.status = status;
    result.received = m_received;
    if (m_received == 0) {
        result.error = QStringLiteral("an empty answer from ") + m_url;
        result.failure = WebFailure::EmptyBody;
    } else {
        result.sha256 = m_file.sha256();
        if (result.sha256.isEmpty()) {
            result.error = QStringLiteral("the file's SHA-256 could not be taken");
            result.failure = WebFailure::Library;
        } else {
            result.size = m_received;
            m_placePending = true;
        }
    }
    record(State::DataEnded);
    recordEnd(result);
}

void FileTransfer::placeFile()
{
    m_placePending = false;
    m_placing = true;
    // The transfer outlives the placing: cancel() waits for it.
    m_file.placeAside([this] { QMetaObject::invokeMethod(this, &FileTransfer::filePlaced, Qt::QueuedConnection); });
}

void FileTransfer::filePlaced()
{
    // Also called for a placing that a cancel() has taken over.
    if (!m_placing)
        return;
    m_placing = false;
    // The end is told next, with the outcome.
    deliverSoon();
    int error = 0;
    m_result.path = m_file.placedAside(error);
    if (!m_result.path.isEmpty()) {
        m_result.complete = true;
        return;
    }
    m_result.error = QStringLiteral("cannot write %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(error)));
    m_result.failure = WebFailure::WriteFailed;
    m_result.path.clear();
    m_result.size = 0;
    m_result.sha256.clear();
}

void FileTransfer::stop()
{
    if (!m_running || m_ending)
        return;
    m_stopRequested = true;
    if (m_retryTimer.isActive() || !m_wire) {
        stopNow();
        return;
    }
    if (!m_graceTimer.isActive())
        m_graceTimer.start(StopGraceMs);
}

void FileTransfer::stopNow()
{
    if (!m_running || m_ending)
        return;
    m_wire.reset();
    record(State::Stopped);
    TransferResult result;
    result.status = m_result.status;
    result.received = m_received;
    result.stopped = true;
    result.error = QStringLiteral("stopped");
    result.failure = WebFailure::Stopped;
    recordEnd(result);
}

void FileTransfer::cancel()
{
    m_running = false;
    m_ending = false;
    m_graceTimer.stop();
    m_retryTimer.stop();
    m_wire.reset();
    m_placePending = false;
    m_placing = false;
    m_file.discard();
    m_events.clear();
    m_progress.reset();
}

void FileTransfer::retryOrFail(bool passing, const QString &error, WebFailure failure)
{
    if (passing && m_stopRequested) {
        // A try that broke off after a stop request is simply stopped.
        stopNow();
        return;
    }
    if (passing && m_tries < m_limits.tries) {
        // A try continues the file when the first answer named a validator.
        const bool canResume = m_file.isOpen() && !m_noResume && m_identity.canContinueAfter(m_received);
        m_resumeFrom = canResume ? m_received : 0;
        m_events.push_back({Event::Kind::Retry, State::Started, m_tries + 1});
        deliverSoon();
        m_retryTimer.start(m_limits.retryDelayMs(m_tries + 1));
        return;
    }
    fail(error, failure);
}

void FileTransfer::fail(const QString &error, WebFailure failure)
{
    record(m_responseStarted ? State::DataEnded : State::NoAnswer);
    TransferResult result;
    result.status = m_result.status;
    result.received = m_received;
    result.error = error;
    result.failure = failure;
    recordEnd(result);
}

void FileTransfer::recordEnd(TransferResult result)
{
    // Nothing of the transfer outlives its end: the wire and its buffer,
    // the descriptor and the temporary file go before the end is told.
    m_ending = true;
    m_graceTimer.stop();
    m_retryTimer.stop();
    m_wire.reset();
    if (!m_placePending)
        m_file.discard();
    m_result = std::move(result);
    record(State::Finished);
    m_events.push_back({Event::Kind::Finish});
}
