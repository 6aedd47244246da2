#pragma once

#include "cli/commands.h"
#include "cli/terminaltext.h"

#include <functional>

class IndexWriter;
struct ListingResult;

// What the commands that list a category share: the listing itself, told
// on standard error, and the index it goes into.

// The session's index writer, whose failure is told through `tell` (a line
// of standard error); null when no index is kept. A command opens it once.
IndexWriter *openIndexWriter(Session &session, std::function<void(const QString &line)> tell = PrintError);

// Lists the category KEY into the session's rows, writing status texts to
// standard error, and hands its pages to `writer` (none when null); --jobs
// sets how many list pages are requested at once. Returns 0 when the run
// ended, 1 when its first fetch failed or memory ran out, 2 for an unknown
// key (each with a message on standard error). When it ended, `endCode` is
// 0, or the exit code its rows come with: 3 when a list page could not be
// read, 1 when the listing stopped at its row limit (also told on standard
// error). The pages go on into the index after it returns; main() waits for
// them before the program ends.
int listCategory(const QString &key, const CommandArgs &args, Session &session, IndexWriter *writer, int &endCode);

// What stopped a listing, for standard error and the crawl's lines: a first
// page that could not be read ("list page 1: HTTP status 503", "list page 1
// holds no list"), and a page count beyond reason.
QString FirstPageFailureText(const ListingResult &result);
QString BeyondReasonText(const ListingResult &result, int rows);
