#pragma once

#include "cli/commands.h"

// `download KEY DIR [--match WORD] [--jobs N] [--from FILE]`: lists the
// category KEY, or reads the rows from FILE ("-": standard input; JSON lines
// as `list` and `search` write them, each row with its own site) in place of
// KEY, keeps the rows whose name contains WORD (ignoring case; all rows
// without --match) and downloads them by the batch rules into DIR, up to N
// rows at once (default 4) with at most N connections to one host,
// consulting and adding to the download history the window keeps too.
//
// One JSON object a row on standard output, in row order whatever order the
// rows end in: "name", "file" (the path written or found, empty when none),
// "status" ("downloaded", "skipped", "failed" or "stopped") and, for a failed
// row, "error" (why, as the web layer tells it); at the end one line
// "downloaded X, skipped Z, failed Y" on standard error. The files, their
// names and the output are those of one row at a time. On a terminal,
// standard error shows the transfers in flight meanwhile.
//
// Ctrl-C (and SIGTERM, SIGHUP, SIGPIPE) stops every transfer, leaving no
// partial file; rows not done are "stopped". Exit 0 when every row was
// downloaded or skipped, 1 when one failed, the batch was stopped, DIR cannot
// be written or the listing stopped at its row limit, 3 when a list page
// could not be read, 2 for bad arguments, an unknown key or rows that
// cannot be read.
int runDownloadCommand(const CommandArgs &args, Session &session);
