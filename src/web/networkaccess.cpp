/*
 * Sets up the program's shared network plumbing: a proxy factory that sends loopback hosts direct
 * and asks the system for every other host, a deleter that cuts a reply off from its receivers and
 * aborts it before freeing it through the event loop, and a test that tells an HTTP error status
 * from a transport failure.
 */
#include "web/networkaccess.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QNetworkReply>

namespace {

class SystemProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery &query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
            || (!address.isNull() && address.isLoopback())) {
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        }
        return systemProxyForQuery(query);
    }
};

} // namespace

void ReplyDeleter::operator()(QNetworkReply *reply) const
{
    if (reply) {
        // Disconnecting before abort() keeps the signals that abort emits from reaching the
        // owner's slots while the reply is being thrown away.
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
}

std::unique_ptr<QNetworkAccessManager> makeNetworkAccess()
{
    auto nam = std::make_unique<QNetworkAccessManager>();
    nam->setProxyFactory(new SystemProxyFactory);
    nam->setCache(nullptr);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return nam;
}

bool endedWithHttpStatus(const QNetworkReply &reply)
{
    const QNetworkReply::NetworkError e = reply.error();
    if (e == QNetworkReply::NoError)
        return true;
    // 201-299: content errors (HTTP 4xx), 401-499: server errors (HTTP 5xx).
    const bool statusError = (e >= QNetworkReply::ContentAccessDenied && e < QNetworkReply::ProtocolUnknownError)
        || (e >= QNetworkReply::InternalServerError && e <= QNetworkReply::UnknownServerError);
    // An error code in the status ranges counts only when the reply also carries a status code.
    return statusError && reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}
