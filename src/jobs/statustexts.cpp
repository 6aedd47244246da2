/*
 * Builds the status bar's texts and numbers for transfers, listings and batches as pure functions
 * of their arguments and locale. A transfer state maps through a fixed table to a prefixed state
 * line. Byte counts become a rounded percent, which then feeds both the panel figure and the
 * clamped bar value. The other functions splice counts and names into fixed phrases.
 */
#include "jobs/statustexts.h"

#include "util/textcuts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// DownloadStateText decodes the returned bytes with fromUtf8, so these literals are read as UTF-8.
const char *stateText(FileTransfer::State state)
{
    using State = FileTransfer::State;
    switch (state) {
    case State::Started:
        return "连接服务器...";
    case State::Ready:
        return "发送请求...";
    case State::ResponseStarted:
        return "获取远程文件信息...";
    case State::Receiving:
        return "下载数据...";
    case State::Stopped:
        return "停止下载";
    case State::Finished:
        return "下载完成";
    case State::NoSession:
        return "连接服务器失败";
    case State::NoAnswer:
        return "发送请求失败";
    case State::DataEnded:
        return "连接服务器";
    }
    // Reached only for a value outside the listed enumerators, since each case returns.
    return "下载被中止";
}

} // namespace

QString DownloadStateText(FileTransfer::State state)
{
    return QStringLiteral("连接状态： ") + QString::fromUtf8(stateText(state));
}

qint32 DownloadPercent(qint64 downloaded, qint64 size)
{
    // A zero or negative size counts as unknown, which also keeps the division below from dividing
    // by zero.
    if (size <= 0)
        return 0;
    // Rounds the share times 100: 1 of 8 bytes is 12.5 and gives 12, and 3 of 8 is 37.5 and gives
    // 38.
    const double percent = RoundHalfEven(double(downloaded) / size * 100);
    // Capped at the qint32 maximum before the cast, so a body far past its announced size cannot
    // overflow the conversion.
    return qint32(std::min<double>(percent, std::numeric_limits<qint32>::max()));
}

QString PercentFigure(qint32 percent, const QLocale &locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // A whole percent printed with precision 1 always ends in a zero decimal, as in 100.0.
    return plain.toString(double(percent), 'f', 1) + QStringLiteral(" %");
}

QString DownloadProgressText(qint32 percent, const QLocale &locale)
{
    return QStringLiteral("下载进度： ") + PercentFigure(percent, locale);
}

int ProgressBarValue(qint32 percent)
{
    // Clamps both ends: 130 shows 100, and any negative value shows 0.
    return std::clamp(percent, 0, 100);
}

QString ByteSizeText(double bytes)
{
    QLocale plain = QLocale::system();
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    // Below 1024 the count is rounded to whole bytes. At 1536 the next branch gives 1.5 KB, and
    // from 1048576 up the count is shown in MB.
    if (bytes < 1024)
        return plain.toString(qint64(std::round(bytes))) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return plain.toString(bytes / 1024, 'f', 1) + QStringLiteral(" KB");
    return plain.toString(bytes / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

QString SpeedText(double bytesPerSecond)
{
    return ByteSizeText(bytesPerSecond) + QStringLiteral("/s");
}

QString RetryText(int attempt)
{
    return QStringLiteral("连接中断，正在重试（第") + QString::number(attempt) + QStringLiteral("次）。。。");
}

QString ListingPageText(const QString &pageCount, int page)
{
    return QStringLiteral("共") + pageCount + QStringLiteral("页,正在查找第") + QString::number(page)
        + QStringLiteral("页资源信息。");
}

QString ListingProgressText(int rows)
{
    return QStringLiteral("正在分析数据，请稍候。。当前已经找到：") + QString::number(rows) + QStringLiteral("条资源");
}

QString ListingEndText()
{
    return QStringLiteral("搜索结束");
}

QString ListingIncompleteText(int page)
{
    return QStringLiteral("列表不完整：第") + QString::number(page) + QStringLiteral("页读取失败");
}

QString ListingFoundText(int rows)
{
    return QStringLiteral("共找到：") + QString::number(rows) + QStringLiteral("条资源");
}

QString ListingLimitText(int rows)
{
    return QStringLiteral("共找到：") + QString::number(rows) + QStringLiteral("条资源，已达上限，其余未列出");
}

QString RowMarkText(RowMark mark)
{
    switch (mark) {
    case RowMark::Running:
        return QStringLiteral("正在下载");
    case RowMark::Done:
        return QStringLiteral("下载完毕");
    case RowMark::Failed:
        return QStringLiteral("下载失败");
    case RowMark::Stopped:
        return QStringLiteral("已停止");
    }
    return QString();
}

QString BatchRowRunningText(const QString &name)
{
    return QStringLiteral("正在下载[ ") + name + QStringLiteral(" ],请稍候。。 ");
}

QString BatchRowDoneText(const QString &name)
{
    return name + QStringLiteral(" 下载完毕!");
}

QString BatchRowFailedText(const QString &name)
{
    return name + QStringLiteral(" 下载失败!");
}

QString BatchStoppedText()
{
    return QStringLiteral("取消下载！");
}

QString BatchFailuresText(int through, int failed)
{
    return QStringLiteral("下载结束：%1个下载完毕，%2个下载失败！").arg(through).arg(failed);
}

QString BatchAllDoneText()
{
    return QStringLiteral("文件下载完毕，请查看！");
}
