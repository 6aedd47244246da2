/*
 * Describes the Newxing site to the Site interface: a category table of folder prefixes, page
 * addresses that differ for page 1, and parsing handed to ParseNewxingPage. Archives take two
 * steps: addressPage names a page from the row's fileId, and archiveAddress cuts the archive path
 * from that page's text.
 */
#include "sites/newxing/newxingsite.h"

#include "model/resultmodel.h"
#include "sites/newxing/newxingaddress.h"
#include "sites/newxing/newxingparser.h"
#include "sites/siteaddress.h"
#include "util/textcuts.h"

NewxingSite::NewxingSite(const QString &base)
    : Site(base)
{
}

QString NewxingSite::id() const
{
    return QStringLiteral("Newxing");
}

QString NewxingSite::caption() const
{
    return QStringLiteral("新星网络");
}

QVector<SiteCategory> NewxingSite::categories() const
{
    return {
        {QStringLiteral("vbCode"), QStringLiteral("VB源码"), QStringLiteral("/Code/VB/")},
        {QStringLiteral("CSharp"), QStringLiteral("C#源码"), QStringLiteral("/Code/CSharp/")},
        {QStringLiteral("phpCode"), QStringLiteral("PHP源码"), QStringLiteral("/Code/PHP/")},
        {QStringLiteral("FlashCode"), QStringLiteral("Flash源码"), QStringLiteral("/Code/Flash/")},
        {QStringLiteral("VCCode"), QStringLiteral("VC/C++源码"), QStringLiteral("/Code/VC/")},
        {QStringLiteral("JavaCode"), QStringLiteral("Java源码"), QStringLiteral("/Code/Java/")},
        {QStringLiteral("JSPCode"), QStringLiteral("JSP源码"), QStringLiteral("/Code/JSP/")},
        {QStringLiteral("DelphiCode"), QStringLiteral("Delphi源码"), QStringLiteral("/Code/Delphi/")},
        {QStringLiteral("ASPCode"), QStringLiteral("ASP源码"), QStringLiteral("/Code/Asp/")},
        {QStringLiteral("docNETCode"), QStringLiteral(".NET源码"), QStringLiteral("/Code/DotNet/")},
        {QStringLiteral("txtCode"), QStringLiteral("电子书"), QStringLiteral("/Code/Book/")},
    };
}

// Page 1 is the prefix itself; later pages are in the category's folder,
// the text between "Code/" and the next "/" of the prefix, on the base.
QString NewxingSite::listPageUrl(const QString &listPrefix, int page) const
{
    // Page 1 returns the prefix unchanged, without base() added.
    if (page == 1)
        return listPrefix;
    // For prefix /Code/VB/, the drops give ode/VB/ and then VB/, and removing "/" leaves VB. Page
    // 2 is then /Code/VB/index_2.html on the base.
    QString dir = DropHead(listPrefix, QStringLiteral("Code/"), 0);
    dir = ReplaceAll(DropHead(dir, QStringLiteral("/"), 0), QStringLiteral("/"), QString());
    return base() + QStringLiteral("/Code/") + dir + QStringLiteral("/index_") + QString::number(page)
        + QStringLiteral(".html");
}

ParsedPage NewxingSite::parseListPage(const QString &page, int n, bool haveEarlierRows) const
{
    return ParseNewxingPage(page, n, base(), haveEarlierRows);
}

// The address page's script names the archive.
std::optional<QString> NewxingSite::addressPage(const ResultItem &row) const
{
    // For example, fileId 123 gives /Code/downaddress.asp?id=123 on the base.
    return SiteAddress(base(), QStringLiteral("/Code/downaddress.asp?id=") + row.fileId);
}

std::optional<QString> NewxingSite::archiveAddress(const ResultItem &, const QString &addressPageText) const
{
    // The row is not used; the whole path comes from the address page's text.
    return SiteAddress(base(), CutNewxingAddress(addressPageText));
}

QString NewxingSite::cutPicturePath(const QString &detailPage) const
{
    return CutNewxingPicturePath(detailPage);
}

// The cut path starts at the site's root already.
QString NewxingSite::pictureAddress(const QString &cutPath) const
{
    return SiteAddress(base(), cutPath).value_or(QString());
}

QString CutNewxingPicturePath(const QString &page)
{
    try {
        // Double quotes are removed too, so the Array elements come out unquoted.
        const QString text = ReplaceAll(WithoutSpacing(page), QStringLiteral("\""), QString());
        // The drop keeps the text from the r of "Array" on, up to the first ")". The next line
        // removes the "rray(" that is left. A failed cut lands in the catch.
        QString rest = KeepHead(DropHead(text, QStringLiteral("Array"), 0), QStringLiteral(")"));
        rest = ReplaceAll(rest, QStringLiteral("rray("), QString());
        // For example, Array("/a.jpg","/b.jpg") gives /a.jpg. With one element, the whole
        // remainder is the path.
        return rest.contains(QLatin1Char(',')) ? KeepHead(rest, QStringLiteral(",")) : rest;
    } catch (const CutError &) {
        return QString();
    }
}
