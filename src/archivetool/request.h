#pragma once

#include <cstdint>
#include <string>

// What the parent asks of one run of the tool, read from its command line:
//
//   tarnwick-archive check|list --memory BYTES --cpu SECONDS
//   tarnwick-archive extract FOLDER --memory BYTES --cpu SECONDS
//                    --total BYTES --ratio N --grace BYTES --entries N
//
// with the archive open for reading on descriptor 3. Every limit is given:
// their defaults belong to the parent, which always passes them.
struct Request
{
    enum class Mode { Check, List, Extract };

    Mode mode = Mode::Check;
    // Extract: the empty folder to fill, and the only one written to.
    std::string folder;
    uint64_t memoryBytes = 0;
    uint64_t cpuSeconds = 0;
    // Extract: the most bytes written in all; no more than `ratio` times
    // the archive's size beyond the first `graceBytes`; at most `entries`
    // entries.
    uint64_t totalBytes = 0;
    uint64_t ratio = 0;
    uint64_t graceBytes = 0;
    uint64_t entries = 0;

    // The most bytes extraction may write, for an archive of `packedBytes`.
    uint64_t writeCap(uint64_t packedBytes) const;
};

// Fills `request` from the arguments; false with a line for standard error
// when they are not one of the forms above.
bool ParseRequest(int argc, char **argv, Request &request, std::string &error);

// The archive's descriptor, opened by the parent.
constexpr int ArchiveFd = 3;
