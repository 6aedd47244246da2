#pragma once

#include <QStringList>

struct Config;

// `history`: the download history that the window and `download` keep, as
// one JSON object a download on standard output, newest first: "site",
// "fileId", "pageUrl", "file", "size", "sha256" and "time" (UTC, ISO 8601).
// Exit 0, 1 when the history cannot be read, 2 for bad arguments.
int runHistoryCommand(const QStringList &args, const Config &config);
