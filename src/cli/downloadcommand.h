#pragma once

#include "cli/commands.h"

// `download KEY DIR [--match WORD]`: lists the category KEY, keeps the rows
// whose name contains WORD (ignoring case; all rows without --match) and
// downloads them by the batch rules into DIR. One JSON object a row on
// standard output: "name", "file" (the path written or found, empty when
// none) and "status" ("downloaded", "skipped", "failed" or "stopped").
// Ctrl-C stops like the stop button. Exit 0 when every row was downloaded
// or skipped, 1 when one failed or the batch was stopped, 2 for bad
// arguments or an unknown key.
int runDownloadCommand(const CommandArgs &args, const Config &config);
