#pragma once

#include <QString>

// What the tree commands leave for the listing, the downloads and the
// preview. Read at the moment of use, so a handler that runs during a wait
// sees (and may change) the same values.
struct BrowsingState
{
    // The site of the node clicked last, "父节点" for a site node, empty at first.
    QString CurrentSite;
    // The list prefix of the category double-clicked last.
    QString CurrentListUrl;
    // The list page being fetched.
    qint16 CurrentPage = 0;
};
