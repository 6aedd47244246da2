#pragma once

#include "cli/commands.h"
#include "jobs/archiveresult.h"

#include <QString>

// `contents FILE`: the archive's entries as JSON lines (path, size, date,
// type): from the index when it knows the file as it is (its files only,
// without dates), else read by the archive tool.
int runContentsCommand(const CommandArgs &args, Session &session);

// `extract FILE [DIR]`: the archive into a new folder named after it, in DIR
// or beside the archive, by the archive tool under its limits; one JSON
// line with the folder, or the reason nothing was extracted.
int runExtractCommand(const CommandArgs &args, Session &session);

// Why an archive could not be read through (`kind` not Checked or Listed),
// for standard error and the JSON.
QString ArchiveFailureText(ArchiveCheckResult::Kind kind, const QString &reason);
// Why an extraction left nothing, for standard error and the JSON.
QString ExtractFailureText(const ArchiveExtractResult &result);
