#pragma once

#include <QString>

// What the tree commands leave for the listing, and where a running listing
// stands.
struct BrowsingState
{
    // The site of the node clicked last, "父节点" for a site node, empty at first.
    QString site;
    // The list prefix of the category double-clicked last.
    QString listUrl;
    // The list page being fetched.
    qint16 page = 0;
};
