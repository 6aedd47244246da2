#include "archivetool/entrydescriber.h"

EntryDescriber::EntryDescriber(int fd, uint64_t archiveBytes)
    : m_fd(fd)
    , m_archiveBytes(archiveBytes)
{
}

ProtocolWriter::Entry EntryDescriber::describe(archive *a, archive_entry *entry)
{
    ProtocolWriter::Entry line;
    const char *name = archive_entry_pathname(entry);
    if (!name)
        name = archive_entry_pathname_utf8(entry);
    line.name = name ? name : "";
    line.mark = markOf(a, line.name);
    line.size = archive_entry_size_is_set(entry) ? int64_t(archive_entry_size(entry)) : -1;
    line.hasTime = archive_entry_mtime_is_set(entry) != 0;
    line.mtime = archive_entry_mtime(entry);
    const bool hardLink = archive_entry_hardlink(entry) != nullptr;
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG: line.type = hardLink ? 'h' : 'f'; break;
    case AE_IFDIR: line.type = 'd'; break;
    case AE_IFLNK: line.type = 'l'; break;
    default: line.type = hardLink ? 'h' : 'o';
    }
    line.encrypted = archive_entry_is_encrypted(entry) != 0;
    return line;
}

// Under the UTF-8 locale libarchive gives a name it converted from a
// Unicode form as UTF-8, and any other as the bytes stored.
char EntryDescriber::markOf(archive *a, const std::string &name)
{
    switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP: {
        if (!m_zipRead) {
            m_zip = ReadZipNameMarks(m_fd, m_archiveBytes);
            m_zipRead = true;
        }
        // A name libarchive took from the Info-ZIP Unicode field is in no
        // directory: the format marks it no other way.
        const auto found = m_zip.find(name);
        return found == m_zip.end() ? '-' : found->second ? 'u' : 'l';
    }
    case ARCHIVE_FORMAT_RAR_V5:
    case ARCHIVE_FORMAT_7ZIP: return 'u';
    default: return '-';
    }
}
