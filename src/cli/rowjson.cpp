/*
 * Writes a result row as one JSON line, keyed by RowJsonKeys in column order, so that download
 * --from reads it back.
 */
#include "cli/rowjson.h"

const char *const RowJsonKeys[FieldCount] = {"name",    "category", "size",    "runEnv",
                                              "updated", "intro",    "pageUrl", "fileId"};

JsonLine rowJson(const ResultItem &row)
{
    JsonLine line;
    for (int f = 0; f < FieldCount; ++f)
        line.add(RowJsonKeys[f], row.field(Field(f)));
    // "checked" and "site" come after every field key.
    return line.add("checked", row.checked).add("site", row.site);
}
