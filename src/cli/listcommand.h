#pragma once

#include "cli/commands.h"
#include "cli/jsonline.h"
#include "model/resultmodel.h"

class IndexWriter;
class WebSession;

// `list KEY`: lists a category into standard output, one JSON object a row.
int runListCommand(const CommandArgs &args, Session &session);

// Lists the category KEY into the session's rows, writing status texts to
// standard error, and hands its pages to the index; --jobs sets how many
// list pages are requested at once. Returns 0 when the run ended, 1 when its
// first fetch failed or memory ran out, 2 for an unknown key (each with a
// message on standard error). When it ended, `endCode` is 0, or the exit
// code its rows come with: 3 when a list page could not be read, 1 when the
// listing stopped at its row limit (also told on standard error).
int listCategory(const QString &key, const CommandArgs &args, Session &session, int &endCode);

// The session's index writer; its failure is told on standard error, once.
IndexWriter *indexWriterOf(Session &session);

// The JSON key of each field of a row, in column order: rowJson() writes
// them, and download --from reads rows by them.
extern const char *const RowJsonKeys[FieldCount];

// One row as a JSON object with the keys in column order, then "checked".
JsonLine rowJson(const ResultItem &row);
