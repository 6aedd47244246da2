/*
 * Maps each name in a ZIP central directory to whether its header sets the UTF-8 flag, reading the
 * archive directly by offset. findDirectory finds the directory from the last end record,
 * following the ZIP64 locator and record when the end record's fields are saturated.
 * ReadZipNameMarks then clamps that range to the file and to 64 MiB, reads it whole, and walks the
 * fixed 46-byte headers, stopping at the first bad signature or at a million names.
 */
#include "archivetool/zipnames.h"

#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint64_t MostDirectoryBytes = 64u << 20;
constexpr size_t MostEntries = 1000000;

uint32_t le16(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t le32(const unsigned char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

uint64_t le64(const unsigned char *p)
{
    return uint64_t(le32(p)) | uint64_t(le32(p + 4)) << 32;
}

// Loops because pread may return fewer bytes than asked. End of file or an error gives false,
// leaving `bytes` resized but only partly filled.
bool readAt(int fd, uint64_t offset, std::vector<unsigned char> &bytes, size_t size)
{
    bytes.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes.data() + done, size - done, off_t(offset + done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Where the central directory lies and how long it is, from the end record
// (and the ZIP64 one where the end record defers to it).
bool findDirectory(int fd, uint64_t size, uint64_t &offset, uint64_t &length)
{
    // An end record is 22 bytes and its comment at most 65535, so the record lies within the last
    // 65557 bytes. A smaller file is read whole.
    const size_t tail = size_t(size < 65535 + 22 ? size : 65535 + 22);
    std::vector<unsigned char> bytes;
    if (tail < 22 || !readAt(fd, size - tail, bytes, tail))
        return false;
    // The last end record: a comment may follow it.
    size_t end = tail - 22;
    // Scans backward from the last place a whole record fits, so the record nearest the end wins.
    while (std::memcmp(&bytes[end], "PK\5\6", 4) != 0) {
        if (end == 0)
            return false;
        --end;
    }
    const unsigned char *record = &bytes[end];
    length = le32(record + 12);
    offset = le32(record + 16);
    // 0xFFFFFFFF in either field sends the lookup on to the ZIP64 record.
    if (offset != 0xFFFFFFFFu && length != 0xFFFFFFFFu)
        return true;
    // The ZIP64 locator stands just before the end record.
    const uint64_t recordAt = size - tail + end;
    std::vector<unsigned char> locator;
    if (recordAt < 20 || !readAt(fd, recordAt - 20, locator, 20) || std::memcmp(locator.data(), "PK\6\7", 4) != 0)
        return false;
    std::vector<unsigned char> zip64;
    if (!readAt(fd, le64(&locator[8]), zip64, 56) || std::memcmp(zip64.data(), "PK\6\6", 4) != 0)
        return false;
    length = le64(&zip64[40]);
    offset = le64(&zip64[48]);
    return true;
}

} // namespace

ZipNameMarks ReadZipNameMarks(int fd, uint64_t size)
{
    ZipNameMarks marks;
    uint64_t offset = 0;
    uint64_t length = 0;
    if (!findDirectory(fd, size, offset, length) || offset >= size)
        return marks;
    // A directory said to run past the end of the file is cut at the end, so the read below cannot
    // fail merely for running past the file.
    if (length > size - offset)
        length = size - offset;
    if (length > MostDirectoryBytes)
        length = MostDirectoryBytes;
    std::vector<unsigned char> directory;
    if (!readAt(fd, offset, directory, size_t(length)))
        return marks;
    size_t at = 0;
    while (at + 46 <= directory.size() && marks.size() < MostEntries) {
        const unsigned char *header = &directory[at];
        if (std::memcmp(header, "PK\1\2", 4) != 0)
            break;
        const size_t nameLength = le16(header + 28);
        // `next` skips the name, the extra field and the comment, whose lengths sit at 28, 30 and
        // 32. Only the name is checked to fit, so an overrun in the extra field or comment ends
        // the loop on its next test.
        const size_t next = at + 46 + nameLength + le16(header + 30) + le16(header + 32);
        if (at + 46 + nameLength > directory.size())
            break;
        const bool utf8 = (le16(header + 8) & 0x0800) != 0;
        // A name that appears twice keeps the mark of its later header.
        marks[std::string(reinterpret_cast<const char *>(header + 46), nameLength)] = utf8;
        at = next;
    }
    return marks;
}
