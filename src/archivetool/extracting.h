#pragma once

#include "archivetool/filenames.h"
#include "archivetool/protocol.h"
#include "archivetool/request.h"

#include <cstdint>

// Extracts the archive into the working folder (the request's, entered
// before the sandbox went up), every entry under the rules of
// ExtractRefusal and libarchive's own secure-extract rules, no mode above
// MakeModeSafe's, no owner restored, and no more bytes or entries than the
// request allows; names (and link targets) are written as `names` converts
// them. The result: extracted, refused (the rule broken and the
// entry), damaged, notarchive, unchecked (encrypted, or a method that
// cannot be read), nomemory, failed (the disk refused). What it wrote is
// left for the parent, which removes the folder on anything but extracted.
void RunExtract(const Request &request, uint64_t archiveBytes, const FileNames &names, ProtocolWriter &out);
