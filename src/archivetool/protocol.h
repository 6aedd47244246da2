#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// The tool's answer on standard output: one line each, its fields split by
// tabs, the first field naming the line.
//
//   sandbox LANDLOCK SECCOMP    first: the Landlock ABI in force (0: none),
//                               and 1 when the system-call filter is
//   entry NAME MARK SIZE MTIME TYPE ENCRYPTED
//                               NAME: the bytes the archive stores;
//                               MARK: u (marked UTF-8), l (marked as the
//                               legacy code page), - (the format has no mark);
//                               SIZE: bytes, or - when unknown; MTIME: seconds
//                               since 1970, or - ; TYPE: f (file), d (folder),
//                               l (symbolic link), h (hard link), o (other);
//                               ENCRYPTED: 1 or 0
//   progress DONE TOTAL         bytes of the archive read so far, of its size
//   result KIND TEXT [NAME MARK]
//                               last; KIND is checked, listed, damaged,
//                               notarchive, unchecked, nomemory, failed,
//                               extracted or refused, TEXT why (may be
//                               empty); NAME and MARK (as in entry) name the
//                               entry it is about, if one
//
// Every byte of a field is written as it is but for the tab, line feed,
// backslash and the other control bytes (0x00-0x1F, 0x7F), which are
// written \xNN (two lower-case hex digits).
class ProtocolWriter
{
public:
    struct Entry
    {
        std::string name;
        char mark = '-';
        int64_t size = -1; // unknown below 0
        bool hasTime = false;
        time_t mtime = 0;
        char type = 'o';
        bool encrypted = false;
    };

    explicit ProtocolWriter(int fd);
    ProtocolWriter(const ProtocolWriter &) = delete;
    ProtocolWriter &operator=(const ProtocolWriter &) = delete;
    ~ProtocolWriter();

    void sandbox(int landlockAbi, bool seccomp);
    void entry(const Entry &entry);
    // Throttled: the first at once, then at most about 30 a second; `final`
    // is always written.
    void progress(uint64_t done, uint64_t total, bool final = false);
    // Written at once, with everything before it.
    void result(const char *kind, const std::string &text, const Entry *about = nullptr);

private:
    void field(const char *bytes, size_t size);
    void number(int64_t value);
    void endLine();
    void flush();

    int m_fd;
    std::string m_buffer;
    int64_t m_lastProgressNs = -1;
};
