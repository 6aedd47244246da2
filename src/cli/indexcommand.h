#pragma once

#include "cli/commands.h"

// `index`: what the index holds, as JSON lines: one a category of the
// catalog, in tree order ("key", "site", "caption", "entries" and
// "lastListed", UTC, ISO 8601, empty when never listed), then any other
// category the index knows, then one line with the "entries" of all and
// the end of the "lastCrawl" (empty when none ended). Exit 0, 1 when the
// index cannot be read.
int runIndexCommand(const CommandArgs &args, Session &session);
