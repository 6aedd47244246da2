#pragma once

#include <QString>

struct BatchResult;
struct Config;

// The window's own texts: what the user reads in its title, boxes, captions
// and status panels beyond the status texts of the listing and the batch.

// "Tarnwick 版本:V2.1.2 By Brindlet （永久免费） 最终版", with the project's version.
QString WindowTitle();

// The About box: five lines, an empty line between each pair.
QString AboutText(const Config &config);

// The marquee's hint, before its full-width form.
QString SkinHint();

// The preview frame's caption while a preview is on its way, and after it.
QString PreviewWaitingCaption();
QString PreviewDoneCaption();

// The box of a listing whose first page could not be read.
QString ListingFailedTitle();
QString ListingFailedText(const QString &why);

// The search's boxes.
QString SearchTitle();
QString BlankKeywordText();
QString FoundText(int count);

// The folder picker's title before a batch.
QString SaveFolderTitle();
// The warning for a picked folder that takes no file.
QString UnwritableFolderText(const QString &folder);

// The box at a batch's end: its title and its text, naming the folder.
QString BatchEndTitle();
QString BatchEndText(const BatchResult &result);

// Status panel 2 when the download history cannot be used.
QString HistoryFailedText(const QString &path);

// The index: the menu item that searches it, panel 2's hint when the search
// box is empty, panels 1 and 2 after a search, and panel 2 when the index
// cannot be read or written.
QString IndexSearchCaption();
QString IndexSearchHint();
QString IndexSearchDone();
// "资源库中找到：N条资源", and how many are shown when not all are.
QString IndexFoundText(int total, int shown);
QString IndexEmptyText();
QString IndexUnreadableText(const QString &path);
QString IndexFailedText(const QString &path);
