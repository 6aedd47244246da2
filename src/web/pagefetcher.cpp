#include "web/pagefetcher.h"

#include "web/networkaccess.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QUrl>

PageFetcher::PageFetcher(QNetworkAccessManager &nam, int timeoutMs)
    : m_nam(nam)
    , m_timeoutMs(timeoutMs)
{
}

QByteArray PageFetcher::GetPageBytes(const QString &url) const
{
    const QUrl target(url, QUrl::StrictMode);
    if (!target.isValid() || target.isRelative() || target.host().isEmpty())
        throw FetchError("malformed URL: " + url.toStdString());

    QNetworkRequest request(target);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    ReplyPtr reply(m_nam.get(request));
    if (!reply->isFinished()) {
        // A completion notification, not polling: the loop sleeps until the
        // reply (or any other event of the window) wakes it.
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!endedWithHttpStatus(*reply))
        throw FetchError(url.toStdString() + ": " + reply->errorString().toStdString());
    return reply->readAll();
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
    if (name.compare("gb2312", Qt::CaseInsensitive) == 0)
        name = "GBK";
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        throw FetchError("unknown character set: " + charset.toStdString());
    return decoder.decode(bytes);
}
