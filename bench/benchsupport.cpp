/*
 * Helpers shared by the benchmarks. They time or measure child programs through QProcess, take
 * medians, read processor time with getrusage and make random text from a fixed word list.
 * BenchWindow builds a Session and a Form1 against one loopback base, shows the window and clicks
 * the first category, so list() can start a listing with a double-click and wait for
 * listingFinished. A BenchWindow must be constructed before list() is called.
 */
#include "benchsupport.h"

#include "app/sitetree.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeWidget>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Words of the kind the sites' names and introductions are made of.
const QStringList &words()
{
    // Built once on first use and split on single spaces. The adjacent literals join into one
    // string, so each word ends at a space.
    static const QStringList list =
        QStringLiteral(
            "串口 通信 示例 程序 源码 网页 抓取 读写 屏幕 截图 远程 控制 记事本 俄罗斯方块 学生 成绩 管理 图书 播放器 "
            "科学 计算器 五子棋 文件 批量 改名 系统 托盘 调试 图片 浏览器 贪吃蛇 进程 注册表 操作 局域网 聊天 定时 "
            "关机 "
            "验证码 识别 音量 桌面 日历 二维码 生成 剪贴板 监视 窗口 置顶 闹钟 提醒 随机 密码 网络 测速 文本 加密 "
            "万年历 "
            "拼图 游戏 磁盘 空间 分析 倒计时 取色 热键 数据库 备份 进度条 美化 图标 提取 字体 客户端 多线程 下载 邮件 "
            "发送 "
            "通讯录 仓库 超市 收银 酒店 留言板 新闻 发布 在线 投票 上传 分页 显示 用户 登录 验证 实现 功能 简单 一个 "
            "使用 "
            "可以 支持 方法 代码 学习 参考 初学者 适合 界面 漂亮 完整 项目 模块 函数 调用 接口 控件 自定义 事件 处理 "
            "算法 "
            "排序 查找 链表 队列 线程 同步 消息 服务器 协议 解析 编码 转换 压缩 解压 音频 视频 动画 效果 特效 菜单 "
            "工具栏 "
            "状态栏 对话框 列表 树形 表格 报表 打印 预览 导出 导入 配置 设置 保存 读取 日志 记录 统计 图表 绘制 曲线 "
            "坐标 "
            "引擎 物理 碰撞 检测 人工智能 神经网络 机器 图像 滤镜 边缘 人脸 语音 合成 翻译 词典 拼音 输入法 键盘 鼠标 "
            "钩子 "
            "驱动 硬件 信息 获取 内存 清理 优化 加速 安全 防护 病毒 扫描 防火墙 端口 映射 代理 爬虫 采集 正则 表达式 "
            "字符串 "
            "数组 集合 哈希 二叉树 图论 最短路径 动态规划 递归 回溯 搜索 迷宫 棋盘 象棋 围棋 扑克 麻将 计时器 秒表 "
            "温度 "
            "汇率 单位 房贷 计算 工资 考勤 人事 财务 进销存 会员 积分 订单 购物车 支付 商城 博客 论坛 相册 音乐 电影 "
            "小说 "
            "阅读器 编辑器 高亮 语法 编译器 解释器 虚拟机 VB Delphi ASP PHP MySQL Access SQLServer Oracle JavaScript "
            "jQuery HTML5 CSS API Socket TCP UDP HTTP FTP XML JSON INI DLL COM ActiveX Winsock WebService Ajax")
            .split(QLatin1Char(' '));
    return list;
}

} // namespace

QString madeUpText(QRandomGenerator &random, int count, bool punctuated)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        // bounded(n) yields 0 to n-1, so every word of the list can be drawn. A count of zero or
        // less gives an empty string.
        text += words().at(random.bounded(int(words().size())));
        // About one word in five gets a mark after it, picked evenly between a full-width comma
        // and a full stop.
        if (punctuated && random.bounded(5) == 0)
            text += random.bounded(2) ? QStringLiteral("，") : QStringLiteral("。");
    }
    return text;
}

double peakKib(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess measured;
    measured.setProcessEnvironment(env);
    measured.setStandardOutputFile(QProcess::nullDevice());
    // `/usr/bin/time -v` writes its report to standard error, which is kept and read below. The
    // program's own output is discarded.
    measured.start("/usr/bin/time", QStringList{"-v", program} + args);
    measured.waitForFinished(-1);
    const QRegularExpression rss("Maximum resident set size \\(kbytes\\): (\\d+)");
    const QRegularExpressionMatch match = rss.match(QString::fromLocal8Bit(measured.readAllStandardError()));
    // Returns -1 when the exit code is not zero or the report has no resident-size line.
    return measured.exitCode() == 0 && match.hasMatch() ? match.captured(1).toDouble() : -1;
}

double processSeconds(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    process.waitForFinished(-1);
    // The time is taken before the exit code is checked, so a failed run still counts toward the
    // figure and only prints a message.
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0)
        std::fprintf(stderr, "%s exited with %d\n", qPrintable(program), process.exitCode());
    return seconds;
}

double medianProcessSeconds(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                            int runs)
{
    QList<double> times;
    for (int i = 0; i < runs; ++i)
        times << processSeconds(program, args, env);
    return median(times);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    // Sorts the copy and takes the element at index size/2. Four values give index 2, the upper
    // middle one; an empty list is not allowed.
    return values.at(values.size() / 2);
}

namespace {

double cpuSecondsOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    // Adds user and system time, whole seconds plus microseconds. For example, 1 s 500000 µs user
    // and 0 s 250000 µs system give 1.75.
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

double childCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_CHILDREN);
}

double threadCpuSeconds()
{
    return cpuSecondsOf(RUSAGE_THREAD);
}

// Both sites point at the same base, and the home page is cleared so none is loaded.
Config BenchWindow::configFor(const QString &base)
{
    Config config;
    config.codefansBase = base;
    config.newxingBase = base;
    config.homePage.clear();
    return config;
}

Form1Options BenchWindow::optionsFor(const QString &skinFolder)
{
    Form1Options options;
    options.skinFolders = QStringList{skinFolder};
    return options;
}

// Members are built in declaration order: shell, m_skinless, m_session, then m_form. This means
// the skin folder and the session exist before m_form uses them.
BenchWindow::BenchWindow(const QString &base, const QString &historyPath, const QString &indexPath)
    : m_session(configFor(base), WebLimits(), historyPath, indexPath, BusyRule::WindowWaitMs)
    , m_form(m_session, shell, optionsFor(m_skinless.path()))
{
    m_form.show();
    // Assumes the tree's first top-level item has at least one child.
    m_form.TreeView1->setCurrentItem(m_form.TreeView1->topLevelItem(0)->child(0));
    m_form.TreeView1_Click();
}

void BenchWindow::list()
{
    QEventLoop listing;
    // Connected before the double-click, so the listing's end always quits this loop.
    QObject::connect(&m_form, &Form1::listingFinished, &listing, &QEventLoop::quit);
    m_form.TreeView1_DblClick();
    listing.exec();
}
