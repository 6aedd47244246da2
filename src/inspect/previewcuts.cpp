/*
 * Cuts a screenshot path out of detail pages of two sites: the page loses its spacing, then a
 * fixed run of cuts applies, and a CutError from any of them becomes the empty text.
 */
#include "inspect/previewcuts.h"

#include "scrape/textcuts.h"

namespace {

QString spaceless(const QString &page)
{
    QString text = ReplaceAll(page, QStringLiteral(" "), QString());
    text = ReplaceAll(text, QStringLiteral("\r\n"), QString());
    return ReplaceAll(text, QStringLiteral("\t"), QString());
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
    // As above, the drop keeps the marker less its first letter; with quotes gone,
    // Array(a.jpg,b.jpg) leaves rray(a.jpg,b.jpg after the cut at ")", then a.jpg,b.jpg here and
    // a.jpg below.
    rest = ReplaceAll(rest, QStringLiteral("rray("), QString());
    // A one-element array has no comma and is returned whole.
    return rest.contains(QLatin1Char(',')) ? KeepHead(rest, QStringLiteral(",")) : rest;
}

} // namespace

QString CutCodefansPicturePath(const QString &page)
{
    const QString text = spaceless(page);
    try {
        return cutCodefans(text);
    } catch (const CutError &) {
        return QString();
    }
}

QString CutNewxingPicturePath(const QString &page)
{
    const QString text = ReplaceAll(spaceless(page), QStringLiteral("\""), QString());
    try {
        return cutNewxing(text);
    } catch (const CutError &) {
        return QString();
    }
}
