#pragma once

#include "cli/jsonline.h"
#include "model/resultmodel.h"

// The JSON key of each field of a row, in column order: rowJson() writes
// them, and download --from reads rows by them.
extern const char *const RowJsonKeys[FieldCount];

// One row as a JSON object with the keys in column order, then "checked"
// and "site", so that download --from takes it as it stands.
JsonLine rowJson(const ResultItem &row);
