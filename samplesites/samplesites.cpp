/*
 * Turns the sample content into fixed responses on two TestServer instances, one per site, each
 * registered under its own path when SampleSites is built. Each site gets a front page, numbered
 * list pages, detail pages, screenshots and archive downloads. The two sites shape their addresses
 * differently: one has ".shtml" list pages and a download.php query, the other "index_N.html" list
 * pages, a page of download addresses and "/down/code/" archives. Pages are GBK HTML declared as
 * gb2312, and the screenshots are painted with QPainter, which needs the QGuiApplication that main
 * creates beforehand.
 */
#include "samplesites.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace {

const QByteArray HtmlType = "text/html; charset=gb2312";

// The text is encoded by gbk() and the content type is set to HtmlType, replacing the one
// TestResponse::page gives.
TestResponse htmlResponse(const QString &text, int status = 200)
{
    TestResponse r = TestResponse::page(gbk(text), status);
    r.contentType = HtmlType;
    return r;
}

// A whole GBK page, as both sites write theirs.
TestResponse htmlPage(const QString &title, const QString &body, int status = 200)
{
    return htmlResponse(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                                       "charset=gb2312\"><title>%1</title></head><body>\r\n%2\r\n</body></html>")
                            .arg(title, body),
                        status);
}

// Every category has at least one list page, an empty one too.
int listPages(const SampleCategory &c, int perPage)
{
    // Divides rounding up. Example: 45 entries at 20 per page make 3 pages, and no entries still
    // make 1.
    return qMax(1, (int(c.items.size()) + perPage - 1) / perPage);
}

QVector<SampleEntry> pageEntries(const SampleCategory &c, int page, int perPage)
{
    QVector<SampleEntry> entries;
    // Pages are numbered from 1. Example: page 3 of 45 entries at 20 per page holds entries 40 to
    // 44, and a page past the end holds none.
    for (int i = (page - 1) * perPage; i < qMin(int(c.items.size()), page * perPage); ++i)
        entries.append(c.items.at(i).entry);
    return entries;
}

// A made-up screenshot of the entry's program: a small window with its
// name in the title bar and one of three kinds of content.
QByteArray screenshot(const SampleItem &item)
{
    // The same mix of the entry number as spread() in samplecontent.cpp, since * binds tighter
    // than >>. Everything drawn below depends only on it and the name, so an entry's picture is
    // the same on each run.
    const quint32 h = quint32(item.id) * 2654435761u >> 8;
    QImage image(200, 160, QImage::Format_RGB32);
    const QColor accent = QColor::fromHsv(int(h % 360), 150, 190);
    image.fill(QColor(236, 233, 216));
    QPainter p(&image);
    p.fillRect(0, 0, 200, 20, accent.darker(120));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.drawText(QRect(6, 0, 188, 20), Qt::AlignVCenter, item.entry.name);
    p.setPen(QColor(120, 120, 120));
    // h % 3 picks the kind of content, and h % 360 above picked the hue of the accent colour.
    switch (h % 3) {
    case 0: // a list
        p.setBrush(Qt::white);
        p.drawRect(8, 28, 183, 122);
        for (int i = 0; i < 7; ++i)
            p.fillRect(14, 36 + i * 16, 40 + int((h >> i) % 120), 8, accent.lighter(130 + i * 6));
        break;
    case 1: // a form with fields and buttons
        for (int i = 0; i < 4; ++i) {
            p.fillRect(10, 34 + i * 26, 40, 8, QColor(90, 90, 90));
            p.setBrush(Qt::white);
            p.drawRect(56, 30 + i * 26, 134, 16);
        }
        p.setBrush(QColor(245, 245, 245));
        p.drawRect(56, 134, 60, 20);
        p.drawRect(130, 134, 60, 20);
        break;
    default: // a board
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 12; ++x) {
                // Each cell is lit by one of h's low 24 bits, chosen as (x + 3y) % 24.
                const bool on = ((h >> ((x + y * 3) % 24)) & 1) != 0;
                p.fillRect(10 + x * 15, 28 + y * 16, 14, 15, on ? accent : QColor(250, 250, 250));
            }
        }
        break;
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 80); // light compression: faster to make, still small
    return png;
}

TestResponse picture(const SampleItem &item)
{
    TestResponse r = TestResponse::page(screenshot(item));
    r.contentType = "image/png";
    return r;
}

// A missing entry answers with a 404 page instead of its archive. A cut entry is sent in Short
// mode with 600 KiB declared as its length. A slow one goes out in 16 KiB chunks every 150 ms, so
// its 1536 KiB of filler alone take 96 chunks, or 14.4 seconds.
TestResponse archive(const SampleItem &item)
{
    if (item.fault == SampleItem::Fault::Missing)
        return htmlPage(QStringLiteral("404 Not Found"),
                        QStringLiteral("<h1>404 Not Found</h1><p>文件不存在或已被删除。</p>"), 404);
    TestResponse r = TestResponse::page(item.archive);
    r.contentType = item.contentType;
    if (item.fault == SampleItem::Fault::Cut) {
        r.mode = TestResponse::Mode::Short;
        r.declaredLength = 600 * 1024;
    } else if (item.fault == SampleItem::Fault::Slow) {
        r.mode = TestResponse::Mode::Slow;
        r.chunkSize = 16 * 1024;
        r.chunkDelayMs = 150;
    }
    return r;
}

// Codefans list paths need "1.shtml" to name their first page, while a Newxing list path is its
// own first page. The first arg fills %1 to %3, and the next two fill the count and the number of
// pages.
TestResponse frontPage(const SampleSite &site, int perPage)
{
    QString body = QStringLiteral("<h1>%1（示例站点）</h1><ul>").arg(site.caption);
    const bool newxing = site.id == QLatin1String("Newxing");
    for (const SampleCategory &c : site.categories) {
        body += QStringLiteral("<li><a href=\"%1%2\">%3</a>（%4个资源，%5页）</li>")
                    .arg(c.listPath, newxing ? QString() : QStringLiteral("1.shtml"), c.caption)
                    .arg(c.items.size())
                    .arg(listPages(c, perPage));
    }
    return htmlPage(site.caption, body + QStringLiteral("</ul>"));
}

void serveCodefans(TestServer &server, const SampleSite &site, int perPage)
{
    // The base address is passed to codefansListPage, which is given it for the list pages it
    // builds.
    const QString base = server.base();
    server.serve(QStringLiteral("/"), frontPage(site, perPage));
    for (const SampleCategory &c : site.categories) {
        const int pages = listPages(c, perPage);
        for (int page = 1; page <= pages; ++page) {
            // Example: list path "/sort/list_9_" and page 2 give "/sort/list_9_2.shtml".
            server.serve(c.listPath + QString::number(page) + QStringLiteral(".shtml"),
                         htmlResponse(codefansListPage(base, pageEntries(c, page, perPage), pages, c.items.size(),
                                                       page, c.listPath, c.caption)));
        }
        for (const SampleItem &item : c.items) {
            const SampleEntry &e = item.entry;
            const QString detail =
                QStringLiteral("<h1>%1</h1>\r\n"
                               "<ul class=\"info\"><li>所属分类：%2</li><li>大小：%3</li><li>运行环境：%4</li>"
                               "<li>更新时间：%5</li></ul>\r\n<h2>简介：</h2><div class=\"intro\">%6</div>\r\n"
                               "<h2>软件截图：</h2><div id=\"softcontent_main\"><img src=\"uploadimg/%7.png\" "
                               "alt=\"%1\"></div>\r\n<p><a href=\"/download.php?softid=%7&amp;type=dx\">本地下载</a></p>")
                    .arg(e.name, c.caption, e.size, e.runEnv, e.updated, e.intro)
                    .arg(item.id);
            server.serve(e.path, htmlPage(e.name + QStringLiteral(" - ") + site.caption, detail));
            server.serve(QStringLiteral("/uploadimg/%1.png").arg(item.id), picture(item));
            // Registered with its query string. The page's "&amp;" decodes to "&" in HTML, so the
            // followed link matches this key.
            server.serve(QStringLiteral("/download.php?softid=%1&type=dx").arg(item.id), archive(item));
        }
    }
}

void serveNewxing(TestServer &server, const SampleSite &site, int perPage)
{
    server.serve(QStringLiteral("/"), frontPage(site, perPage));
    for (const SampleCategory &c : site.categories) {
        for (int page = 1; page <= listPages(c, perPage); ++page) {
            // Page 1 is the list path itself, and later pages add "index_N.html".
            const QString target = page == 1 ? c.listPath : c.listPath + QStringLiteral("index_%1.html").arg(page);
            server.serve(target,
                         htmlResponse(newxingListPage(pageEntries(c, page, perPage), c.items.size(), page, c.caption)));
        }
        for (const SampleItem &item : c.items) {
            const SampleEntry &e = item.entry;
            const QString detail =
                QStringLiteral("<h1>%1</h1>\r\n<div class=\"info\">大小：%2 运行环境：%3 更新日期：%4</div>\r\n"
                               "<div class=\"intro\">%5</div>\r\n"
                               "<script type=\"text/javascript\">"
                               "var pics = new Array(\"/pic/%6.png\", \"/pic/%6_2.png\");</script>\r\n"
                               "<img src=\"/pic/%6.png\" alt=\"%1\">\r\n"
                               "<p><a href=\"/Code/downaddress.asp?id=%6\">下载地址</a></p>")
                    .arg(e.name, e.size, e.runEnv, e.updated, e.intro)
                    .arg(item.id);
            server.serve(e.path, htmlPage(e.name + QStringLiteral(" - ") + site.caption, detail));
            // The page lists a second view of the same screenshot, as the
            // site's pages list several.
            const TestResponse shot = picture(item);
            server.serve(QStringLiteral("/pic/%1.png").arg(item.id), shot);
            server.serve(QStringLiteral("/pic/%1_2.png").arg(item.id), shot);
            // The archive's address appears only inside a JavaScript call, so a client has to take
            // it from that string.
            const QString address =
                QStringLiteral("<a href=\"#\" onclick=\"ShowDown('下载地址1','/down/code/%1.rar',0,8)\">下载地址1</a>")
                    .arg(item.id);
            server.serve(QStringLiteral("/Code/downaddress.asp?id=%1").arg(item.id), htmlPage(e.name, address));
            server.serve(QStringLiteral("/down/code/%1.rar").arg(item.id), archive(item));
        }
    }
}

} // namespace

// The site with the id "Newxing" is served on m_newxing, and any other site on m_codefans.
SampleSites::SampleSites(const SampleContent &content)
{
    for (const SampleSite &site : content.sites()) {
        if (site.id == QLatin1String("Newxing"))
            serveNewxing(m_newxing, site, content.perPage());
        else
            serveCodefans(m_codefans, site, content.perPage());
    }
}
