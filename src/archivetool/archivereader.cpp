/*
 * Wraps a libarchive reader around an open file descriptor. The constructor turns on a set of
 * archive formats and compression filters. open registers this object with its read, skip and seek
 * callbacks, so all data comes from the descriptor through one reused block. The object must stay
 * at its address once open has run, because libarchive keeps that address. The free functions turn
 * a reader's error state into text and into a Trouble kind.
 */
#include "archivetool/archivereader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Large enough that stored data passes through in few reads and is handed
// out where it lies, without a copy; a small archive gets a small block, as
// a megabyte's pages cost more to touch than a small archive to read.
constexpr size_t BlockBytes = 1 << 20;
constexpr size_t SmallestBlockBytes = 64 << 10;

} // namespace

ArchiveReader::ArchiveReader(int fd, uint64_t size)
    : m_archive(archive_read_new())
    , m_fd(fd)
    , m_size(size)
{
    // A null reader is reported as std::bad_alloc.
    if (!m_archive)
        throw std::bad_alloc();
    for (const auto support :
         {archive_read_support_format_7zip, archive_read_support_format_cab, archive_read_support_format_cpio,
          archive_read_support_format_iso9660, archive_read_support_format_lha, archive_read_support_format_rar,
          archive_read_support_format_rar5, archive_read_support_format_tar, archive_read_support_format_zip,
          archive_read_support_filter_gzip, archive_read_support_filter_bzip2, archive_read_support_filter_xz,
          archive_read_support_filter_lzma, archive_read_support_filter_lzip, archive_read_support_filter_zstd,
          archive_read_support_filter_lz4, archive_read_support_filter_compress})
        support(m_archive);
}

ArchiveReader::~ArchiveReader()
{
    // The descriptor is not closed here.
    archive_read_free(m_archive);
}

bool ArchiveReader::open()
{
    // The block follows the archive's size within the two bounds: 10 KB gets 64 KB, 300 KB gets
    // 300 KB, and 5 MB gets 1 MB.
    m_blockBytes = size_t(std::clamp<uint64_t>(m_size, SmallestBlockBytes, BlockBytes));
    m_block.reset(new char[m_blockBytes]);
    archive_read_set_callback_data(m_archive, this);
    archive_read_set_read_callback(m_archive, &ArchiveReader::readBlock);
    archive_read_set_skip_callback(m_archive, &ArchiveReader::skip);
    archive_read_set_seek_callback(m_archive, &ArchiveReader::seek);
    // Any result but ARCHIVE_OK, a warning included, counts as a failure.
    return archive_read_open1(m_archive) == ARCHIVE_OK;
}

la_ssize_t ArchiveReader::readBlock(archive *a, void *self, const void **block)
{
    auto *reader = static_cast<ArchiveReader *>(self);
    for (;;) {
        // Each call reuses the same block, so the data handed out holds only until libarchive asks
        // for more. A return of 0 at the file's end tells libarchive the data is over.
        const ssize_t n = read(reader->m_fd, reader->m_block.get(), reader->m_blockBytes);
        if (n >= 0) {
            // m_read totals every byte taken from the descriptor.
            reader->m_read += uint64_t(n);
            *block = reader->m_block.get();
            return n;
        }
        // Only an interrupted read is retried. Any other error is recorded on the archive and
        // returned as -1.
        if (errno != EINTR) {
            archive_set_error(a, errno, "cannot read the archive: %s", std::strerror(errno));
            return -1;
        }
    }
}

la_int64_t ArchiveReader::skip(archive *, void *self, la_int64_t request)
{
    auto *reader = static_cast<ArchiveReader *>(self);
    const off_t from = lseek(reader->m_fd, 0, SEEK_CUR);
    // Returning 0 skips nothing, and libarchive then reads through those bytes instead.
    if (from < 0 || request <= 0)
        return 0;
    // Never past the end, so that a skip over missing bytes is seen as a
    // short archive by the next read.
    const off_t to = uint64_t(from) + uint64_t(request) < reader->m_size ? from + request : off_t(reader->m_size);
    // A 1000-byte archive at position 900, asked to skip 500, moves to 1000 and reports 100.
    return to > from && lseek(reader->m_fd, to, SEEK_SET) == to ? to - from : 0;
}

la_int64_t ArchiveReader::seek(archive *a, void *self, la_int64_t offset, int whence)
{
    auto *reader = static_cast<ArchiveReader *>(self);
    // offset and whence go to lseek as given, and the new position is handed back to libarchive.
    const off_t at = lseek(reader->m_fd, offset, whence);
    if (at < 0) {
        archive_set_error(a, errno, "cannot seek in the archive: %s", std::strerror(errno));
        return ARCHIVE_FATAL;
    }
    return at;
}

Trouble TroubleOf(archive *a)
{
    if (archive_errno(a) == ENOMEM)
        return Trouble::Memory;
    const std::string text = ErrorText(a);
    // Most fragments lack their first letter, so both cases of that letter match, for example
    // "Unsupported" and "unsupported". Messages about passphrases and encryption also count as
    // unsupported.
    for (const char *unreadable : {"nsupported", "not supported", "support unavailable", "assphrase", "ncrypt"}) {
        if (text.find(unreadable) != std::string::npos)
            return Trouble::Unsupported;
    }
    // Any other error is taken as a damaged archive.
    return Trouble::Damage;
}

std::string ErrorText(archive *a)
{
    const char *text = archive_error_string(a);
    // A reader with no message yields a fixed text instead of a null pointer.
    return text ? text : "unknown error";
}

bool IsNoFormat(archive *a)
{
    // Compares the whole message exactly, so any other wording, or one with added detail, is not
    // taken for an unknown format.
    return ErrorText(a) == "Unrecognized archive format";
}
