#pragma once

#include "cli/commands.h"

// `crawl [KEY...]`: lists every category of both sites, in catalog order (or
// the KEYs, in the order given), one after another, with --jobs list pages
// in flight, and stores every page in the index. On a terminal, standard
// error shows one progress line, redrawn in place; standard output gets one
// JSON object a category once its pages are stored: "key", "pages",
// "rows", "newRows" (entries the index did not know) and "error" (empty
// when none; a list page that could not be read after the first makes the
// category incomplete, which counts as failed). A category that fails does
// not stop the others. An index that cannot be used ends the crawl at once,
// said on standard error; pages that another program's lock kept out of
// the index past the wait fail their category, and the crawl goes on. The
// listing waits while more than a few dozen pages wait to be stored.
// Ctrl-C (and SIGTERM, SIGHUP, SIGPIPE) ends the crawl at once, keeping
// every page stored so far. Exit 0;
// 1 when a category failed, the index could not be used, or the crawl was
// stopped; 2 for a key that names no category.
int runCrawlCommand(const CommandArgs &args, Session &session);
