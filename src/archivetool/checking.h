#pragma once

#include "archivetool/protocol.h"
#include "archivetool/request.h"

#include <cstdint>

// Check: reads every header and every byte of every entry's data through,
// so that libarchive verifies what the format lets it (checksums, sizes,
// structure). List: the headers only. An entry line each, then the result:
// checked or listed, damaged, notarchive, unchecked (encrypted entries, or
// a method this libarchive cannot read), nomemory.
void RunCheck(const Request &request, uint64_t archiveBytes, ProtocolWriter &out);
