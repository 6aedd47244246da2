#pragma once

#include <QString>

class ResultList;

// Entries on one Newxing list page, which sets the page count.
constexpr int NewxingEntriesPerPage = 20;

// Cuts one Newxing category list page into rows. On page 1 (`n` = 1) it sets
// `totalText` and `pageCount` first. Every piece of the entry list, blank or
// not, ends with MarkLastRow. Throws CutError at the first cut that fails,
// ListError from the list, ScrapeError for a total beyond 32 bits.
void ParseNewxingPage(const QString &page, int n, const QString &newxingBase, ResultList &list, qint32 &pageCount,
                      QString &totalText);
