/*
 * Finds the stated CRC of each stored RAR entry by reading the block headers directly with pread,
 * and checks the bytes libarchive hands out against it. nextEntry must be called as each entry
 * starts. On the first RAR entry it reads the headers once into a list kept in file-header order,
 * then takes the expected CRC at the entry's position and resets the running CRC. add folds in the
 * entry's data as it passes, and matches compares the result once all the data has passed.
 */
#include "archivetool/storedrar.h"

#include <cstring>
#include <unistd.h>
#include <zlib.h>

namespace {

constexpr unsigned char Mark[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
constexpr int FileBlock = 0x74;
constexpr int EndBlock = 0x7B;
constexpr unsigned SplitBefore = 0x01, SplitAfter = 0x02, Encrypted = 0x04, LongBlock = 0x8000, Large = 0x100;
constexpr unsigned char Stored = 0x30;
// A file header up to its high sizes.
constexpr size_t FileHeadBytes = 40;

uint32_t le16(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t le32(const unsigned char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

// Walks the blocks from just after the mark, stepping by each header's size plus its data size. A
// wrong mark, a read of under 7 bytes, a header size under 7 or the end block stops the walk with
// what was found so far.
std::vector<std::optional<uint32_t>> readCrcs(int fd, uint64_t size)
{
    std::vector<std::optional<uint32_t>> crcs;
    unsigned char head[FileHeadBytes];
    if (pread(fd, head, sizeof Mark, 0) != ssize_t(sizeof Mark) || std::memcmp(head, Mark, sizeof Mark) != 0)
        return crcs;
    uint64_t at = sizeof Mark;
    while (at + 7 <= size) {
        const ssize_t got = pread(fd, head, sizeof head, off_t(at));
        if (got < 7)
            break;
        const unsigned type = head[2];
        const unsigned flags = le16(head + 3);
        const uint32_t headSize = le16(head + 5);
        if (headSize < 7 || type == EndBlock)
            break;
        uint64_t dataSize = 0;
        // Each file header read to at least 32 bytes gets one slot, unchecked ones included, so a
        // slot's index matches libarchive's entry order.
        if (type == FileBlock && got >= 32) {
            dataSize = le32(head + 7);
            if ((flags & Large) && got >= 40)
                dataSize |= uint64_t(le32(head + 32)) << 32;
            // A split, encrypted or compressed entry gets nullopt, so it is never checked.
            const bool checkable = head[25] == Stored && !(flags & (SplitBefore | SplitAfter | Encrypted));
            crcs.push_back(checkable ? std::optional<uint32_t>(le32(head + 16)) : std::nullopt);
        } else if ((flags & LongBlock) && got >= 11) {
            dataSize = le32(head + 7);
        }
        at += headSize + dataSize;
    }
    return crcs;
}

} // namespace

StoredRarCheck::StoredRarCheck(int fd, uint64_t archiveBytes)
    : m_fd(fd)
    , m_archiveBytes(archiveBytes)
{
}

void StoredRarCheck::nextEntry(archive *a)
{
    m_expected.reset();
    if ((archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) != ARCHIVE_FORMAT_RAR)
        return;
    if (!m_read) {
        m_crcs = readCrcs(m_fd, m_archiveBytes);
        m_read = true;
    }
    // An entry past the list is not checked, and neither is any entry when the mark was missing.
    if (m_entry < m_crcs.size())
        m_expected = m_crcs[m_entry];
    ++m_entry;
    m_crc = crc32(0, nullptr, 0);
}

void StoredRarCheck::add(const void *data, size_t size)
{
    if (m_expected)
        m_crc = crc32_z(m_crc, static_cast<const Bytef *>(data), size);
}

bool StoredRarCheck::matches() const
{
    // An entry with no expected CRC always matches.
    return !m_expected || uint32_t(m_crc) == *m_expected;
}
