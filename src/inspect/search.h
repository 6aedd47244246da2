#pragma once

#include <QString>

class ResultList;

// Unchecks every row, then checks, selects and scrolls to each row whose
// Name holds the keyword as typed (spaces kept), both lower-cased, first to
// last. Returns the number of matches.
int MarkMatches(ResultList &list, const QString &keyword);
