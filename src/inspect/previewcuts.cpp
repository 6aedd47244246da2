#include "inspect/previewcuts.h"

#include "catalog/config.h"
#include "catalog/siteaddress.h"
#include "scrape/textcuts.h"

namespace {

QString normalise(ArchiveSite site, const QString &page)
{
    QString text = ReplaceAll(page, QStringLiteral(" "), QString());
    text = ReplaceAll(text, QStringLiteral("\r\n"), QString());
    text = ReplaceAll(text, QStringLiteral("\t"), QString());
    if (site == ArchiveSite::Newxing)
        text = ReplaceAll(text, QStringLiteral("\""), QString());
    return text;
}

QString cutCodefans(const QString &text)
{
    // Dropping at the heading keeps its last three characters, which start
    // the image-block opening removed next.
    QString rest = DropHead(text, QStringLiteral("软件截图"), 0);
    rest = ReplaceAll(rest, QStringLiteral("件截图：</h2><divid=\"softcontent_main\"><imgsrc=\""), QString());
    return KeepHead(rest, QStringLiteral("\"alt=\""));
}

QString cutNewxing(const QString &text)
{
    QString rest = KeepHead(DropHead(text, QStringLiteral("Array"), 0), QStringLiteral(")"));
    rest = ReplaceAll(rest, QStringLiteral("rray("), QString());
    return rest.contains(QLatin1Char(',')) ? KeepHead(rest, QStringLiteral(",")) : rest;
}

} // namespace

QString CutPicturePath(ArchiveSite site, const QString &page)
{
    const QString text = normalise(site, page);
    try {
        return site == ArchiveSite::Codefans ? cutCodefans(text) : cutNewxing(text);
    } catch (const CutError &) {
        return QString();
    }
}

QString PictureAddress(ArchiveSite site, const Config &config, const QString &cutPath)
{
    const std::optional<QString> address = site == ArchiveSite::Codefans
        ? SiteAddress(config.CodefansBase, QLatin1Char('/') + cutPath)
        : SiteAddress(config.NewxingBase, cutPath);
    return address.value_or(QString());
}
