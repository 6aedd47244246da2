#pragma once

#include "cli/commands.h"

// `categories`: every category of the catalog as one JSON object a line, in
// tree order: "key" (what list and download take), "site", "caption" and
// "site_caption". Exit 0.
int runCategoriesCommand(const CommandArgs &args, Session &session);
