#pragma once

#include <QString>

// Removes the folder `path` and everything beneath it, as the archive tool
// left it: no link is followed, no other file system entered, and a folder
// that its owner may not read or write is made so first. Blocks: for a
// worker thread. False when something could not be removed.
bool RemoveTree(const QString &path);
