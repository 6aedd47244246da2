/*
 * Builds the texts the window shows. Each function returns a fresh string made from fixed wording
 * and its arguments, and none keeps any state; only ReceivedBytesText reads something outside its
 * arguments, the system locale. The listing and row failure texts all pass through FailureText,
 * and each supplies its own wording when a result carries no web failure, because FailureText
 * returns an empty string for None. Box texts with several paragraphs join them with CrLf2, which
 * leaves a blank line between each pair.
 */
#include "app/texts.h"

#include "catalog/config.h"
#include "jobs/batchdownload.h"
#include "jobs/listingjob.h"
#include "util/version.h"

#include <QLocale>

namespace {

// A CR LF line break followed by an empty line, placed between the paragraphs of box texts.
const QString CrLf2 = QStringLiteral("\r\n\r\n");

} // namespace

QString WindowTitle()
{
    // The three version numbers fill %1, %2 and %3 in turn, because each arg call replaces the
    // lowest-numbered marker still left.
    return QStringLiteral("Tarnwick 版本:V%1.%2.%3 By Brindlet （永久免费） 最终版")
        .arg(TARNWICK_VERSION_MAJOR)
        .arg(TARNWICK_VERSION_MINOR)
        .arg(TARNWICK_VERSION_PATCH);
}

QString AboutText(const Config &config)
{
    // Five paragraphs: two fixed lines, then the config's home page and its two contacts as given.
    // An empty config field still leaves its blank line behind.
    return QStringLiteral("本程序花了四天多的时间专为编程初学者精心打造") + CrLf2
        + QStringLiteral("记得常来我们的网盘看看哦！") + CrLf2 + config.homePage + CrLf2 + config.authorContact + CrLf2
        + config.groupContact;
}

QString SkinHint()
{
    return QStringLiteral("要想更换皮肤，请直接把皮肤文件复制到软件所在目录下，并重命名为\"brindlet.she\"就可以了!");
}

QString PreviewDesignCaption()
{
    return QStringLiteral("源码效果预览图");
}

QString PreviewWaitingCaption()
{
    return QStringLiteral("正在获取预览图，请稍候。。。");
}

QString PreviewDoneCaption()
{
    return QStringLiteral("源码预览图获取结束!");
}

QString ListingFailedTitle()
{
    return QStringLiteral("读取失败");
}

// HttpStatus is the only kind that uses status, appending it as a number, so 404 ends the text
// with "404". NoSession and Library share one text.
QString FailureText(WebFailure failure, int status)
{
    switch (failure) {
    case WebFailure::None: return QString();
    case WebFailure::BadAddress: return QStringLiteral("网址无效");
    case WebFailure::NoSession:
    case WebFailure::Library: return QStringLiteral("网络组件出错");
    case WebFailure::HostNotFound: return QStringLiteral("找不到服务器");
    case WebFailure::ConnectFailed: return QStringLiteral("无法连接服务器");
    case WebFailure::TimedOut: return QStringLiteral("连接超时");
    case WebFailure::HttpStatus: return QStringLiteral("服务器返回错误：") + QString::number(status);
    case WebFailure::BadAnswer: return QStringLiteral("服务器的回应无法使用");
    case WebFailure::NotArchive: return QStringLiteral("服务器返回的不是压缩包");
    case WebFailure::TooLarge: return QStringLiteral("页面过大");
    case WebFailure::ConnectionLost: return QStringLiteral("连接中断");
    case WebFailure::EmptyBody: return QStringLiteral("服务器没有返回内容");
    case WebFailure::Incomplete: return QStringLiteral("文件不完整");
    case WebFailure::WriteFailed: return QStringLiteral("无法写入文件");
    case WebFailure::OutOfMemory: return QStringLiteral("内存不足");
    case WebFailure::Stopped: return QStringLiteral("已停止");
    }
    // Reached only for a value outside the enumerators, because every listed case returns.
    return QStringLiteral("未知错误");
}

QString ListingFailedText(const ListingResult &result)
{
    // A listing with no web failure still failed, because its page could not be taken apart. It
    // gets its own reason here instead of FailureText's empty string.
    const QString why = result.failure == WebFailure::None ? QStringLiteral("页面内容无法识别")
                                                           : FailureText(result.failure, result.status);
    return QStringLiteral("无法读取该分类的列表页：") + CrLf2 + why + CrLf2 + result.url;
}

QString IncompleteListingNote(const ListingResult &result)
{
    const QString why = result.failure == WebFailure::None ? QStringLiteral("页面内容无法识别")
                                                           : FailureText(result.failure, result.status);
    // result.failedPage fills the page number. The detail in result.error follows on its own line
    // even when it is empty.
    return QStringLiteral("第%1页未能读取，列表不完整：").arg(result.failedPage) + why + QLatin1Char('\n')
        + result.error;
}

QString RowFailedText(WebFailure failure, int status, const QString &detail)
{
    // No web failure means the row's site gave no download address, and that case has its own
    // wording.
    const QString why = failure == WebFailure::None ? QStringLiteral("找不到下载地址") : FailureText(failure, status);
    // The detail goes on a second line only when there is one, so a row without detail gets no
    // trailing line break.
    return detail.isEmpty() ? why : why + QLatin1Char('\n') + detail;
}

QString CheckNoteText(ArchiveCheckOutcome outcome, const QString &detail)
{
    QString why;
    switch (outcome) {
    case ArchiveCheckOutcome::Damaged: why = QStringLiteral("压缩包已损坏"); break;
    case ArchiveCheckOutcome::NotArchive: why = QStringLiteral("不是压缩包"); break;
    case ArchiveCheckOutcome::Unchecked: why = QStringLiteral("未校验"); break;
    case ArchiveCheckOutcome::None:
    // Both return empty even when a detail is given, so None and Checked get no note.
    case ArchiveCheckOutcome::Checked: return QString();
    }
    return detail.isEmpty() ? why : why + QLatin1Char('\n') + detail;
}

QString InsideFileNote(const QString &path)
{
    return QStringLiteral("包含文件：") + path;
}

QString ExtractRunningText(const QString &archiveName)
{
    return QStringLiteral("正在解压[ ") + archiveName + QStringLiteral(" ]");
}

QString ExtractDoneText(const QString &folder)
{
    return QStringLiteral("解压完毕：") + folder;
}

QString ExtractFailedText(const QString &reason)
{
    return QStringLiteral("解压失败：") + reason;
}

QString SearchTitle()
{
    return QStringLiteral("提示");
}

QString BlankKeywordText()
{
    return QStringLiteral("请输入要查找的源码名称或关键字！");
}

QString FoundText(int count)
{
    return QStringLiteral("查找完毕，共找到") + QString::number(count) + QStringLiteral("条相关源码");
}

QString NothingCheckedText()
{
    return QStringLiteral("没有勾选要下载的条目。");
}

QString SaveFolderTitle()
{
    return QStringLiteral("请选择源码保存路径 -By Brindlet");
}

QString UnwritableFolderText(const QString &folder)
{
    return QStringLiteral("无法写入所选文件夹：") + folder;
}

QString BatchEndTitle()
{
    return QStringLiteral("任务完成");
}

QString BatchEndText(const BatchResult &result)
{
    // A stopped batch gets the cancel text even if some rows failed; failures are reported only
    // for a batch that ran to its end.
    QString head;
    if (result.stopped) {
        head = QStringLiteral("取消下载成功！");
    } else if (result.failed > 0) {
        // Failed rows keep their check marks, so a second batch retries them.
        head = QStringLiteral("下载结束：%1个下载完毕，%2个下载失败（仍保持勾选），请查看！")
                   .arg(result.through())
                   .arg(result.failed);
    } else {
        head = QStringLiteral("下载完毕，请查看！");
    }
    // Every variant ends with a caption and the save folder, each set off by an empty line.
    return head + CrLf2 + QStringLiteral("文件保存路径：") + CrLf2 + result.folder;
}

QString CloseDuringBatchText()
{
    return QStringLiteral("正在下载，确定要退出吗？");
}

QString NoBrowserText(const QString &url, bool isWebAddress)
{
    // isWebAddress chooses which reason is shown; the address follows it either way.
    return (isWebAddress ? QStringLiteral("找不到可以打开网页的浏览器：") : QStringLiteral("不是网页地址，无法打开："))
        + url;
}

QString NoFolderWindowText(const QString &folder)
{
    return QStringLiteral("无法打开文件夹：") + folder;
}

QString NoFileOpenerText(const QString &path)
{
    return QStringLiteral("找不到可以打开此文件的程序：") + path;
}

QString ListingStoppedText()
{
    return QStringLiteral("搜索已停止");
}

QString HistoryFailedText(const QString &path)
{
    return QStringLiteral("下载记录无法使用，下载照常进行：") + path;
}

QString IndexSearchCaption()
{
    return QStringLiteral("资源库搜索");
}

QString IndexSearchHint()
{
    return QStringLiteral("请在查找框输入关键字，再搜索资源库（\"词 词\"为整句，-词为排除）");
}

QString IndexSearchDone()
{
    return QStringLiteral("资源库搜索结束");
}

QString IndexFoundText(int total, int shown, bool pastCap)
{
    // With pastCap the total is only a lower bound, so the wording says more than that many were
    // found.
    const QString found = pastCap ? QStringLiteral("资源库中找到：超过%1条资源").arg(total)
                                  : QStringLiteral("资源库中找到：%1条资源").arg(total);
    // The shown count is added when not all results are listed or when the count was capped. For
    // example, total 500 with 200 shown adds it, while total 40 with 40 shown and no cap leaves it
    // out.
    return shown < total || pastCap ? found + QStringLiteral("，显示前%1条").arg(shown) : found;
}

QString IndexEmptyText()
{
    return QStringLiteral("资源库为空：请先浏览分类，或运行 tarnwick-cli crawl");
}

QString IndexBusyText()
{
    return QStringLiteral("资源库正忙，请稍候");
}

QString IndexUnreadableText(const QString &path)
{
    return QStringLiteral("资源库无法读取：") + path;
}

QString IndexFailedText(const QString &path)
{
    return QStringLiteral("资源库无法写入，浏览照常进行：") + path;
}

QString IndexSetAsideText(const QString &aside)
{
    return QStringLiteral("资源库已损坏，已移到 %1 并新建：请重新浏览分类，或运行 tarnwick-cli crawl").arg(aside);
}

QString WithIndexNote(const QString &panelText, const QString &note)
{
    // A full-width space separates the two parts. An empty panel text gives the note alone, so no
    // leading space appears.
    return panelText.isEmpty() ? note : panelText + QStringLiteral("　") + note;
}

QString NoticeTitle()
{
    return QStringLiteral("提示");
}

QString AboutTitle()
{
    return QStringLiteral("关于");
}

QString YesCaption()
{
    return QStringLiteral("是");
}

QString NoCaption()
{
    return QStringLiteral("否");
}

QString DownloadButtonCaption(bool batchRunning)
{
    return batchRunning ? QStringLiteral("停止下载") : QStringLiteral("一键下载");
}

QString TimeLeftText(qint64 seconds)
{
    // The seconds are split into hours, minutes within the hour and seconds within the minute:
    // 3723 gives h 1, m 2, s 3.
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 % 60;
    const qint64 s = seconds % 60;
    // Pads to two digits with zeros, so 5 becomes "05".
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // Hours show only when there is at least one. 3723 gives "1:02:03"; 42 gives "0:42", with the
    // leading minutes unpadded.
    if (h > 0)
        return QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return QString::number(m) + QLatin1Char(':') + two(s);
}

QString TimeLeftNote(qint64 seconds)
{
    return QStringLiteral("  剩余 ") + TimeLeftText(seconds);
}

QString ReceivedBytesText(qint64 received, qint64 length)
{
    // Digit grouping follows the system locale.
    const QLocale locale = QLocale::system();
    QString text = QStringLiteral("已接收 ") + locale.toString(received) + QStringLiteral(" 字节");
    // A length of 0 or less counts as unknown and leaves out the total.
    if (length > 0)
        text += QStringLiteral("，共 ") + locale.toString(length) + QStringLiteral(" 字节");
    return text;
}

QStringList ResultColumnCaptions()
{
    // Eight captions, one for each column, in the columns' order.
    return {QStringLiteral("软件名称："), QStringLiteral("所属分类："), QStringLiteral("大小："),
            QStringLiteral("运行环境："), QStringLiteral("最后更新："), QStringLiteral("简介："),
            QStringLiteral("站点连接地址："), QStringLiteral("ID：")};
}

QString DownloadedNote(const QString &path)
{
    return QStringLiteral("已下载：") + path;
}
