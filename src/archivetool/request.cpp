/*
 * Parses the command line into a Request and derives the extraction byte cap from its limits. The
 * mode comes first, then for extract the folder, then name and value pairs; every option the mode
 * takes must be given, and options meant only for extract are rejected in the other modes.
 */
#include "archivetool/request.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool parseNumber(const char *text, uint64_t &value)
{
    // strtoull would accept leading spaces, a sign or an empty string; requiring a digit first
    // rules them out, and ERANGE rejects values past 64 bits.
    if (*text < '0' || *text > '9')
        return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

} // namespace

uint64_t Request::writeCap(uint64_t packedBytes) const
{
    uint64_t byRatio = std::numeric_limits<uint64_t>::max();
    // The ratio cap is ratio times the archive's size, left at the maximum when the product would
    // overflow; it is raised to graceBytes, then bounded by totalBytes. Example: ratio 100, 1000
    // bytes packed, grace 1 000 000, total 500 000 gives 100 000, raised to 1 000 000, bounded to
    // 500 000.
    if (ratio == 0 || packedBytes <= byRatio / ratio)
        byRatio = ratio * packedBytes;
    const uint64_t allowed = byRatio > graceBytes ? byRatio : graceBytes;
    return allowed < totalBytes ? allowed : totalBytes;
}

bool ParseRequest(int argc, char **argv, Request &request, std::string &error)
{
    const char *usage = "usage: tarnwick-archive check|list|extract FOLDER LIMITS, the archive on descriptor 3";
    if (argc < 2) {
        error = usage;
        return false;
    }
    int next = 2;
    const std::string mode = argv[1];
    if (mode == "check") {
        request.mode = Request::Mode::Check;
    } else if (mode == "list") {
        request.mode = Request::Mode::List;
    } else if (mode == "extract" && argc > 2) {
        request.mode = Request::Mode::Extract;
        request.folder = argv[2];
        next = 3;
    } else {
        error = usage;
        return false;
    }

    struct Option
    {
        const char *name;
        uint64_t *value;
        bool extractOnly;
        bool seen;
    } options[] = {
        {"--memory", &request.memoryBytes, false, false}, {"--cpu", &request.cpuSeconds, false, false},
        {"--total", &request.totalBytes, true, false},    {"--ratio", &request.ratio, true, false},
        {"--grace", &request.graceBytes, true, false},    {"--entries", &request.entries, true, false},
    };
    const bool extracting = request.mode == Request::Mode::Extract;
    for (int i = next; i < argc; i += 2) {
        Option *option = nullptr;
        for (Option &o : options) {
            if (std::strcmp(argv[i], o.name) == 0 && (extracting || !o.extractOnly))
                option = &o;
        }
        // An unknown name, an extract-only option outside extract, a missing value or a malformed
        // number all end parsing.
        if (!option || i + 1 >= argc || !parseNumber(argv[i + 1], *option->value)) {
            error = std::string("bad argument: ") + argv[i];
            return false;
        }
        // Given twice, an option keeps its later value.
        option->seen = true;
    }
    for (const Option &o : options) {
        if (!o.seen && (extracting || !o.extractOnly)) {
            error = std::string("missing ") + o.name;
            return false;
        }
    }
    return true;
}
