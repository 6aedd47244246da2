#pragma once

#include <QString>

#include <utility>

// Puts the file at `fresh` in the place of the file at `stale`, and only
// while `stale` is still the file of `identity` (device, inode) and an
// ordinary one: a file someone put there since is never touched. The old
// file goes. Exchanged atomically where the file system can (then checked,
// and exchanged back when it is not that file), else renamed over after a
// check. False, with nothing changed, when it does not take place.
bool ReplaceFile(const QString &fresh, const QString &stale, const std::pair<qint64, qint64> &identity);
