#include "web/archiverequest.h"

#include <algorithm>
#include <utility>

namespace {

// Large reads: fewer calls into the kernel and into the transfer.
constexpr long ReadBufferBytes = 256 * 1024;
// The least libcurl takes.
constexpr long MinReadBufferBytes = 1024;

} // namespace

ArchiveRequest::ArchiveRequest(WebSession &session, Hooks hooks)
    : CurlTransfer(session)
    , m_hooks(std::move(hooks))
{
}

QString ArchiveRequest::setUp(const QString &url, const WebLimits &limits, qint64 from, const QByteArray &validator)
{
    m_rangeStart = 0;
    if (!prepare(url, limits))
        return libraryError();
    setMaxBytesPerSecond(limits.maxBytesPerSecond);
    // Under a rate, reads of about the bytes the pace lets through at once.
    const long readBytes = limits.maxBytesPerSecond > 0
        ? long(std::clamp<qint64>(limits.maxBytesPerSecond / 8, MinReadBufferBytes, ReadBufferBytes))
        : ReadBufferBytes;
    EasyOptions options(easy());
    // An encoded answer all the same is decoded by libcurl (or fails),
    // never saved encoded.
    options.set(CURLOPT_BUFFERSIZE, readBytes).set(CURLOPT_ACCEPT_ENCODING, "identity");
    if (from > 0) {
        m_extraHeaders.reset(curl_slist_append(nullptr, ("If-Range: " + validator).constData()));
        if (m_extraHeaders) {
            m_rangeStart = from;
            m_range = QByteArray::number(from) + '-';
            options.set(CURLOPT_RANGE, m_range.constData()).set(CURLOPT_HTTPHEADER, m_extraHeaders.get());
        }
    }
    return options.error();
}

bool ArchiveRequest::onHeaderLine(const char *data, size_t size)
{
    m_headers.take(QByteArray::fromRawData(data, qsizetype(size)));
    return true;
}
