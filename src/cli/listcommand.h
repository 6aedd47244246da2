#pragma once

#include "cli/commands.h"

// `list KEY`: lists a category into standard output, one JSON object a row.
int runListCommand(const CommandArgs &args, Session &session);
