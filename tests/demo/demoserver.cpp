// Serves made-up copies of both sites on 127.0.0.1, for an offline demo and
// for the README's screenshots: the VB category of each site (list pages,
// detail pages with screenshots, address pages and archives). Prints its
// base address, then serves until it is killed.
#include "sitepages.h"
#include "testserver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace {

// entry() takes Names[i] and Intros[i % 5]; EntryCount, counted from this array, decides how many
// entries and list pages each site gets.
const char *const Names[] = {
    "网页抓取示例", "INI读写类", "屏幕截图工具", "远程控制源码", "简易记事本", "俄罗斯方块游戏", "学生成绩管理系统",
    "图书管理系统", "MP3播放器", "科学计算器", "五子棋对战", "文件批量改名", "系统托盘程序", "串口调试助手",
    "图片浏览器", "贪吃蛇游戏", "进程管理器", "Excel数据导入", "ListView排序示例", "注册表操作类", "局域网聊天",
    "自动关机工具", "验证码识别", "音量控制器", "桌面日历", "二维码生成", "剪贴板监视", "窗口置顶工具",
    "托盘闹钟", "随机密码生成", "网络测速", "文本加密解密", "万年历", "拼图游戏", "磁盘空间分析", "倒计时器",
    "屏幕取色器", "快捷键管理", "数据库备份", "进度条美化", "图标提取器", "颜色选择器", "字体浏览器",
    "FTP上传下载", "多线程下载"};
const char *const Intros[] = {"完整源码，附详细注释", "适合初学者学习的小例子", "界面美观，功能实用",
                              "演示了常用API的调用方法", "代码结构清晰，可直接编译"};
const int EntryCount = int(sizeof(Names) / sizeof(Names[0]));

// Draws a small window-like PNG whose accent hue and bar lengths depend on seed, so each entry
// gets its own picture, encoded into memory.
QByteArray screenshot(const QString &title, int seed)
{
    QImage image(260, 200, QImage::Format_RGB32);
    // seed times 47 modulo 360 spreads the hues: seeds 0, 1 and 2 give 0, 47 and 94 degrees.
    const QColor accent = QColor::fromHsv((seed * 47) % 360, 140, 200);
    image.fill(QColor(236, 233, 216));
    QPainter p(&image);
    p.fillRect(0, 0, 260, 22, accent.darker(130));
    p.setPen(Qt::white);
    p.drawText(QRect(6, 0, 250, 22), Qt::AlignVCenter, title);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawRect(10, 32, 160, 156);
    for (int i = 0; i < 7; ++i) {
        p.fillRect(16, 40 + i * 20, 60 + (seed * (i + 3)) % 90, 10, accent.lighter(120 + i * 8));
    }
    p.setBrush(QColor(250, 250, 250));
    for (int i = 0; i < 4; ++i)
        p.drawRect(180, 32 + i * 34, 70, 24);
    // The painter is ended before saving so that all drawing is in the image.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Builds entry i for either layout from i alone, so the list pages and the detail pages built in a
// second pass agree on id and path.
SampleEntry entry(int i, bool newxing)
{
    SampleEntry e;
    e.name = QString::fromUtf8(Names[i]);
    // Ids start at 12000, so entry 3 has id 12003; the detail, picture, address and archive paths
    // all use it.
    const int id = 12000 + i;
    e.path = newxing ? QStringLiteral("/Code/VB/%1.html").arg(id) : QStringLiteral("/soft/%1.shtml").arg(id);
    e.size = QStringLiteral("%1 KB").arg(8 + (i * 37) % 400);
    e.runEnv = i % 3 ? QStringLiteral("Win9x/NT/2000/XP") : QStringLiteral("Win2000/XP");
    // The day is 28 - i % 27, padded to two digits, so it stays between 02 and 28: entry 0 gives
    // 28, entry 26 gives 02, entry 27 gives 28 again.
    e.updated = QStringLiteral("2013-08-%1").arg(28 - i % 27, 2, 10, QLatin1Char('0'));
    e.intro = QString::fromUtf8(Intros[i % 5]);
    return e;
}

void serveSite(TestServer &server, bool newxing)
{
    const int perPage = 20;
    // Ceiling division: the 45 names at 20 per page give 3 pages, the last holding entries 40 to
    // 44.
    const int pages = (EntryCount + perPage - 1) / perPage;
    for (int page = 1; page <= pages; ++page) {
        QVector<SampleEntry> entries;
        for (int i = (page - 1) * perPage; i < qMin(EntryCount, page * perPage); ++i)
            entries.append(entry(i, newxing));
        // The two layouts take different arguments: one the page number, the other the base
        // address and pages - 1.
        const QString text = newxing ? newxingListPage(entries, EntryCount, page)
                                     : codefansListPage(server.base(), entries, pages - 1, EntryCount);
        // The newxing layout's first page has no number in its path; later pages use index_N.
        const QString target = newxing ? (page == 1 ? QStringLiteral("/Code/VB/")
                                                    : QStringLiteral("/Code/VB/index_%1.html").arg(page))
                                       : QStringLiteral("/sort/list_9_%1.shtml").arg(page);
        server.serve(target, TestResponse::page(gbk(text)));
    }

    for (int i = 0; i < EntryCount; ++i) {
        const SampleEntry e = entry(i, newxing);
        const int id = 12000 + i;
        TestResponse picture = TestResponse::page(screenshot(e.name, i));
        picture.contentType = "image/png";
        TestResponse archive;
        // Archive sizes grow by 4096 per entry from 64 KiB, so entry 2 serves 73728 bytes.
        archive.generatedSize = 64 * 1024 + i * 4096;
        archive.contentType = "application/octet-stream";
        QString detail;
        // newxing detail pages name their pictures in a script array and link to an address page
        // whose ShowDown call leads to the archive; the other layout shows one image under
        // softcontent_main and serves its archive at download.php.
        if (newxing) {
            detail = QStringLiteral("<html><body><h1>%1</h1><script>var pics = new Array(\"/pic/%2.png\", "
                                    "\"/pic/%2b.png\");</script><a href=\"/Code/downaddress.asp?id=%2\">下载</a>"
                                    "</body></html>")
                         .arg(e.name)
                         .arg(id);
            server.serve(QStringLiteral("/pic/%1.png").arg(id), picture);
            server.serve(QStringLiteral("/Code/downaddress.asp?id=%1").arg(id),
                         TestResponse::page(gbk(QStringLiteral("<a href=\"#\" onclick=\"ShowDown('下载地址1',"
                                                               "'/down/code/%1.rar',0,8)\">下载地址1</a>")
                                                    .arg(id))));
            server.serve(QStringLiteral("/down/code/%1.rar").arg(id), archive);
        } else {
            detail = QStringLiteral("<html><body><h1>%1</h1><h2>软件截图：</h2><div id=\"softcontent_main\">"
                                    "<img src=\"uploadimg/%2.png\" alt=\"%1\"></div></body></html>")
                         .arg(e.name)
                         .arg(id);
            server.serve(QStringLiteral("/uploadimg/%1.png").arg(id), picture);
            server.serve(QStringLiteral("/download.php?softid=%1&type=dx").arg(id), archive);
        }
        // The detail page goes at the entry's own path, the one its list page links to.
        server.serve(e.path, TestResponse::page(gbk(detail)));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    // Blocked before the server starts its threads, so that every thread
    // leaves the stop signals to the wait at the end.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A QGuiApplication rather than a core one, as drawing text on a QImage with QPainter needs
    // the GUI side.
    QGuiApplication app(argc, argv);
    TestServer server;
    serveSite(server, false);
    serveSite(server, true);
    // Only the base address is printed, flushed at once so a process reading it gets it before
    // main blocks.
    std::printf("%s\n", qPrintable(server.base()));
    std::fflush(stdout);

    int received = 0;
    // Blocks the main thread until SIGINT or SIGTERM arrives and then returns 0 for either; no
    // event loop runs here, so the server's own threads serve the pages.
    sigwait(&stopSignals, &received);
    return 0;
}
