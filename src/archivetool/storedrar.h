#pragma once

#include <archive.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// libarchive 3.6 checks the CRC of a compressed RAR (1.5 to 4) entry but
// not of a stored one. This reads, once, the file headers of such an archive
// for the CRCs of its stored entries, and checks each entry's data as it
// passes through. Nothing is checked for other formats, archives that do not
// start with the RAR mark (self-extracting ones), parts of a volume set, or
// encrypted entries.
class StoredRarCheck
{
public:
    StoredRarCheck(int fd, uint64_t archiveBytes);

    // The next entry libarchive read starts.
    void nextEntry(archive *a);
    void add(const void *data, size_t size);
    // False when the entry's data does not have its stated CRC.
    bool matches() const;

private:
    int m_fd;
    uint64_t m_archiveBytes;
    bool m_read = false;
    // Per file header, in order: the CRC of a stored entry's data.
    std::vector<std::optional<uint32_t>> m_crcs;
    size_t m_entry = 0;
    std::optional<uint32_t> m_expected;
    unsigned long m_crc = 0;
};
