#include "sitepages.h"

#include <QStringEncoder>

QString codefansListPage(const QString &base, const QVector<SampleEntry> &entries, int lastPage, int total)
{
    QString page = QStringLiteral("<html><head><title>VB源码</title></head><body>\r\n"
                                  "<div class=\"location\">您正在浏览：VB源码 一共 <span>%1</span> 个资源</div>\r\n"
                                  "<ul class=\"list\">")
                       .arg(total);
    for (const SampleEntry &e : entries) {
        page += QStringLiteral("<li><a class=\"title\" href=\"%1%2\" target=\"_blank\">%3</a></li>"
                               "<li class=\"info\"><span>所属分类：</span><a class=\"cate\" "
                               "href=\"/sort/list_9_1.shtml\">%4</a>"
                               "<span>最后更新：%5</span><span>运行环境：%6</span><span>大小：%7</span></li>"
                               "<li class=\"intro\">%8</li>")
                    .arg(base, e.path, e.name, e.category, e.updated, e.runEnv, e.size, e.intro);
    }
    page += QStringLiteral("</ul>\r\n<div class=\"pages\">第一页 上一页 <a href=\"/sort/list_9_2.shtml\">下一页</a> "
                           "<a href=\"/sort/list_9_%1.shtml\">最末页</a></div>\r\n</body></html>")
                .arg(lastPage);
    return page;
}

QString newxingListPage(const QVector<SampleEntry> &entries, int total, int page)
{
    QString text = QStringLiteral("<html><body>\r\n<div class=\"mainListTitle\">VB源码</div>\r\n");
    for (const SampleEntry &e : entries) {
        text += QStringLiteral("<div class=\"mainListInfo\"><div class=\"mainSoftName\"><a href=\"%1\" "
                               "title=\"%2\">%2</a></div>\r\n"
                               "<div class=\"mainListSize\">%3</div>\r\n"
                               "<div class=\"mainListEnv\"><span>运行环境</span>%4</div>\r\n"
                               "<div class=\"mainListDate\"><em class=\"Date\">%5</em></div>\r\n"
                               "<div class=\"soft_content\">·%6</div></div>\r\n")
                    .arg(e.path, e.name, e.size, e.runEnv, e.updated, e.intro);
    }
    text += QStringLiteral("<div class=\"pageNum\"><b>总数：%1</b><b>第%2页</b></div>\r\n</body></html>")
                .arg(total)
                .arg(page);
    return text;
}

QVector<SampleEntry> sampleEntries(const QString &prefix, int count, int firstId, bool newxing)
{
    QVector<SampleEntry> entries;
    for (int i = 0; i < count; ++i) {
        SampleEntry e;
        e.name = prefix + QString::number(i + 1);
        const int id = firstId + i;
        e.path = newxing ? QStringLiteral("/Code/VB/%1.html").arg(id) : QStringLiteral("/soft/%1.shtml").arg(id);
        entries.append(e);
    }
    return entries;
}

QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}
