/*
 * Builds HTML list pages shaped like the two sites' category lists from SampleEntry values, so
 * parsers can be run on known input. sampleEntries makes the entries, codefansListPage or
 * newxingListPage lays them out as one page's text, and gbk turns that text into the bytes a
 * server sends. Neither builder escapes entry text, so names and fields go into the markup as they
 * stand.
 */
#include "sitepages.h"

#include <QStringEncoder>

QString codefansListPage(const QString &base, const QVector<SampleEntry> &entries, int lastPage, int total, int page,
                         const QString &listPath, const QString &caption)
{
    // Makes a pager link to list page `n`; for example, n = 4 with the default list path gives
    // href "/sort/list_9_4.shtml".
    const auto link = [&listPath](int n, const QString &text) {
        return QStringLiteral("<a href=\"%1%2.shtml\">%3</a>").arg(listPath).arg(n).arg(text);
    };
    QString text = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                                  "<title>%1</title></head><body>\r\n"
                                  "<div class=\"location\">您正在浏览：%1 一共 <span>%2</span> 个资源</div>\r\n"
                                  "<ul class=\"list\">")
                       .arg(caption)
                       .arg(total);
    for (const SampleEntry &e : entries) {
        // Each entry's title link is `base` followed by its path, which is the absolute address
        // the Codefans parser later cuts the file id out of.
        text += QStringLiteral("<li><a class=\"title\" href=\"%1%2\" target=\"_blank\">%3</a></li>"
                               "<li class=\"info\"><span>所属分类：</span><a class=\"cate\" "
                               "href=\"%91.shtml\">%4</a>"
                               "<span>最后更新：%5</span><span>运行环境：%6</span><span>大小：%7</span></li>"
                               "<li class=\"intro\">%8</li>")
                    .arg(base, e.path, e.name, e.category, e.updated, e.runEnv, e.size, e.intro, listPath);
    }
    // The next-page link stays a link on the last page too, as the page
    // count is read from the text between it and the last-page link.
    text += QStringLiteral("</ul>\r\n<div class=\"pages\">%1 %2 %3 %4</div>\r\n</body></html>")
                .arg(page > 1 ? link(1, QStringLiteral("第一页")) : QStringLiteral("第一页"),
                     page > 1 ? link(page - 1, QStringLiteral("上一页")) : QStringLiteral("上一页"),
                     link(page < lastPage ? page + 1 : qMax(lastPage, 1), QStringLiteral("下一页")),
                     link(lastPage, QStringLiteral("最末页")));
    return text;
}

QString newxingListPage(const QVector<SampleEntry> &entries, int total, int page, const QString &caption)
{
    QString text = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                                  "<title>%1</title></head><body>\r\n<div class=\"mainListTitle\">%1</div>\r\n")
                       .arg(caption);
    // Newxing entries keep their relative path in the link, and the intro follows a middle dot.
    for (const SampleEntry &e : entries) {
        text += QStringLiteral("<div class=\"mainListInfo\"><div class=\"mainSoftName\"><a href=\"%1\" "
                               "title=\"%2\">%2</a></div>\r\n"
                               "<div class=\"mainListSize\">%3</div>\r\n"
                               "<div class=\"mainListEnv\"><span>运行环境</span>%4</div>\r\n"
                               "<div class=\"mainListDate\"><em class=\"Date\">%5</em></div>\r\n"
                               "<div class=\"soft_content\">·%6</div></div>\r\n")
                    .arg(e.path, e.name, e.size, e.runEnv, e.updated, e.intro);
    }
    // Only the total and the page number close the page, with no page links, so a reader has to
    // derive the page count from the total.
    text += QStringLiteral("<div class=\"pageNum\"><b>总数：%1</b><b>第%2页</b></div>\r\n</body></html>")
                .arg(total)
                .arg(page);
    return text;
}

QVector<SampleEntry> sampleEntries(const QString &prefix, int count, int firstId, bool newxing)
{
    QVector<SampleEntry> entries;
    // Names count from 1 while ids count from `firstId`: prefix "a", count 2 and firstId 100 give
    // "a1" at /soft/100.shtml and "a2" at /soft/101.shtml, and every other field keeps its
    // SampleEntry default.
    for (int i = 0; i < count; ++i) {
        SampleEntry e;
        e.name = prefix + QString::number(i + 1);
        const int id = firstId + i;
        e.path = newxing ? QStringLiteral("/Code/VB/%1.html").arg(id) : QStringLiteral("/soft/%1.shtml").arg(id);
        entries.append(e);
    }
    return entries;
}

// GBK is the superset of the gb2312 charset the built pages declare.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}
