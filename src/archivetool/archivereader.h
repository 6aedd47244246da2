#pragma once

#include <archive.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// libarchive's reader over the archive's descriptor, in large blocks, with
// the formats and filters the tool reads: 7-Zip, CAB, cpio, ISO 9660, LHA,
// RAR, RAR 5, tar and ZIP, compressed with gzip, bzip2, xz, lzma, lzip,
// zstd, lz4 or compress. Neither "raw" nor "empty" is among them, so that
// bytes of no format are no archive, nor any filter that would start a
// program.
class ArchiveReader
{
public:
    ArchiveReader(int fd, uint64_t size);
    ArchiveReader(const ArchiveReader &) = delete;
    ArchiveReader &operator=(const ArchiveReader &) = delete;
    ~ArchiveReader();

    // Opens the archive (reading its first block); false when libarchive
    // cannot, its error in handle().
    bool open();
    archive *handle() const { return m_archive; }
    // Bytes of the archive read so far, at most its size.
    uint64_t bytesRead() const { return m_read < m_size ? m_read : m_size; }
    uint64_t size() const { return m_size; }

private:
    static la_ssize_t readBlock(archive *, void *self, const void **block);
    static la_int64_t skip(archive *, void *self, la_int64_t request);
    static la_int64_t seek(archive *, void *self, la_int64_t offset, int whence);

    archive *m_archive;
    int m_fd;
    uint64_t m_size;
    uint64_t m_read = 0;
    // Left uninitialised: the reads fill it.
    std::unique_ptr<char[]> m_block;
    size_t m_blockBytes = 0;
};

// How a libarchive error reads: bad bytes, or something this libarchive
// cannot read (an encrypted entry, an unknown method), or memory.
enum class Trouble { Damage, Unsupported, Memory };
Trouble TroubleOf(archive *a);
std::string ErrorText(archive *a);
// The error is that no format took the bytes.
bool IsNoFormat(archive *a);
