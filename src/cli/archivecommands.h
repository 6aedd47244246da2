#pragma once

#include "cli/commands.h"

// `contents FILE`: the archive's entries as JSON lines (path, size, date,
// type), read by the archive tool.
int runContentsCommand(const CommandArgs &args, Session &session);

// `extract FILE [DIR]`: the archive into a new folder named after it, in DIR
// or beside the archive, by the archive tool under its limits; one JSON
// line with the folder, or the reason nothing was extracted.
int runExtractCommand(const CommandArgs &args, Session &session);
