#pragma once

#include "sites/parsedpage.h"

// Cuts one Codefans category list page: the page count (the number in the
// last-page link, as text) and the total first, then one row per entry.
ParsedPage ParseCodefansPage(const QString &page, const QString &codefansBase);
