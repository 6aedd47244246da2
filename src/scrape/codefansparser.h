#pragma once

#include <QString>

class ResultList;

// Cuts one Codefans category list page into rows. Sets `pageCount` (the
// number in the last-page link, as text) and `totalText` first, then appends
// and marks one row per entry. Throws CutError at the first cut that fails
// (ListError from the list); rows appended before it stay.
void ParseCodefansPage(const QString &page, const QString &codefansBase, ResultList &list, QString &pageCount,
                       QString &totalText);
