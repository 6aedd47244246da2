#pragma once

#include <archive_entry.h>

// Why an entry may not be extracted into a folder, or null when it may. An
// entry may not: have no name, an absolute name or a ".." in its name; be
// a device, a named pipe, a socket or of no known type; be a symbolic link
// that is absolute, empty, or climbs (by its leading ".." parts) above the
// folder or has ".." after its first other part (which could climb from
// wherever a link before it leads); be a hard link whose target is absolute
// or has a "..".
//
// A link judged so stays inside the folder however others point: it starts
// from a real folder inside (libarchive extracts nothing through a link),
// climbs no higher than the top, and its other parts only descend, through
// links that stay inside too.
const char *ExtractRefusal(archive_entry *entry);

// The entry's mode made harmless: no set-uid, set-gid or sticky bit, and
// readable and writable (a folder also searchable) by its owner, so that
// the user can always remove what was extracted.
void MakeModeSafe(archive_entry *entry);
