#pragma once

#include <QString>

// Where a detail page names the entry's screenshot. The page is first
// stripped of every space, CR LF pair and tab (and, for Newxing, of every
// double quote); then
// - Codefans: from the first character after the first "软件截图" on, less
//   every image-block opening, up to the first "\"alt=\"";
// - Newxing: the first element of the first "Array(...)".
// The empty text when the page has no picture or lacks the marker the cut
// ends at.
QString CutCodefansPicturePath(const QString &page);
QString CutNewxingPicturePath(const QString &page);
