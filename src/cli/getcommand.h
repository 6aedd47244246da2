#pragma once

#include "cli/commands.h"

// `get URL FILE`: one transfer with the download engine. State texts go to
// standard error a line each; on a terminal one progress line is redrawn in
// place. Exit 0 when the file is complete, 1 otherwise, 2 for bad arguments.
int runGetCommand(const CommandArgs &args, Session &session);
