#pragma once

#include "sites/parsedpage.h"

// The list-page parsers as they were first written, one whole-text pass for
// each replacing step: what the parsers must give, for the comparison test
// and the benchmark.
ParsedPage StepwiseCodefansPage(const QString &page, const QString &codefansBase);
ParsedPage StepwiseNewxingPage(const QString &page, int n, const QString &newxingBase, bool haveEarlierRows);
