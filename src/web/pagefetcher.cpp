/*
 * Turns the asynchronous PageRequest into blocking calls: each fetch runs a nested event loop
 * until the request finishes, then returns the body or throws FetchError, and text comes from
 * decoding those bytes by a charset name.
 */
#include "web/pagefetcher.h"

#include "web/pagerequest.h"

#include <QEventLoop>
#include <QStringDecoder>

PageFetcher::PageFetcher(WebSession &session, const WebLimits &limits)
    : m_session(session)
    , m_limits(limits)
{
}

QByteArray PageFetcher::GetPageBytes(const QString &url) const
{
    PageRequest request(m_session, url, m_limits);
    PageResult result;
    bool over = false;
    QEventLoop loop;
    QObject::connect(&request, &PageRequest::finished, &loop, [&](const PageResult &r) {
        result = r;
        over = true;
        loop.quit();
    });
    request.start();
    loop.exec();
    // The loop can return without finished() having run, and that case is reported as a cancel
    // rather than as an empty body.
    if (!over)
        throw FetchError("cancelled: " + url.toStdString());
    if (!result.ok)
        throw FetchError(result.error.toStdString());
    return result.body;
}

QString PageFetcher::GetPageText(const QString &url, const QString &charset) const
{
    const QByteArray body = GetPageBytes(url);
    if (body.isEmpty())
        return QString();
    return BytesToText(body, charset);
}

QString PageFetcher::BytesToText(const QByteArray &bytes, const QString &charset)
{
    QByteArray name = charset.trimmed().toLatin1();
    // Only gb2312 is remapped; every other name goes to QStringDecoder trimmed but otherwise as
    // given, and a name it does not know throws.
    if (name.compare("gb2312", Qt::CaseInsensitive) == 0)
        name = "GBK";
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        throw FetchError("unknown character set: " + charset.toStdString());
    return decoder.decode(bytes);
}
