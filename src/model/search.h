#pragma once

#include <QString>

class ResultModel;

// Unchecks every row, then checks, selects and scrolls to each row whose
// name holds the keyword as typed (spaces kept), both lower-cased, first to
// last. Returns the number of matches.
int MarkMatches(ResultModel &list, const QString &keyword);
