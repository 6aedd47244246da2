#include "sites/codefans/codefansparser.h"

#include "util/textcuts.h"

namespace {

QString cutPageCount(QStringView v)
{
    v = DropHead(v, u"pages\">第一页 下一页", 0);
    // Also finds the "末页" inside "最末页"; the cuts below expect that.
    v = KeepHead(v, u"末页");
    v = DropHead(v, u"下一页</a>", 0);
    v = DropHead(v, u"_", 0);
    v = DropHead(v, u"_", 0);
    // A category address with a third number, such as list_11_112_N,
    // still has "_" in front of the page number here.
    while (KeepHead(v, u".").contains(QLatin1Char('_')))
        v = DropHead(v, u"_", 0);
    return KeepHead(v, u".").toString();
}

// The working marks of the entry text. Page text may hold any character a
// name can, "^", "|" and "]" included, so the marks are Unicode
// noncharacters, which are set aside for a program's own use and which the
// GBK decoder never yields.
const QString UrlEnd(QChar(0xFDD0));
const QString NameEnd(QChar(0xFDD1));
const QString FieldEnd(QChar(0xFDD2));

// Shortens the entry list's markup to one-character marks: UrlEnd ends the
// URL, NameEnd ends the name, FieldEnd ends an info field. Each step is one
// vectorised pass over the list; a single pass that keeps every step's
// state (ReplaceChain) is slower here, as the steps' markers start at
// nearly every character of the markup.
QString entryText(QStringView list)
{
    list = DropHead(list, u"<li>", 0);
    QString h = ReplaceAll(KeepHead(list, u"</ul>").toString(), QStringLiteral("href=\""), QString());
    if (h.size() < 3)
        throw CutError("entry list shorter than its leading \"li>\"");
    h = ReplaceAll(h.mid(3), QStringLiteral(" "), QString());
    h = ReplaceAll(h, QStringLiteral("\"target=\"_blank\">"), UrlEnd);
    h = ReplaceAll(h, QStringLiteral("</a></li><liclass=\""), NameEnd);
    h = ReplaceAll(h, QStringLiteral("\"><span>"), QString());
    h = ReplaceAll(h, QStringLiteral("</span><span>"), FieldEnd);
    h = ReplaceAll(h, QStringLiteral("</span><aclass=\"cate\""), QString());
    h = ReplaceAll(h, QStringLiteral("\">"), QStringLiteral(">"));
    return ReplaceAll(h, QStringLiteral("</li><li>"), QString());
}

} // namespace

ParsedPage ParseCodefansPage(const QString &page, const QString &codefansBase)
{
    ParsedPage parsed;
    parsed.listFound = page.contains(QStringLiteral("您正在浏览"));
    try {
        parsed.pageCount = cutPageCount(page);

        QStringView h = DropHead(QStringView(page), u"您正在浏览", 0);
        h = KeepHead(h, u"最末页");
        QStringView total = DropHead(h, u"一共 <span>", 0);
        total = KeepHead(total, u"</span> 个");
        parsed.totalText = DropHead(total, u">", 0).toString();

        const QString soft = codefansBase + QStringLiteral("/soft/");
        const QString sizeStart = FieldEnd + QStringLiteral("大小：");
        const QString runEnvEnd = FieldEnd + QStringLiteral("大小");
        const QString entries = entryText(h);
        for (const QStringView e : SplitAt(QStringView(entries), u"<aclass=\"title\"")) {
            if (IsBlank(e))
                continue;
            ResultItem row;
            row.pageUrl = KeepHead(e, UrlEnd).toString();
            row.name = DropHead(KeepHead(e, NameEnd), UrlEnd, 0).toString();
            row.category = KeepHead(DropHead(e, u">", 0), u"</a>").toString();
            row.runEnv = KeepHead(DropHead(e, u"运行环境：", 4), runEnvEnd).toString();
            row.size = KeepHead(DropHead(e, sizeStart, 3), u"</span></li>").toString();
            // Extra 1 keeps "iclass=..." in front, so the next cut moves on to
            // the ">" that closes the intro item's tag.
            const QStringView intro = DropHead(DropHead(e, u"<liclass=\"", 1), u">", 0);
            row.intro = ReplaceAll(intro.toString(), QStringLiteral("</li>"), QString());
            row.updated = KeepHead(DropHead(e, u"最后更新：", 4), FieldEnd).toString();
            row.fileId = KeepHead(ReplaceAll(row.pageUrl, soft, QString()), QStringLiteral("."));
            row.checked = true;
            parsed.rows.append(row);
        }
    } catch (const CutError &e) {
        parsed.error = QString::fromUtf8(e.what());
    }
    return parsed;
}
