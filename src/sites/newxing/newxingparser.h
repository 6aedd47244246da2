#pragma once

#include "sites/parsedpage.h"

// Entries on one Newxing list page, which sets the page count.
constexpr int NewxingEntriesPerPage = 20;

// Cuts one Newxing category list page. Page 1 (`n` = 1) also gives the total
// and the page count, first; a total beyond 32 bits fails the page. A blank
// piece of the entry list before any row, of this page or an earlier one
// (`haveEarlierRows`), fails the page there.
ParsedPage ParseNewxingPage(const QString &page, int n, const QString &newxingBase, bool haveEarlierRows);
