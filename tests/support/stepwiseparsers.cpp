/*
 * Parses list pages of the two sites into ParsedPage rows by cutting and replacing over the whole
 * text. Each parser sets listFound from a marker before anything can fail, then reads the totals
 * and the entries. A CutError from any step is caught and its message kept in `error`, while rows
 * appended before it stay. The Codefans parser first rewrites entry markup into runs split by
 * three marker characters, so each field is then cut between single code points.
 */
#include "stepwiseparsers.h"

#include "sites/newxing/newxingparser.h"
#include "util/textcuts.h"

#include <cmath>
#include <limits>

namespace {


// Unicode noncharacters that stand in for the markup replaced in the Codefans entry text.
const QString UrlEnd(QChar(0xFDD0));
const QString NameEnd(QChar(0xFDD1));
const QString FieldEnd(QChar(0xFDD2));

// Narrows the pager to the file name of the last-page link: for "/sort/list_9_12.shtml" the two
// underscore cuts leave "12.shtml", and the text before the dot is "12". The loop drops any
// further underscore before the dot, so deeper list paths still end at the number.
QString codefansPageCount(QString v)
{
    v = DropHead(v, QStringLiteral("pages\">第一页 下一页"), 0);
    v = KeepHead(v, QStringLiteral("末页"));
    v = DropHead(v, QStringLiteral("下一页</a>"), 0);
    v = DropHead(v, QStringLiteral("_"), 0);
    v = DropHead(v, QStringLiteral("_"), 0);
    while (KeepHead(v, QStringLiteral(".")).contains(QLatin1Char('_')))
        v = DropHead(v, QStringLiteral("_"), 0);
    return KeepHead(v, QStringLiteral("."));
}

QString codefansEntryText(QString h)
{
    h = DropHead(h, QStringLiteral("<li>"), 0);
    h = KeepHead(h, QStringLiteral("</ul>"));
    // Order matters here: href=" is removed before the spaces, so the markers used afterwards are
    // written in their space-free form, such as <aclass="title".
    h = ReplaceAll(h, QStringLiteral("href=\""), QString());
    if (h.size() < 3)
        throw CutError("entry list shorter than its leading \"li>\"");
    h = h.mid(3);
    // Every space goes, including those inside field values, so a size of "56 KB" comes out as
    // "56KB".
    h = ReplaceAll(h, QStringLiteral(" "), QString());
    h = ReplaceAll(h, QStringLiteral("\"target=\"_blank\">"), UrlEnd);
    h = ReplaceAll(h, QStringLiteral("</a></li><liclass=\""), NameEnd);
    h = ReplaceAll(h, QStringLiteral("\"><span>"), QString());
    h = ReplaceAll(h, QStringLiteral("</span><span>"), FieldEnd);
    h = ReplaceAll(h, QStringLiteral("</span><aclass=\"cate\""), QString());
    h = ReplaceAll(h, QStringLiteral("\">"), QStringLiteral(">"));
    h = ReplaceAll(h, QStringLiteral("</li><li>"), QString());
    return h;
}

} // namespace

ParsedPage StepwiseCodefansPage(const QString &page, const QString &codefansBase)
{
    ParsedPage parsed;
    parsed.listFound = page.contains(QStringLiteral("您正在浏览"));
    try {
        parsed.pageCount = codefansPageCount(page);
        QString h = DropHead(page, QStringLiteral("您正在浏览"), 0);
        h = KeepHead(h, QStringLiteral("最末页"));
        QString total = DropHead(h, QStringLiteral("一共 <span>"), 0);
        total = KeepHead(total, QStringLiteral("</span> 个"));
        parsed.totalText = DropHead(total, QStringLiteral(">"), 0);
        // The file id is what remains of the page address once this prefix is removed, up to the
        // first dot: base + "/soft/12345.shtml" gives "12345".
        const QString soft = codefansBase + QStringLiteral("/soft/");
        for (const QString &e : SplitAt(codefansEntryText(h), QStringLiteral("<aclass=\"title\""))) {
            if (IsBlank(e))
                continue;
            ResultItem row;
            row.pageUrl = KeepHead(e, UrlEnd);
            row.name = DropHead(KeepHead(e, NameEnd), UrlEnd, 0);
            row.category = KeepHead(DropHead(e, QStringLiteral(">"), 0), QStringLiteral("</a>"));
            row.runEnv = KeepHead(DropHead(e, QStringLiteral("运行环境："), 4), FieldEnd + QStringLiteral("大小"));
            row.size = KeepHead(DropHead(e, FieldEnd + QStringLiteral("大小："), 3), QStringLiteral("</span></li>"));
            QString intro = DropHead(e, QStringLiteral("<liclass=\""), 1);
            row.intro = ReplaceAll(DropHead(intro, QStringLiteral(">"), 0), QStringLiteral("</li>"), QString());
            row.updated = KeepHead(DropHead(e, QStringLiteral("最后更新："), 4), FieldEnd);
            row.fileId = KeepHead(ReplaceAll(row.pageUrl, soft, QString()), QStringLiteral("."));
            row.checked = true;
            parsed.rows.append(row);
        }
    } catch (const CutError &e) {
        parsed.error = QString::fromUtf8(e.what());
    }
    return parsed;
}

namespace {

QString newxingPageCount(const QString &total)
{
    const double c = RoundHalfEven(LeadingNumber(total));
    // Ceiling division by NewxingEntriesPerPage: any nonzero remainder adds one page, and a total
    // of 0 gives "0".
    if (c <= std::numeric_limits<qint32>::max() && c >= std::numeric_limits<qint32>::min()) {
        const qint32 count = qint32(c);
        return QString::number(count / NewxingEntriesPerPage + (count % NewxingEntriesPerPage != 0 ? 1 : 0));
    }
    // Totals outside the qint32 range are divided as doubles and printed with no decimals.
    return QString::number(std::ceil(c / NewxingEntriesPerPage), 'f', 0);
}

QString newxingFileId(const QString &pageUrl)
{
    // The name is cut before ".h", so "12345.html" gives "12345", and a name with an underscore
    // keeps only what follows the last one, so "vb_12345" gives "12345".
    QString f = KeepHead(UrlFileName(pageUrl), QStringLiteral(".h"));
    if (f.contains(QLatin1Char('_')))
        f = f.right(f.size() - 1 - BeforeLastUnderscore(f).size());
    return f;
}

} // namespace

ParsedPage StepwiseNewxingPage(const QString &page, int n, const QString &newxingBase, bool haveEarlierRows)
{
    ParsedPage parsed;
    parsed.listFound = page.contains(QStringLiteral("mainListTitle"));
    try {
        // Only the first page reads the total and the page count, so later pages leave both unset.
        if (n == 1) {
            QString t = DropHead(page, QStringLiteral("><b>总数："), 0);
            t = KeepHead(t, QStringLiteral("</b><b>"));
            parsed.totalText = DropHead(t, QStringLiteral("："), 0);
            parsed.pageCount = newxingPageCount(*parsed.totalText);
        }
        QString h = DropHead(page, QStringLiteral("mainListTitle"), 0);
        h = KeepHead(h, QStringLiteral("<b>总数"));
        h = DropHead(h, QStringLiteral("mainListInfo"), 0);
        h = ReplaceAll(h, QStringLiteral(" "), QString());
        h = ReplaceAll(h, QStringLiteral("\t"), QString());
        h = ReplaceAll(h, QStringLiteral("\r\n"), QString());
        h = DropHead(h, QStringLiteral("><ahref="), 0);
        for (const QString &e : SplitAt(h, QStringLiteral("mainSoftName"))) {
            if (IsBlank(e)) {
                // A blank piece is an error only while no row exists yet on this page or on
                // earlier ones; otherwise it is skipped.
                if (parsed.rows.isEmpty() && !haveEarlierRows)
                    throw CutError("a blank entry before any row");
                continue;
            }
            ResultItem row;
            QString name = DropHead(KeepHead(e, QStringLiteral("</a>")), QStringLiteral("title="), 0);
            row.name = ReplaceAll(KeepHead(name, QStringLiteral("\">")), QStringLiteral("itle=\""), QString());
            QString size = KeepHead(DropHead(e, QStringLiteral("mainListSize"), 0), QStringLiteral("</div>"));
            row.size = DropHead(size, QStringLiteral(">"), 0);
            QString runEnv = KeepHead(DropHead(e, QStringLiteral("运行环境"), 0), QStringLiteral("</div>"));
            row.runEnv = DropHead(runEnv, QStringLiteral(">"), 0);
            QString updated = KeepHead(DropHead(e, QStringLiteral("Date"), 0), QStringLiteral("</em>"));
            row.updated = DropHead(DropHead(updated, QStringLiteral("Date"), 0), QStringLiteral(">"), 0);
            QString intro = KeepHead(DropHead(e, QStringLiteral("soft_content"), 0), QStringLiteral("</div>"));
            row.intro = DropHead(intro, QStringLiteral(">·"), 1);
            QString path = KeepHead(DropHead(e, QStringLiteral("ahref=\""), 0), QStringLiteral("\"title="));
            // Entry links are relative, so the site base goes in front before the file id is taken
            // from the address.
            row.pageUrl = newxingBase + DropHead(path, QStringLiteral("\""), 0);
            row.fileId = newxingFileId(row.pageUrl);
            // Newxing rows carry no category of their own, so every row gets this same text.
            row.category = QStringLiteral("新星网络提供");
            row.checked = true;
            parsed.rows.append(row);
        }
    } catch (const CutError &e) {
        parsed.error = QString::fromUtf8(e.what());
    }
    return parsed;
}

