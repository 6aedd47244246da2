/*
 * Turns the download engine's reports into status texts and progress-bar values: a state number
 * picks one of nine texts, and bytes over size give a whole percent that is shown with one
 * decimal.
 */
#include "download/statustexts.h"

#include "scrape/textcuts.h"

#include <algorithm>
#include <limits>

QString DownloadStateText(qint32 TmpState)
{
    static const char *const texts[] = {
        "连接服务器...", "发送请求...", "获取远程文件信息...", "下载数据...", "停止下载",
        "下载完成",      "连接服务器失败", "发送请求失败",     "连接服务器",
    };
    // States 1 to 9 index the table from 0, so state 3 takes its third text; any other value, 0
    // and negatives included, gets the text after the table.
    const char *text = TmpState >= 1 && TmpState <= 9 ? texts[TmpState - 1] : "下载被中止";
    return QStringLiteral("连接状态： ") + QString::fromUtf8(text);
}

qint32 DownloadPercent(qint32 lDownLoaded, qint32 lFilesize)
{
    if (lFilesize <= 0)
        return 0;
    const double percent = RoundHalfEven(double(lDownLoaded) / lFilesize * 100);
    return qint32(std::min<double>(percent, std::numeric_limits<qint32>::max()));
}

QString DownloadProgressText(qint32 percent, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return QStringLiteral("下载进度： ") + plain.toString(double(percent), 'f', 1) + QStringLiteral(" %");
}

int ProgressBarValue(qint32 percent)
{
    return std::clamp(percent, 0, 100);
}

QString RetryText(int attempt)
{
    return QStringLiteral("连接中断，正在重试（第") + QString::number(attempt) + QStringLiteral("次）。。。");
}
