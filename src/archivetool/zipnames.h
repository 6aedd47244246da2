#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

// Whether a ZIP archive marks each name UTF-8 (general-purpose bit 11), read
// from its central directory, which libarchive does not tell: the stored
// name bytes to the mark. Empty when the directory cannot be found (a
// truncated archive); an archive of more than a million entries, or a
// directory beyond 64 MiB, is read no further than that.
using ZipNameMarks = std::unordered_map<std::string, bool>;
ZipNameMarks ReadZipNameMarks(int fd, uint64_t size);
