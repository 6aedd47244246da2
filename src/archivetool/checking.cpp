#include "archivetool/checking.h"

#include "archivetool/archivereader.h"
#include "archivetool/entrydescriber.h"
#include "archivetool/storedrar.h"

#include <archive_entry.h>

namespace {

// What went wrong on the way through, the first of each kind kept.
struct Outcome
{
    std::string damage;
    std::string unsupported;
    std::string notArchive;
    bool memory = false;
    uint64_t encrypted = 0;

    // Before any entry, a format not recognised makes no archive.
    void note(archive *a, bool first = false)
    {
        const std::string text = ErrorText(a);
        if (first && IsNoFormat(a)) {
            notArchive = "no archive format recognised";
            return;
        }
        switch (TroubleOf(a)) {
        case Trouble::Memory: memory = true; break;
        case Trouble::Unsupported:
            if (unsupported.empty())
                unsupported = text;
            break;
        case Trouble::Damage:
            if (damage.empty())
                damage = text;
            break;
        }
    }
};

// Reads an entry's data through; false when nothing after it can be read.
bool readThrough(ArchiveReader &reader, StoredRarCheck &rar, ProtocolWriter &out, Outcome &outcome)
{
    archive *a = reader.handle();
    const void *block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int r = archive_read_data_block(a, &block, &size, &offset);
        if (r == ARCHIVE_EOF) {
            if (!rar.matches() && outcome.damage.empty())
                outcome.damage = "File CRC error";
            return true;
        }
        if (r != ARCHIVE_OK) {
            // A warning here is a checksum that does not match.
            outcome.note(a);
            return r != ARCHIVE_FATAL;
        }
        rar.add(block, size);
        out.progress(reader.bytesRead(), reader.size());
    }
}

} // namespace

void RunCheck(const Request &request, uint64_t archiveBytes, ProtocolWriter &out)
{
    if (archiveBytes == 0) {
        out.result("notarchive", "the file is empty");
        return;
    }
    const bool check = request.mode == Request::Mode::Check;
    ArchiveReader reader(ArchiveFd, archiveBytes);
    archive *a = reader.handle();
    EntryDescriber describer(ArchiveFd, archiveBytes);
    StoredRarCheck rar(ArchiveFd, archiveBytes);
    Outcome outcome;
    bool anyEntry = false;
    const bool open = reader.open();
    if (!open)
        outcome.note(a, true);
    while (open) {
        archive_entry *entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            outcome.note(a, !anyEntry);
            // A failed header loses its entry; the next may still be read.
            if (r == ARCHIVE_FAILED)
                continue;
            break;
        }
        anyEntry = true;
        out.entry(describer.describe(a, entry));
        rar.nextEntry(a);
        if (!check || archive_entry_filetype(entry) != AE_IFREG)
            continue;
        if (archive_entry_is_encrypted(entry)) {
            ++outcome.encrypted;
            continue;
        }
        if (!readThrough(reader, rar, out, outcome))
            break;
    }
    // Asked only of a format that was recognised: libarchive has none to ask
    // otherwise.
    if (outcome.encrypted == 0 && archive_format(a) != 0 && archive_read_has_encrypted_entries(a) > 0)
        outcome.encrypted = 1;
    out.progress(reader.bytesRead(), reader.size(), true);

    if (outcome.memory)
        out.result("nomemory", "out of memory");
    else if (!outcome.notArchive.empty())
        out.result("notarchive", outcome.notArchive);
    else if (!outcome.damage.empty())
        out.result("damaged", outcome.damage);
    else if (!outcome.unsupported.empty())
        out.result("unchecked", outcome.unsupported);
    else if (outcome.encrypted > 0 && check)
        out.result("unchecked", "encrypted entries");
    else
        out.result(check ? "checked" : "listed", std::string());
}
