#pragma once

#include "archivetool/protocol.h"
#include "archivetool/request.h"

#include <cstdint>
#include <functional>

// One run of the tool, up to where the archive's bytes are first read:
// descriptors inherited past the archive's are closed, the command line
// read (a bad one: a line on standard error, exit 2), names are taken as
// UTF-8, the archive's descriptor checked to be a file, an extraction moves
// into its folder, the sandbox goes up and its first line is written. Then
// `work` runs; should it run out of memory, or the sandbox fail to go up,
// the result line says so. Returns the exit status.
using ToolWork = std::function<void(const Request &request, uint64_t archiveBytes, ProtocolWriter &out)>;
int RunTool(int argc, char **argv, const ToolWork &work);
