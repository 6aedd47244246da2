#include "download/resolver.h"

#include "catalog/config.h"
#include "catalog/siteaddress.h"
#include "scrape/resultmodel.h"
#include "scrape/textcuts.h"
#include "web/pagefetcher.h"

std::optional<ArchiveSite> ArchiveSiteOf(const QString &siteId)
{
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
    const qsizetype bracket = text.indexOf(QLatin1Char(')'));
    if (bracket >= 0)
        text.truncate(bracket);
    text = ReplaceAll(text, QStringLiteral("amp;"), QString());
    text = ReplaceAll(text, QStringLiteral("载地址1','"), QString());
    return ReplaceAll(text, QStringLiteral("',0,8"), QString());
}

QString ResolveDownloadUrl(ArchiveSite site, const ResultItem &row, const Config &config, const PageFetcher &fetcher)
{
    const auto onSite = [](const QString &base, const QString &path) {
        const std::optional<QString> address = SiteAddress(base, path);
        if (!address)
            throw FetchError("not an address on the site: " + (base + path).toStdString());
        return *address;
    };
    if (site == ArchiveSite::Codefans)
        return onSite(config.CodefansBase, QStringLiteral("/download.php?softid=") + row.fileId + QStringLiteral("&type=dx"));
    const QString page = fetcher.GetPageText(
        onSite(config.NewxingBase, QStringLiteral("/Code/downaddress.asp?id=") + row.fileId), QStringLiteral("gb2312"));
    return onSite(config.NewxingBase, CutNewxingAddress(page));
}
