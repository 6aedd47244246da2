#include "web/filetransfer.h"

#include "web/curltransfer.h"
#include "web/filenames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

constexpr int ReadBufferBytes = 256 * 1024;

qint32 clampToInt32(qint64 value)
{
    return qint32(std::min<qint64>(value, std::numeric_limits<qint32>::max()));
}

// Bytes per second since the start; 1025 while the elapsed time rounds to 0
// or less (including after the clock passes midnight).
qint32 speedOf(qint64 downloaded, double now, double start)
{
    const double elapsed = std::nearbyint(now - start); // halves to even
    if (elapsed <= 0)
        return 1025;
    return qint32(std::min<double>(std::nearbyint(double(downloaded) / elapsed), std::numeric_limits<qint32>::max()));
}

bool passingStatus(long status)
{
    return status == 429 || status == 500 || status == 502 || status == 503 || status == 504;
}

// The value of header line `line` when it is the header `name`.
bool headerValue(const QByteArray &line, const char *name, QByteArray &value)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0 || line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return false;
    value = line.mid(colon + 1).trimmed();
    return true;
}

// The first byte of a "bytes N-M/L" range; -1 when it is not one.
qint64 rangeStart(const QByteArray &contentRange)
{
    if (!contentRange.startsWith("bytes "))
        return -1;
    const qsizetype dash = contentRange.indexOf('-');
    bool ok = false;
    const qint64 first = contentRange.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok && dash > 6 ? first : -1;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Moves `from` to `to` unless `to` exists, link or not. False with errno
// EEXIST when it does.
bool renameNoReplace(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;
    // File systems without the flag: a hard link fails on an existing name too.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

// One try on the wire: it hands the transfer the headers of each response
// and the body bytes.
class FileTransfer::Wire : public CurlTransfer
{
public:
    Wire(WebSession &session, FileTransfer &owner)
        : CurlTransfer(session)
        , m_owner(owner)
    {
    }

    // Headers of the response being received.
    QByteArray contentLength;
    bool hasLength = false;
    QByteArray etag;
    QByteArray lastModified;
    QByteArray contentRange;
    bool hasLocation = false;

    // What this try sends besides the defaults; libcurl keeps pointers to them.
    HeaderList extraHeaders;
    QByteArray range;

protected:
    bool onHeaderLine(const char *data, size_t size) override
    {
        const QByteArray line = QByteArray::fromRawData(data, qsizetype(size));
        if (line.startsWith("HTTP/")) {
            contentLength.clear();
            hasLength = false;
            etag.clear();
            lastModified.clear();
            contentRange.clear();
            hasLocation = false;
            return true;
        }
        if (line.trimmed().isEmpty())
            return m_owner.headersDone();
        QByteArray value;
        if (headerValue(line, "Content-Length", value)) {
            contentLength = value;
            hasLength = true;
        } else if (headerValue(line, "ETag", value)) {
            etag = value;
        } else if (headerValue(line, "Last-Modified", value)) {
            lastModified = value;
        } else if (headerValue(line, "Content-Range", value)) {
            contentRange = value;
        } else if (headerValue(line, "Location", value)) {
            hasLocation = !value.isEmpty();
        }
        return true;
    }

    size_t onBody(const char *data, size_t size) override { return m_owner.body(data, size); }

    void done(CURLcode code) override { m_owner.wireEnded(int(code)); }

private:
    FileTransfer &m_owner;
};

FileTransfer::FileTransfer(WebSession &session, const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_limits(limits)
{
    m_graceTimer.setSingleShot(true);
    m_retryTimer.setSingleShot(true);
    connect(&m_graceTimer, &QTimer::timeout, this, &FileTransfer::stopNow);
    connect(&m_retryTimer, &QTimer::timeout, this, &FileTransfer::attempt);
}

FileTransfer::~FileTransfer()
{
    m_wire.reset();
    m_spent.reset();
    dropTemporary();
}

FileTransfer::TimeOfDayClock FileTransfer::systemTimeOfDay()
{
    const double base = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    QElapsedTimer since;
    since.start();
    return [base, since] { return std::fmod(base + since.nsecsElapsed() / 1e9, 86400.0); };
}

void FileTransfer::start(const QString &url, const QString &path)
{
    if (m_running)
        return;
    m_running = true;
    m_url = url;
    m_stopRequested = false;
    m_responseStarted = false;
    m_abort = Abort::None;
    m_tries = 0;
    m_noResume = false;
    m_resumeFrom = 0;
    m_received = 0;
    m_sizeText.clear();
    m_etag.clear();
    m_lastModified.clear();
    m_runClock = m_clock ? m_clock : systemTimeOfDay();

    emit stateChanged(State::Started);
    if (!m_session.usableHere()) {
        emit stateChanged(State::NoSession);
        TransferResult result;
        result.error = QStringLiteral("the web session cannot be used from this thread");
        m_running = false;
        QTimer::singleShot(0, this, [this, result] { emit finished(result); });
        return;
    }
    emit stateChanged(State::Ready);

    const QUrl target(url);
    const bool httpUrl = target.isValid() && !target.host().isEmpty()
        && (target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"));
    if (!httpUrl || path.contains(QChar(0))) {
        // A NUL would cut the path short where the file is made.
        emit stateChanged(State::NoAnswer);
        emit stateChanged(State::Finished);
        TransferResult result;
        result.error = httpUrl ? QStringLiteral("the file name holds a NUL character")
                               : QStringLiteral("not an http or https address: ") + url;
        endLater(result);
        return;
    }
    m_path = QFileInfo(path).absoluteFilePath();
    attempt();
}

void FileTransfer::attempt()
{
    ++m_tries;
    m_abort = Abort::None;
    m_spent.reset();
    m_wire = std::make_unique<Wire>(m_session, *this);
    if (!m_wire->prepare(m_url, m_limits)) {
        fail(QStringLiteral("the HTTP library could not make a request"));
        return;
    }
    CURL *e = m_wire->easy();
    // Large reads: fewer calls into the kernel and into the block loop.
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, long(ReadBufferBytes));
    if (m_resumeFrom > 0 && !m_noResume) {
        m_wire->range = QByteArray::number(m_resumeFrom) + '-';
        curl_easy_setopt(e, CURLOPT_RANGE, m_wire->range.constData());
        const QByteArray validator = m_etag.isEmpty() ? m_lastModified : m_etag;
        m_wire->extraHeaders.reset(curl_slist_append(nullptr, ("If-Range: " + validator).constData()));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_wire->extraHeaders.get());
    } else {
        m_resumeFrom = 0;
    }
    m_wire->start();
}

bool FileTransfer::headersDone()
{
    const long status = responseStatus(m_wire->easy());
    if (status / 100 == 1)
        return true; // an interim answer
    if (status / 100 == 3 && m_wire->hasLocation)
        return true; // followed by libcurl
    if (status >= 400) {
        m_abort = passingStatus(status) ? Abort::Retry : Abort::Status;
        return false;
    }
    if (status == 206) {
        if (m_resumeFrom == 0) {
            m_abort = Abort::Unasked;
            return false;
        }
        const bool sameValidator = m_etag.isEmpty() ? m_wire->lastModified == m_lastModified
                                                    : m_wire->etag == m_etag;
        if (!sameValidator || rangeStart(m_wire->contentRange) != m_resumeFrom) {
            m_abort = Abort::Mismatch;
            return false;
        }
        return true; // the body continues the file
    }
    // A whole body after bytes of an earlier try: start over.
    m_resumeFrom = 0;
    m_received = 0;
    if (m_fd >= 0 && (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)) {
        m_abort = Abort::Write;
        return false;
    }
    m_hasLength = m_wire->hasLength;
    m_sizeText = m_hasLength ? m_wire->contentLength : QByteArrayLiteral("0");
    m_size = m_sizeText.toInt(&m_sizeIsNumber);
    m_etag = m_wire->etag;
    m_lastModified = m_wire->lastModified;
    if (!m_responseStarted) {
        m_responseStarted = true;
        emit stateChanged(State::ResponseStarted);
        m_start = std::nearbyint(m_runClock());
        emit stateChanged(State::Receiving);
        if (m_stopRequested) {
            m_abort = Abort::Stopped;
            return false;
        }
    }
    if (m_fd < 0 && !openTemporary()) {
        m_abort = Abort::Folder;
        return false;
    }
    return true;
}

size_t FileTransfer::body(const char *data, size_t size)
{
    if (m_abort != Abort::None)
        return 0;
    if (!writeAll(m_fd, data, size)) {
        m_abort = Abort::Write;
        return 0;
    }
    // One reading of the clock serves every block of this delivery: they
    // arrived together.
    const double now = m_sizeIsNumber ? m_runClock() : 0;
    for (size_t offset = 0; offset < size; offset += BlockSize) {
        m_received += qint64(std::min<size_t>(BlockSize, size - offset));
        if (m_sizeIsNumber)
            emit progress(clampToInt32(m_received), m_size, speedOf(m_received, now, m_start));
        if (m_stopRequested) {
            m_abort = Abort::Stopped;
            return 0;
        }
    }
    return size;
}

void FileTransfer::wireEnded(int codeValue)
{
    const auto code = CURLcode(codeValue);
    m_spent = std::move(m_wire);
    const Abort abort = m_abort;
    m_abort = Abort::None;
    const QString failure = m_url + QStringLiteral(": ") + describeFailure(code);

    switch (abort) {
    case Abort::Stopped:
        stopNow();
        return;
    case Abort::Status:
        fail(QStringLiteral("HTTP status %1 for %2").arg(responseStatus(m_spent->easy())).arg(m_url));
        return;
    case Abort::Retry:
        retryOrFail(true, QStringLiteral("HTTP status %1 for %2").arg(responseStatus(m_spent->easy())).arg(m_url));
        return;
    case Abort::Unasked:
        fail(QStringLiteral("a partial answer nobody asked for: ") + m_url);
        return;
    case Abort::Mismatch:
        // The range is not the one asked for, or the file changed: the next
        // request asks for everything, at once.
        m_noResume = true;
        --m_tries;
        attempt();
        return;
    case Abort::Folder:
        fail(QStringLiteral("cannot make a file in ") + QFileInfo(m_path).absolutePath());
        return;
    case Abort::Write:
        fail(QStringLiteral("cannot write ") + m_tempPath);
        return;
    case Abort::None:
        break;
    }
    if (code == CURLE_OK) {
        emit stateChanged(State::DataEnded);
        TransferResult result;
        result.received = m_received;
        bool lengthIsNumber = false;
        const qint64 length = m_sizeText.toLongLong(&lengthIsNumber);
        const bool sizeMatches = !m_hasLength || (lengthIsNumber && length == m_received);
        result.complete = m_received > 0 && sizeMatches && ::close(m_fd) == 0;
        m_fd = -1;
        if (result.complete)
            result.complete = placeFile(result.path);
        if (!result.complete) {
            result.error = m_received == 0 ? QStringLiteral("an empty answer from ") + m_url
                                           : QStringLiteral("the file was not complete: ") + m_url;
            result.path.clear();
        }
        dropTemporary();
        emit stateChanged(State::Finished);
        end(result);
        return;
    }
    retryOrFail(isPassingFailure(code), failure);
}

void FileTransfer::stop()
{
    if (!m_running)
        return;
    m_stopRequested = true;
    if (m_retryTimer.isActive()) {
        m_retryTimer.stop();
        stopNow();
        return;
    }
    m_graceTimer.start(StopGraceMs);
}

void FileTransfer::stopNow()
{
    if (!m_running)
        return;
    m_graceTimer.stop();
    m_retryTimer.stop();
    if (m_wire) {
        m_wire->cancel();
        m_spent = std::move(m_wire);
    }
    emit stateChanged(State::Stopped);
    dropTemporary();
    emit stateChanged(State::Finished);
    TransferResult result;
    result.received = m_received;
    result.stopped = true;
    result.error = QStringLiteral("stopped");
    end(result);
}

void FileTransfer::retryOrFail(bool passing, const QString &error)
{
    if (passing && m_tries <= m_limits.retryDelaysMs.size() && !m_stopRequested) {
        // A try continues the file when the first answer named a validator.
        const bool canResume = m_fd >= 0 && m_received > 0 && !m_noResume
            && (!m_etag.isEmpty() || !m_lastModified.isEmpty());
        m_resumeFrom = canResume ? m_received : 0;
        emit retrying(m_tries + 1);
        m_retryTimer.start(m_limits.retryDelaysMs.at(m_tries - 1));
        return;
    }
    fail(error);
}

void FileTransfer::fail(const QString &error)
{
    emit stateChanged(m_responseStarted ? State::DataEnded : State::NoAnswer);
    dropTemporary();
    emit stateChanged(State::Finished);
    TransferResult result;
    result.received = m_received;
    result.error = error;
    end(result);
}

void FileTransfer::end(TransferResult result)
{
    m_graceTimer.stop();
    m_running = false;
    emit finished(result);
}

void FileTransfer::endLater(TransferResult result)
{
    QTimer::singleShot(0, this, [this, result] { end(result); });
}

bool FileTransfer::openTemporary()
{
    const QFileInfo target(m_path);
    const QDir folder = target.absoluteDir();
    for (int tries = 0; tries < 16; ++tries) {
        static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QString tag;
        for (int i = 0; i < 8; ++i)
            tag += QLatin1Char(digits[QRandomGenerator::global()->bounded(36)]);
        const QString path = folder.filePath(fitFileName(target.fileName(), QLatin1Char('.') + tag + ".part"));
        // Made new or not at all: never through a file or link already there.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_fd = fd;
            m_tempPath = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void FileTransfer::dropTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_tempPath).constData());
        m_tempPath.clear();
    }
}

bool FileTransfer::placeFile(QString &placed)
{
    const QByteArray from = QFile::encodeName(m_tempPath);
    const QFileInfo target(m_path);
    const QDir folder = target.absoluteDir();
    for (int n = 1; n < 10000; ++n) {
        const QString path = n == 1 ? m_path : folder.filePath(numberedFileName(target.fileName(), n));
        if (renameNoReplace(from, QFile::encodeName(path))) {
            m_tempPath.clear();
            placed = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}
