#include "web/downloadengine.h"

#include "web/networkaccess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkReply>
#include <QThread>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What the reply may hold unread. Bounds the memory of a transfer whatever
// the file's size, and is large enough for the network thread never to wait
// on the reader for long.
constexpr qint64 ReadBufferSize = 1024 * 1024;

// The event loop runs after a block only when its previous pass is at least
// this old; handlers run only at those passes.
constexpr qint64 YieldIntervalNs = 1000 * 1000;

constexpr int StatusStart = 1;
constexpr int StatusNetworkReady = 2;
constexpr int StatusResponse = 3;
constexpr int StatusReceiving = 4;
constexpr int StatusStopped = 5;
constexpr int StatusOver = 6;
constexpr int StatusNoNetwork = 7;
constexpr int StatusUrlFailed = 8;
constexpr int StatusNoMoreData = 9;

// Sleeps in a nested event loop until `ready` holds. The reply's signals wake
// the loop; everything else of the program runs meanwhile.
template <typename Ready>
void waitFor(QNetworkReply &reply, Ready ready)
{
    if (ready())
        return;
    QEventLoop loop;
    const auto check = [&] {
        if (ready())
            loop.quit();
    };
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, check);
    QObject::connect(&reply, &QNetworkReply::readyRead, &loop, check);
    QObject::connect(&reply, &QNetworkReply::finished, &loop, check);
    loop.exec();
}

// True once the final response's status line is in (a redirect being
// followed is not final), or the reply is over.
bool responseStarted(const QNetworkReply &reply)
{
    if (reply.isFinished())
        return true;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return false;
    const int code = status.toInt();
    return code < 300 || code >= 400;
}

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

} // namespace

const QByteArray Cls_DownLoad::AgentString = QByteArrayLiteral("Tarnwick/2.1.2");

Cls_DownLoad::Cls_DownLoad(QNetworkAccessManager &nam, int stallTimeoutMs, QObject *parent)
    : QObject(parent)
    , m_nam(nam)
    , m_stallTimeoutMs(stallTimeoutMs)
{
}

Cls_DownLoad::TimeOfDayClock Cls_DownLoad::systemTimeOfDay()
{
    const double base = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    QElapsedTimer since;
    since.start();
    return [base, since] { return std::fmod(base + since.nsecsElapsed() / 1e9, 86400.0); };
}

qint32 Cls_DownLoad::DLFile(const QString &sRemoteURL, const QString &sLocalFilePath, qint32 lTimeOut)
{
    Q_UNUSED(lTimeOut)
    // A request left over from a transfer that had ended never cuts this one.
    m_stop = false;
    m_lastComplete = false;

    emit entDLFileStatus(StatusStart);
    // The manager does its work in its own thread's event loop; from any
    // other thread it cannot be used at all.
    if (m_nam.thread() != QThread::currentThread()) {
        emit entDLFileStatus(StatusNoNetwork);
        return 0;
    }
    emit entDLFileStatus(StatusNetworkReady);

    const QUrl url(sRemoteURL);
    const bool httpUrl = url.isValid() && !url.host().isEmpty()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
    ReplyPtr reply;
    if (httpUrl) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, AgentString);
        // The bytes as the server sends them, so that they can be counted
        // against the Content-Length.
        request.setRawHeader("Accept-Encoding", "identity");
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setTransferTimeout(m_stallTimeoutMs);
        reply.reset(m_nam.get(request));
        reply->setReadBufferSize(ReadBufferSize);
        waitFor(*reply, [&] { return responseStarted(*reply); });
    }
    const QVariant status = reply ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (!status.isValid() || status.toInt() >= 400) {
        emit entDLFileStatus(StatusUrlFailed);
        emit entDLFileStatus(StatusOver);
        return 0;
    }

    emit entDLFileStatus(StatusResponse);
    const bool hasLength = reply->hasRawHeader("Content-Length");
    const QByteArray sizeText = hasLength ? reply->rawHeader("Content-Length").trimmed() : QByteArrayLiteral("0");
    bool sizeIsNumber = false;
    const qint32 lFilesize = sizeText.toInt(&sizeIsNumber);

    char block[BlockSize];
    qint64 downloaded = 0;
    const TimeOfDayClock clock = m_clock ? m_clock : systemTimeOfDay();
    const double start = std::nearbyint(clock());

    emit entDLFileStatus(StatusReceiving);
    const QString partPath = sLocalFilePath + QStringLiteral(".part");
    QFile file(partPath);
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    bool stopped = false;
    QElapsedTimer sinceYield;
    // An aborted reply (the stall limit) is closed and has nothing to read.
    const auto readBlock = [&] { return reply->isOpen() ? reply->read(block, BlockSize) : qint64(-1); };

    for (;;) {
        qint64 n = readBlock();
        if (n == 0 && !reply->isFinished()) {
            waitFor(*reply, [&] { return reply->bytesAvailable() > 0 || reply->isFinished(); });
            sinceYield.start();
            n = readBlock();
        }
        if (n <= 0) {
            emit entDLFileStatus(StatusNoMoreData);
            break;
        }
        // After one failed write the file is lost; later blocks are only counted.
        if (written && file.write(block, n) != n)
            written = false;
        downloaded += n;
        if (sizeIsNumber) {
            emit entDLFileDowning(sRemoteURL, clampToInt32(downloaded), lFilesize,
                                  speedOf(downloaded, clock(), start));
        }
        if (m_stop) {
            m_stop = false;
            stopped = true;
            emit entDLFileStatus(StatusStopped);
            break;
        }
        if (!sinceYield.isValid() || sinceYield.nsecsElapsed() >= YieldIntervalNs) {
            QCoreApplication::processEvents();
            sinceYield.start();
        }
    }

    const bool readFailed = reply->error() != QNetworkReply::NoError;
    reply.reset();
    if (file.isOpen()) {
        written = file.flush() && written;
        file.close();
        written = written && file.error() == QFileDevice::NoError;
    }
    bool lengthIsNumber = false;
    const bool sizeMatches = !hasLength || (sizeText.toLongLong(&lengthIsNumber) == downloaded && lengthIsNumber);
    m_lastComplete = downloaded > 0 && !stopped && !readFailed && written && sizeMatches
        && QFile::rename(partPath, sLocalFilePath);
    if (!m_lastComplete)
        QFile::remove(partPath);

    emit entDLFileStatus(StatusOver);
    return clampToInt32(downloaded);
}
