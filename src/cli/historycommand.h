#pragma once

#include "cli/commands.h"


// `history`: the download history that the window and `download` keep, as
// one JSON object a download on standard output, newest first: "site",
// "fileId", "pageUrl", "file", "size", "sha256" and "time" (UTC, ISO 8601).
// Exit 0, 1 when the history cannot be read.
int runHistoryCommand(const CommandArgs &args, Session &session);
