#pragma once

#include "web/filetransfer.h"

#include <QLocale>
#include <QString>

// What the status bar shows of a transfer: panel 3 the engine's state,
// panel 1 and the progress bar the share received.

// "连接状态： " and the text of a transfer state; "下载被中止" for a value
// that is none of the states.
QString DownloadStateText(FileTransfer::State state);

// The share received in whole percent, halves to even; 0 while the size is
// unknown (0). Above 100 when the body outruns its announced length.
qint32 DownloadPercent(qint64 downloaded, qint64 size);

// The percentage with one decimal + " %", with the locale's decimal
// separator and no group separator: "37.0 %".
QString PercentFigure(qint32 percent, const QLocale &locale = QLocale::system());
// "下载进度： " + PercentFigure(percent).
QString DownloadProgressText(qint32 percent, const QLocale &locale = QLocale::system());

// The progress bar's value: the percentage held within the bar's 0 to 100,
// so a body longer than announced shows a full bar.
int ProgressBarValue(qint32 percent);

// "900 B", "12.3 KB", "1.2 MB" (1024 bytes to the kilobyte), with the
// system locale's decimal separator.
QString ByteSizeText(double bytes);
// The same a second: "900 B/s", "12.3 KB/s", "1.2 MB/s".
QString SpeedText(double bytesPerSecond);

// Panel 2 while a broken transfer waits to make try number `attempt`.
QString RetryText(int attempt);

// The listing's texts.
// Panel 1 while a listing runs: the page count and the page being read.
QString ListingPageText(const QString &pageCount, int page);
// Panel 2 while a listing runs: the rows found so far.
QString ListingProgressText(int rows);
// Panels 1 and 2 at a listing's end: "搜索结束" and the rows found.
QString ListingEndText();
QString ListingFoundText(int rows);
// Panel 1 in place of "搜索结束" when list page `page` could not be read
// and the listing is incomplete.
QString ListingIncompleteText(int page);
// Panel 2 when a listing stopped at its row limit.
QString ListingLimitText(int rows);

// The batch's texts.
// What a checked row's category column says while it is worked on and
// after.
enum class RowMark { Running, Done, Failed, Stopped };
QString RowMarkText(RowMark mark);
// Panel 2 as a row starts, comes through or fails.
QString BatchRowRunningText(const QString &name);
QString BatchRowDoneText(const QString &name);
QString BatchRowFailedText(const QString &name);
// Panel 2 at a batch's end: stopped, with `failed` rows beside `through`
// that came through, or with every row through.
QString BatchStoppedText();
QString BatchFailuresText(int through, int failed);
QString BatchAllDoneText();
