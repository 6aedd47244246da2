#pragma once

#include "archivetool/protocol.h"
#include "archivetool/zipnames.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>

// An entry as the protocol tells it: its name as stored, marked as its
// format marks it, its type, size, time and whether it is encrypted.
class EntryDescriber
{
public:
    EntryDescriber(int fd, uint64_t archiveBytes);
    ProtocolWriter::Entry describe(archive *a, archive_entry *entry);

private:
    char markOf(archive *a, const std::string &name);

    int m_fd;
    uint64_t m_archiveBytes;
    bool m_zipRead = false;
    ZipNameMarks m_zip;
};
