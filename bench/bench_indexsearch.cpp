// Index search at the size of a whole crawl of both sites and more:
// - an index of 1,000,000 made-up entries (names and introductions of the
//   sites' kind and lengths), its size on disk per 100,000 entries;
// - five searches, in-process with the window's 2,000 rows fetched: median
//   and worst of 40 runs each;
// - the same five as whole `tarnwick-cli search` processes: median and
//   worst of 20 runs each.
// Usage: bench_indexsearch [ENTRIES]; tarnwick-cli is taken from beside the
// program.
#include "store/entryindex.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int InProcessRuns = 40;
const int ProcessRuns = 20;
// Rows a transaction: the fill is the setting, not what is measured.
const int FillRows = 1000;

// The stuff names and introductions are made of on both sites.
const QStringList &words()
{
    static const QStringList list = QStringLiteral(
        "串口 通信 示例 程序 源码 网页 抓取 读写 屏幕 截图 远程 控制 记事本 俄罗斯方块 学生 成绩 管理 图书 播放器 "
        "科学 计算器 五子棋 文件 批量 改名 系统 托盘 调试 图片 浏览器 贪吃蛇 进程 注册表 操作 局域网 聊天 定时 关机 "
        "验证码 识别 音量 桌面 日历 二维码 生成 剪贴板 监视 窗口 置顶 闹钟 提醒 随机 密码 网络 测速 文本 加密 万年历 "
        "拼图 游戏 磁盘 空间 分析 倒计时 取色 热键 数据库 备份 进度条 美化 图标 提取 字体 客户端 多线程 下载 邮件 发送 "
        "通讯录 仓库 超市 收银 酒店 留言板 新闻 发布 在线 投票 上传 分页 显示 用户 登录 验证 实现 功能 简单 一个 使用 "
        "可以 支持 方法 代码 学习 参考 初学者 适合 界面 漂亮 完整 项目 模块 函数 调用 接口 控件 自定义 事件 处理 算法 "
        "排序 查找 链表 队列 线程 同步 消息 服务器 协议 解析 编码 转换 压缩 解压 音频 视频 动画 效果 特效 菜单 工具栏 "
        "状态栏 对话框 列表 树形 表格 报表 打印 预览 导出 导入 配置 设置 保存 读取 日志 记录 统计 图表 绘制 曲线 坐标 "
        "引擎 物理 碰撞 检测 人工智能 神经网络 机器 图像 滤镜 边缘 人脸 语音 合成 翻译 词典 拼音 输入法 键盘 鼠标 钩子 "
        "驱动 硬件 信息 获取 内存 清理 优化 加速 安全 防护 病毒 扫描 防火墙 端口 映射 代理 爬虫 采集 正则 表达式 字符串 "
        "数组 集合 哈希 二叉树 图论 最短路径 动态规划 递归 回溯 搜索 迷宫 棋盘 象棋 围棋 扑克 麻将 计时器 秒表 温度 "
        "汇率 单位 房贷 计算 工资 考勤 人事 财务 进销存 会员 积分 订单 购物车 支付 商城 博客 论坛 相册 音乐 电影 小说 "
        "阅读器 编辑器 高亮 语法 编译器 解释器 虚拟机 VB Delphi ASP PHP MySQL Access SQLServer Oracle JavaScript "
        "jQuery HTML5 CSS API Socket TCP UDP HTTP FTP XML JSON INI DLL COM ActiveX Winsock WebService Ajax")
        .split(QLatin1Char(' '));
    return list;
}

// `count` words; an introduction has a space or a comma now and then.
QString text(QRandomGenerator &random, int count, bool introduction)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        out += words().at(random.bounded(int(words().size())));
        if (introduction && random.bounded(6) == 0)
            out += random.bounded(3) ? QStringLiteral("，") : QStringLiteral(" ");
    }
    return out;
}

ResultItem makeEntry(QRandomGenerator &random, int i)
{
    ResultItem row;
    row.site = i % 2 ? QStringLiteral("Newxing") : QStringLiteral("Codefans");
    row.fileId = QString::number(10000 + i);
    row.name = text(random, 2 + random.bounded(3), false);
    row.intro = text(random, 8 + random.bounded(20), true);
    row.updated = QDate(2003, 1, 1).addDays(random.bounded(4000)).toString(Qt::ISODate);
    row.category = QStringLiteral("VB源码");
    row.size = QStringLiteral("%1KB").arg(1 + random.bounded(900));
    row.runEnv = QStringLiteral("Win9x/NT/2000/XP");
    row.pageUrl = QStringLiteral("http://www.codefans.net/soft/%1.shtml").arg(row.fileId);
    return row;
}

struct Figures
{
    double median;
    double worst;
};

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    if (entries < FillRows) {
        std::fprintf(stderr, "usage: bench_indexsearch [ENTRIES], at least %d\n", FillRows);
        return 2;
    }
    const QString cli = QCoreApplication::applicationDirPath() + QStringLiteral("/tarnwick-cli");
    QTemporaryDir dataHome;
    const QString indexPath = dataHome.filePath(QStringLiteral("tarnwick/index.sqlite"));
    {
        QRandomGenerator random(23);
        EntryIndex index(indexPath);
        QElapsedTimer timer;
        timer.start();
        for (int first = 0; first < entries; first += FillRows) {
            QVector<ResultItem> rows;
            for (int i = first; i < std::min(entries, first + FillRows); ++i)
                rows.append(makeEntry(random, i));
            if (!index.storePage(QStringLiteral("Codefans%vbCode"), QStringLiteral("VB源码"), rows, first == 0)
                     .stored) {
                std::fprintf(stderr, "the index failed: %s\n", qPrintable(index.error()));
                return 1;
            }
        }
        std::printf("index of %d entries filled in %.1f s\n", entries, timer.nsecsElapsed() / 1e9);
    }
    qint64 bytes = 0;
    for (const QFileInfo &file : QDir(QFileInfo(indexPath).path()).entryInfoList(QDir::Files))
        bytes += file.size();
    std::printf("size on disk: %.1f MB per 100,000 entries\n", bytes * (100000.0 / entries) / 1e6);

    const QStringList queries = {QStringLiteral("图"), QStringLiteral("串口"), QStringLiteral("俄罗斯方块"),
                                 QStringLiteral("远程 控制"), QStringLiteral("数据库 备份")};
    std::printf("\nsearch, in-process, up to 2,000 rows fetched (%d runs each):\n", InProcessRuns);
    {
        EntryIndex index(indexPath);
        for (const QString &words : queries) {
            IndexQuery query;
            query.words = words;
            // The first run reads the pages into SQLite's cache.
            index.search(query);
            std::vector<double> ms;
            int total = 0;
            for (int run = 0; run < InProcessRuns; ++run) {
                QElapsedTimer timer;
                timer.start();
                const std::optional<IndexMatches> matches = index.search(query);
                ms.push_back(timer.nsecsElapsed() / 1e6);
                if (!matches) {
                    std::fprintf(stderr, "search failed: %s\n", qPrintable(index.error()));
                    return 1;
                }
                total = matches->total;
            }
            const Figures f = figures(ms);
            std::printf("  %-12s median %6.2f ms, worst %6.2f ms (%d matches counted)\n",
                        qPrintable(QLatin1Char('"') + words + QLatin1Char('"')), f.median, f.worst, total);
        }
    }

    std::printf("\nsearch, whole tarnwick-cli processes, default limit (%d runs each):\n", ProcessRuns);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
    for (const QString &words : queries) {
        std::vector<double> ms;
        for (int run = 0; run < ProcessRuns; ++run) {
            QProcess process;
            process.setProcessEnvironment(env);
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
            QElapsedTimer timer;
            timer.start();
            process.start(cli, QStringList{QStringLiteral("search")} + words.split(QLatin1Char(' ')));
            if (!process.waitForFinished(60000) || process.exitCode() != 0) {
                std::fprintf(stderr, "%s search %s failed\n", qPrintable(cli), qPrintable(words));
                return 1;
            }
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        const Figures f = figures(ms);
        std::printf("  %-12s median %6.1f ms, worst %6.1f ms\n",
                    qPrintable(QLatin1Char('"') + words + QLatin1Char('"')), f.median, f.worst);
    }
    return 0;
}
