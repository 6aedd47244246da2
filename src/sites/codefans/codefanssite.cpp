/*
 * Describes the Codefans site to the Site interface: a fixed category table, page addresses made
 * by appending the number, and list parsing handed to ParseCodefansPage. addressPage always gives
 * nullopt, and archiveAddress builds the download address from the row's fileId alone.
 */
#include "sites/codefans/codefanssite.h"

#include "model/resultmodel.h"
#include "sites/codefans/codefansparser.h"
#include "sites/siteaddress.h"
#include "util/textcuts.h"

CodefansSite::CodefansSite(const QString &base)
    : Site(base)
{
}

QString CodefansSite::id() const
{
    return QStringLiteral("Codefans");
}

QString CodefansSite::caption() const
{
    return QStringLiteral("源码爱好者");
}

QVector<SiteCategory> CodefansSite::categories() const
{
    // Each entry is id, caption and list prefix. The jQueryCode prefix carries a third number,
    // which the page-count cut skips past.
    return {
        {QStringLiteral("vbCode"), QStringLiteral("VB源码"), QStringLiteral("/sort/list_9_")},
        {QStringLiteral("CSharp"), QStringLiteral("C#源码"), QStringLiteral("/sort/list_13_")},
        {QStringLiteral("phpCode"), QStringLiteral("PHP源码"), QStringLiteral("/sort/list_2_")},
        {QStringLiteral("FlashCode"), QStringLiteral("Flash源码"), QStringLiteral("/sort/list_14_")},
        {QStringLiteral("VCCode"), QStringLiteral("VC/C++源码"), QStringLiteral("/sort/list_8_")},
        {QStringLiteral("JavaCode"), QStringLiteral("Java源码"), QStringLiteral("/sort/list_5_")},
        {QStringLiteral("JSPCode"), QStringLiteral("JSP源码"), QStringLiteral("/sort/list_4_")},
        {QStringLiteral("DelphiCode"), QStringLiteral("Delphi源码"), QStringLiteral("/sort/list_10_")},
        {QStringLiteral("ASPCode"), QStringLiteral("ASP源码"), QStringLiteral("/sort/list_1_")},
        {QStringLiteral("docNETCode"), QStringLiteral(".NET源码"), QStringLiteral("/sort/list_3_")},
        {QStringLiteral("jQueryCode"), QStringLiteral("jQuery源码"), QStringLiteral("/sort/list_11_112_")},
        {QStringLiteral("bootCode"), QStringLiteral("脚本资源"), QStringLiteral("/sort/list_11_")},
        {QStringLiteral("txtCode"), QStringLiteral("电子书"), QStringLiteral("/sort/list_7_")},
        {QStringLiteral("HTML5Code"), QStringLiteral("HTML5"), QStringLiteral("/sort/list_19_")},
    };
}

// Every page, page 1 included, is the prefix and its number.
QString CodefansSite::listPageUrl(const QString &listPrefix, int page) const
{
    // For example, prefix /sort/list_9_ and page 3 give /sort/list_9_3.shtml.
    return listPrefix + QString::number(page) + QStringLiteral(".shtml");
}

ParsedPage CodefansSite::parseListPage(const QString &page, int, bool) const
{
    // The page number and the earlier-rows flag are not used, because ParseCodefansPage cuts the
    // count and the total from whatever page it gets.
    return ParseCodefansPage(page, base());
}

// The archive's address follows from the entry's identifier alone.
std::optional<QString> CodefansSite::addressPage(const ResultItem &) const
{
    return std::nullopt;
}

std::optional<QString> CodefansSite::archiveAddress(const ResultItem &row, const QString &) const
{
    // For example, fileId 1234 gives /download.php?softid=1234&type=dx on the base. SiteAddress's
    // optional result is returned as it is.
    return SiteAddress(base(), QStringLiteral("/download.php?softid=") + row.fileId + QStringLiteral("&type=dx"));
}

QString CodefansSite::cutPicturePath(const QString &detailPage) const
{
    return CutCodefansPicturePath(detailPage);
}

// The cut path is relative to the site's root.
QString CodefansSite::pictureAddress(const QString &cutPath) const
{
    // When SiteAddress forms no address, the result is the empty text.
    return SiteAddress(base(), QLatin1Char('/') + cutPath).value_or(QString());
}

QString CutCodefansPicturePath(const QString &page)
{
    try {
        // Dropping at the heading keeps its last three characters, which
        // start the image-block opening removed next.
        QString rest = DropHead(WithoutSpacing(page), QStringLiteral("软件截图"), 0);
        // The text left after the drop starts with the tail of the heading, so removing this whole
        // string puts the picture path at the front.
        rest = ReplaceAll(rest, QStringLiteral("件截图：</h2><divid=\"softcontent_main\"><imgsrc=\""), QString());
        return KeepHead(rest, QStringLiteral("\"alt=\""));
    } catch (const CutError &) {
        return QString();
    }
}
