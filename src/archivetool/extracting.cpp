/*
 * Extracts an archive entry by entry, stopping at the first entry that breaks a rule or fails, and
 * ending with one result line. Extraction holds the reader, the entry describer, the stored-RAR
 * check and libarchive's disk writer; for each header it describes the entry from its stored name,
 * converts the names for the file system, checks the entry count, ExtractRefusal, encryption and
 * the size cap, then writes the header, the data and the entry's end to disk. Every byte of data
 * is counted against one cap for the whole archive.
 */
#include "archivetool/extracting.h"

#include "archivetool/archivereader.h"
#include "archivetool/entrydescriber.h"
#include "archivetool/entryrules.h"
#include "archivetool/storedrar.h"

#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <new>

namespace {

// Deleter that lets the disk writer be freed whichever way Extraction ends.
struct WriterFree
{
    void operator()(archive *disk) const { archive_write_free(disk); }
};

class Extraction
{
public:
    Extraction(const Request &request, uint64_t archiveBytes, const FileNames &names, ProtocolWriter &out)
        : m_request(request)
        , m_names(names)
        , m_out(out)
        , m_reader(ArchiveFd, archiveBytes)
        , m_describer(ArchiveFd, archiveBytes)
        , m_rar(ArchiveFd, archiveBytes)
        , m_cap(request.writeCap(archiveBytes))
        , m_disk(archive_write_disk_new())
    {
        // Without a disk writer nothing can be extracted, so construction fails as out of memory.
        if (!m_disk)
            throw std::bad_alloc();
        // No owner, no full modes, no attributes, no ACLs: only the times.
        archive_write_disk_set_options(m_disk.get(),
                                       ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                           | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    }

    void run()
    {
        if (m_reader.size() == 0) {
            m_out.result("notarchive", "the file is empty");
            return;
        }
        archive *a = m_reader.handle();
        if (!m_reader.open()) {
            readTrouble(nullptr, true);
            return;
        }
        uint64_t count = 0;
        for (;;) {
            archive_entry *entry = nullptr;
            const int r = archive_read_next_header(a, &entry);
            if (r == ARCHIVE_EOF)
                break;
            if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
                // Unlike the check, any header failure ends extraction; only one before the first
                // entry may be reported as no archive.
                readTrouble(nullptr, count == 0);
                return;
            }
            // The line is made before rename, so the protocol reports the name as stored while the
            // disk gets the converted one, and ExtractRefusal then judges the converted names.
            const ProtocolWriter::Entry line = m_describer.describe(a, entry);
            m_rar.nextEntry(a);
            rename(entry, line);
            // count is increased first, so with entries = 100 the 101st header is refused, read
            // but not written.
            if (++count > m_request.entries) {
                m_out.result("refused", "more than " + std::to_string(m_request.entries) + " entries", &line);
                return;
            }
            if (const char *why = ExtractRefusal(entry)) {
                m_out.result("refused", why, &line);
                return;
            }
            if (archive_entry_is_encrypted(entry)) {
                m_out.result("unchecked", "an encrypted entry", &line);
                return;
            }
            // A size the header declares is refused before anything is written; an entry with no
            // size is held to the same cap block by block in copyData.
            if (archive_entry_size_is_set(entry) && !fits(uint64_t(archive_entry_size(entry)))) {
                refuseSize(line);
                return;
            }
            MakeModeSafe(entry);
            m_out.entry(line);
            if (!written(archive_write_header(m_disk.get(), entry), line))
                return;
            // Hard links take the data step as well as regular files; folders and symbolic links
            // have none.
            const bool data = archive_entry_filetype(entry) == AE_IFREG || archive_entry_hardlink(entry);
            if (data && !copyData(line))
                return;
            if (!written(archive_write_finish_entry(m_disk.get()), line))
                return;
        }
        // Folders get their times (and modes) last, as libarchive defers them.
        if (archive_write_close(m_disk.get()) != ARCHIVE_OK) {
            m_out.result("failed", ErrorText(m_disk.get()));
            return;
        }
        m_out.progress(m_reader.bytesRead(), m_reader.size(), true);
        m_out.result("extracted", std::string());
    }

private:
    // The entry's name and link target as the file system gets them.
    void rename(archive_entry *entry, const ProtocolWriter::Entry &line) const
    {
        archive_entry_copy_pathname(entry, m_names.convert(line.name, line.mark).c_str());
        if (const char *target = archive_entry_hardlink(entry))
            archive_entry_copy_hardlink(entry, m_names.convert(target, line.mark).c_str());
        if (const char *target = archive_entry_symlink(entry))
            archive_entry_copy_symlink(entry, m_names.convert(target, line.mark).c_str());
    }

    // m_written grows only after fits has passed, so it never exceeds m_cap and the subtraction
    // cannot wrap. Example: cap 1000, written 900, so 100 more bytes fit and 101 do not.
    bool fits(uint64_t bytes) const { return bytes <= m_cap - m_written; }

    void refuseSize(const ProtocolWriter::Entry &line)
    {
        // When the cap equals the total limit the total is named; any other cap is reported by the
        // ratio.
        const bool byTotal = m_cap == m_request.totalBytes;
        m_out.result("refused",
                     byTotal
                         ? "the archive unpacks to more than " + std::to_string(m_cap) + " bytes"
                         : "the archive unpacks to more than " + std::to_string(m_request.ratio) + " times its size",
                     &line);
    }

    bool copyData(const ProtocolWriter::Entry &line)
    {
        archive *a = m_reader.handle();
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int r = archive_read_data_block(a, &block, &size, &offset);
            if (r == ARCHIVE_EOF) {
                if (m_rar.matches())
                    return true;
                m_out.result("damaged", "File CRC error", &line);
                return false;
            }
            // A warning here is a checksum that does not match.
            if (r != ARCHIVE_OK) {
                readTrouble(&line, false);
                return false;
            }
            // Each block is checked against the cap before it is counted or written, so the disk
            // never gets more than the cap.
            if (!fits(size)) {
                refuseSize(line);
                return false;
            }
            m_written += size;
            m_rar.add(block, size);
            if (!written(int(archive_write_data_block(m_disk.get(), block, size, offset)), line))
                return false;
            m_out.progress(m_reader.bytesRead(), m_reader.size());
        }
    }

    // Reading failed: about the entry, or the archive.
    void readTrouble(const ProtocolWriter::Entry *about, bool first)
    {
        archive *a = m_reader.handle();
        const std::string text = ErrorText(a);
        // Only before the first entry can an unknown format mean the file is no archive; otherwise
        // TroubleOf sorts the error.
        if (first && IsNoFormat(a)) {
            m_out.result("notarchive", "no archive format recognised");
            return;
        }
        switch (TroubleOf(a)) {
        case Trouble::Memory: m_out.result("nomemory", "out of memory"); break;
        case Trouble::Unsupported: m_out.result("unchecked", text, about); break;
        case Trouble::Damage: m_out.result("damaged", text, about); break;
        }
    }

    // Whether the disk took a step; when not, the result says why: a full
    // or failing disk, or libarchive's refusal (a path through a link).
    bool written(int r, const ProtocolWriter::Entry &line)
    {
        if (r == ARCHIVE_OK || r == ARCHIVE_WARN)
            return true;
        // Any errno not listed counts as a refusal of the entry, not as a disk failure.
        switch (archive_errno(m_disk.get())) {
        case ENOMEM: m_out.result("nomemory", "out of memory"); break;
        case ENOSPC:
        case EDQUOT:
        case EIO:
        case EROFS: m_out.result("failed", ErrorText(m_disk.get()), &line); break;
        default: m_out.result("refused", ErrorText(m_disk.get()), &line);
        }
        return false;
    }

    const Request &m_request;
    const FileNames &m_names;
    ProtocolWriter &m_out;
    ArchiveReader m_reader;
    EntryDescriber m_describer;
    StoredRarCheck m_rar;
    const uint64_t m_cap;
    uint64_t m_written = 0;
    // Declared last, so it is destroyed first, before the reader and the other members.
    std::unique_ptr<archive, WriterFree> m_disk;
};

} // namespace

void RunExtract(const Request &request, uint64_t archiveBytes, const FileNames &names, ProtocolWriter &out)
{
    // The Extraction lives only for this call, so its disk writer and reader are released when run
    // returns.
    Extraction(request, archiveBytes, names, out).run();
}
