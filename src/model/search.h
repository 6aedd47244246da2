#pragma once

#include <QString>

class ResultModel;

// Unchecks every row, then checks each row whose name holds the keyword as
// typed (spaces kept), both lower-cased, and selects the last of them (where
// selecting each in turn ends). Returns the number of matches.
int MarkMatches(ResultModel &list, const QString &keyword);
