#pragma once

#include "jobs/archiveresult.h"
#include "web/webfailure.h"

#include <QString>
#include <QStringList>

struct BatchResult;
struct ListingResult;
struct Config;

// The window's own texts: what the user reads in its title, boxes, captions
// and status panels beyond the status texts of the listing and the batch.

// "Tarnwick 版本:V2.1.2 By Brindlet （永久免费） 最终版", with the project's version.
QString WindowTitle();

// The About box: five lines, an empty line between each pair.
QString AboutText(const Config &config);

// The marquee's hint, before its full-width form.
QString SkinHint();

// The preview frame's caption as designed, while a preview is on its way,
// and after it.
QString PreviewDesignCaption();
QString PreviewWaitingCaption();
QString PreviewDoneCaption();

// What kind of failure ended a page or a transfer, in the user's words:
// "无法连接服务器", "连接超时", "服务器返回错误：404", "页面过大"...
QString FailureText(WebFailure failure, int status);

// The box of a listing whose first page could not be read: the kind of
// failure and the page's address.
QString ListingFailedTitle();
QString ListingFailedText(const ListingResult &result);

// Panel 1's tool tip after a listing that could not read one of its later
// pages: the page, the kind of failure (or a page that cannot be cut), then
// the detail.
QString IncompleteListingNote(const ListingResult &result);

// A failed row's tool tip: why, in the user's words (a row whose site names
// no archive for it has no web failure), then the detail.
QString RowFailedText(WebFailure failure, int status, const QString &detail);

// A row's tool tip after its archive's check: "压缩包已损坏", "不是压缩包"
// or "未校验", then the detail; empty for None and Checked.
QString CheckNoteText(ArchiveCheckOutcome outcome, const QString &detail);

// The tool tip of a row the index search found by a file inside its
// archive: "包含文件：" and the file's path in the archive.
QString InsideFileNote(const QString &path);

// The pop-up menu's extraction into a new folder beside the archive: panel
// 2 while it runs, at its end, and when it fails (with the reason).
QString ExtractRunningText(const QString &archiveName);
QString ExtractDoneText(const QString &folder);
QString ExtractFailedText(const QString &reason);

// The search's boxes.
QString SearchTitle();
QString BlankKeywordText();
QString FoundText(int count);

// Panel 2 when "一键下载" finds no checked row.
QString NothingCheckedText();

// The folder picker's title before a batch.
QString SaveFolderTitle();
// The warning for a picked folder that takes no file.
QString UnwritableFolderText(const QString &folder);

// The box at a batch's end: its title and its text, naming the folder.
QString BatchEndTitle();
QString BatchEndText(const BatchResult &result);

// The question when the window closes during a batch.
QString CloseDuringBatchText();

// Panel 2 when a detail page cannot be opened: no browser took it, or it is
// no web address.
QString NoBrowserText(const QString &url, bool isWebAddress);

// Panel 2 when a folder or a file cannot be opened: nothing on the desktop
// took it.
QString NoFolderWindowText(const QString &folder);
QString NoFileOpenerText(const QString &path);

// Panel 1 when the user stops a listing (Esc).
QString ListingStoppedText();

// Status panel 2 when the download history cannot be used.
QString HistoryFailedText(const QString &path);

// The index: the menu item that searches it, panel 2's hint when the search
// box is empty, panels 1 and 2 after a search, panel 2 while another
// program holds the index, and when it cannot be read or written.
QString IndexSearchCaption();
QString IndexSearchHint();
QString IndexSearchDone();
// "资源库中找到：N条资源", "超过N条" past the count's cap, and how many are
// shown when not all are.
QString IndexFoundText(int total, int shown, bool pastCap = false);
QString IndexEmptyText();
QString IndexBusyText();
QString IndexUnreadableText(const QString &path);
QString IndexFailedText(const QString &path);
// A damaged index was moved to `aside` and a new one made.
QString IndexSetAsideText(const QString &aside);
// Panel 2's text with an index message after it, so that a row count stays.
QString WithIndexNote(const QString &panelText, const QString &note);

// The titles of the window's small boxes: a notice or a question, and the
// About box.
QString NoticeTitle();
QString AboutTitle();
// The answers of a question box.
QString YesCaption();
QString NoCaption();

// "一键下载" while no batch runs, "停止下载" while one does.
QString DownloadButtonCaption(bool batchRunning);

// "0:42", "12:05", "1:02:03".
QString TimeLeftText(qint64 seconds);
// What the progress bar adds after the speed: "  剩余 " and the time left.
QString TimeLeftNote(qint64 seconds);
// Panel 3's tool tip during a transfer: the bytes received, and of how many
// when the size is known, with the locale's group separators.
QString ReceivedBytesText(qint64 received, qint64 length);

// The result list's column captions, in column order, and the tool tip of a
// row whose file the history knows.
QStringList ResultColumnCaptions();
QString DownloadedNote(const QString &path);
