/*
 * Maps a listing site's identifier to an ArchiveSite and builds the addresses that each site's
 * archive is fetched from. Each address goes through SiteAddress with that site's base from
 * Config.
 */
#include "download/resolver.h"

#include "catalog/config.h"
#include "catalog/siteaddress.h"
#include "scrape/resultmodel.h"
#include "scrape/textcuts.h"

std::optional<ArchiveSite> ArchiveSiteOf(const QString &siteId)
{
    // Case does not matter: "codefans" and "CODEFANS" both give Codefans.
    if (siteId.compare(QLatin1String("Codefans"), Qt::CaseInsensitive) == 0)
        return ArchiveSite::Codefans;
    if (siteId.compare(QLatin1String("Newxing"), Qt::CaseInsensitive) == 0)
        return ArchiveSite::Newxing;
    return std::nullopt;
}

QString CutNewxingAddress(const QString &page)
{
    // DropHead with no extra never fails: a missing marker keeps everything.
    QString text = DropHead(page, QStringLiteral("下载地址1"), 0);
    // Without a ")", the text runs to the end of the page.
    const qsizetype bracket = text.indexOf(QLatin1Char(')'));
    if (bracket >= 0)
        text.truncate(bracket);
    // Each ReplaceAll drops every occurrence of its marker; what is left is joined to the Newxing
    // base as the archive's path.
    text = ReplaceAll(text, QStringLiteral("amp;"), QString());
    text = ReplaceAll(text, QStringLiteral("载地址1','"), QString());
    return ReplaceAll(text, QStringLiteral("',0,8"), QString());
}

std::optional<QString> CodefansArchiveAddress(const ResultItem &row, const Config &config)
{
    // The Codefans address comes from the identifier alone: no page is fetched to find it.
    return SiteAddress(config.CodefansBase, QStringLiteral("/download.php?softid=") + row.fileId + QStringLiteral("&type=dx"));
}

std::optional<QString> NewxingAddressPage(const ResultItem &row, const Config &config)
{
    return SiteAddress(config.NewxingBase, QStringLiteral("/Code/downaddress.asp?id=") + row.fileId);
}

std::optional<QString> NewxingArchiveAddress(const QString &addressPage, const Config &config)
{
    return SiteAddress(config.NewxingBase, CutNewxingAddress(addressPage));
}
