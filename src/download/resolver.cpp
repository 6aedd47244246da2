#include "download/resolver.h"

#include "catalog/config.h"
#include "scrape/resultlist.h"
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
    if (site == ArchiveSite::Codefans)
        return config.CodefansBase + QStringLiteral("/download.php?softid=") + row.FileId + QStringLiteral("&type=dx");
    const QString page =
        fetcher.GetPageText(config.NewxingBase + QStringLiteral("/Code/downaddress.asp?id=") + row.FileId,
                            QStringLiteral("gb2312"));
    return config.NewxingBase + CutNewxingAddress(page);
}
