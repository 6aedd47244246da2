#pragma once

#include "download/resolver.h"

#include <QString>

struct Config;

// Where a detail page names the entry's screenshot. The page is first
// stripped of every space, CR LF pair and tab (and, for Newxing, of every
// double quote); then
// - Codefans: from the first character after the first "软件截图" on, less
//   every image-block opening, up to the first "\"alt=\"";
// - Newxing: the first element of the first "Array(...)".
// The empty text when the page has no picture or lacks the marker the cut
// ends at.
QString CutPicturePath(ArchiveSite site, const QString &page);

// The picture's absolute address for a non-empty cut path; empty when the
// path would lead off the site.
QString PictureAddress(ArchiveSite site, const Config &config, const QString &cutPath);
