#pragma once

#include "cli/commands.h"

// `download KEY DIR [--match WORD]`: lists the category KEY, keeps the rows
// whose name contains WORD (ignoring case; all rows without --match) and
// downloads them by the batch rules into DIR, consulting and adding to the
// download history the window keeps too. One JSON object a row on
// standard output: "name", "file" (the path written or found, empty when
// none), "status" ("downloaded", "skipped", "failed" or "stopped") and,
// for a failed row, "error" (why, as the web layer tells it); at
// the end one line "downloaded X, skipped Z, failed Y" on standard error.
// Ctrl-C (and SIGTERM, SIGHUP, SIGPIPE) stops like the stop button. Exit 0
// when every row was downloaded or skipped, 1 when one failed, the batch
// was stopped, DIR cannot be written or the listing stopped at its row
// limit, 3 when a list page could not be read, 2 for bad arguments or an
// unknown key.
int runDownloadCommand(const CommandArgs &args, Session &session);
