/*
 * Joins a site's base with a path cut from its pages, and checks that a finished address has the
 * base's scheme, host and port, with no user part.
 */
#include "sites/siteaddress.h"

#include <QUrl>

std::optional<QString> SiteAddress(const QString &base, const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const QString address = base + path;
    if (!IsOnSite(address, base))
        return std::nullopt;
    return address;
}

bool IsOnSite(const QString &url, const QString &base)
{
    const QUrl site(base);
    const QUrl target(url);
    return target.isValid() && site.isValid() && !site.host().isEmpty()
        && target.scheme().compare(site.scheme(), Qt::CaseInsensitive) == 0
        && target.host().compare(site.host(), Qt::CaseInsensitive) == 0
        && target.port(-1) == site.port(-1) && target.userInfo().isEmpty();
}
