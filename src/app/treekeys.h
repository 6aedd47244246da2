#pragma once

#include <QString>

// The keys of the category tree: a site node's key is the site's
// identifier ("Codefans"), a category's the site, "%" and the category's
// name ("Codefans%vbCode").

// What the browsing state records after a click on a site node.
QString SiteNodeMark();

// The site a click on the node of `key` records (surrounding spaces
// ignored): the text before the first "%" of a category key, SiteNodeMark()
// for a key without one.
QString SiteOfNodeKey(const QString &key);

// True for a category key, false for a site's key or any other text.
bool IsCategoryKey(const QString &key);
