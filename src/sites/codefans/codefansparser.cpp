#include "sites/codefans/codefansparser.h"

#include "util/textcuts.h"

namespace {

QString cutPageCount(QString v)
{
    v = DropHead(v, QStringLiteral("pages\">第一页 下一页"), 0);
    // Also finds the "末页" inside "最末页"; the cuts below expect that.
    v = KeepHead(v, QStringLiteral("末页"));
    v = DropHead(v, QStringLiteral("下一页</a>"), 0);
    v = DropHead(v, QStringLiteral("_"), 0);
    v = DropHead(v, QStringLiteral("_"), 0);
    // A category address with a third number, such as list_11_112_N,
    // still has "_" in front of the page number here.
    while (KeepHead(v, QStringLiteral(".")).contains(QLatin1Char('_')))
        v = DropHead(v, QStringLiteral("_"), 0);
    return KeepHead(v, QStringLiteral("."));
}

// The working marks of the entry text. Page text may hold any character a
// name can, "^", "|" and "]" included, so the marks are Unicode
// noncharacters, which are set aside for a program's own use and which the
// GBK decoder never yields.
const QString UrlEnd(QChar(0xFDD0));
const QString NameEnd(QChar(0xFDD1));
const QString FieldEnd(QChar(0xFDD2));

// Shortens the entry list's markup to one-character marks: UrlEnd ends the
// URL, NameEnd ends the name, FieldEnd ends an info field.
QString entryText(QString h)
{
    h = DropHead(h, QStringLiteral("<li>"), 0);
    h = KeepHead(h, QStringLiteral("</ul>"));
    h = ReplaceAll(h, QStringLiteral("href=\""), QString());
    if (h.size() < 3)
        throw CutError("entry list shorter than its leading \"li>\"");
    h = h.mid(3);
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

ParsedPage ParseCodefansPage(const QString &page, const QString &codefansBase)
{
    ParsedPage parsed;
    parsed.listFound = page.contains(QStringLiteral("您正在浏览"));
    try {
        parsed.pageCount = cutPageCount(page);

        QString h = DropHead(page, QStringLiteral("您正在浏览"), 0);
        h = KeepHead(h, QStringLiteral("最末页"));
        QString total = DropHead(h, QStringLiteral("一共 <span>"), 0);
        total = KeepHead(total, QStringLiteral("</span> 个"));
        parsed.totalText = DropHead(total, QStringLiteral(">"), 0);

        const QString soft = codefansBase + QStringLiteral("/soft/");
        const QStringList pieces = SplitAt(entryText(h), QStringLiteral("<aclass=\"title\""));
        for (const QString &e : pieces) {
            if (IsBlank(e))
                continue;
            ResultItem row;
            row.pageUrl = KeepHead(e, UrlEnd);
            row.name = DropHead(KeepHead(e, NameEnd), UrlEnd, 0);
            row.category = KeepHead(DropHead(e, QStringLiteral(">"), 0), QStringLiteral("</a>"));
            row.runEnv = KeepHead(DropHead(e, QStringLiteral("运行环境："), 4), FieldEnd + QStringLiteral("大小"));
            row.size = KeepHead(DropHead(e, FieldEnd + QStringLiteral("大小："), 3), QStringLiteral("</span></li>"));
            // Extra 1 keeps "iclass=..." in front, so the next cut moves on to
            // the ">" that closes the intro item's tag.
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
