#pragma once

#include "cli/commands.h"

// `search WORDS...`: the indexed entries that hold every word, in the name
// or the introduction, as JSON lines with the keys of `list` ("checked" is
// false) and "site": entries whose name holds every word first, then the
// others, each part newest first. --site and --category narrow the search,
// --limit caps the lines (default 2000; standard error tells when more
// matched). Exit 0, also for no match; 1 when the index cannot be read; 2
// for a site or key that names none.
int runSearchCommand(const CommandArgs &args, Session &session);
