/*
 * Builds the protocol's tab-separated lines in one buffer and writes it to the descriptor in large
 * pieces. Each line method appends its first field, then fields or numbers, then endLine, which
 * flushes once the buffer reaches FlushAt; progress and result flush at once so the parent sees
 * them without waiting.
 */
#include "archivetool/protocol.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Lines are gathered and written in pieces of about this size, so that a
// long listing costs few writes.
constexpr size_t FlushAt = 64 * 1024;
// 33 ms between progress lines, about 30 a second.
constexpr int64_t ProgressIntervalNs = 33'000'000;

int64_t monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

ProtocolWriter::ProtocolWriter(int fd)
    : m_fd(fd)
{
    // Room for FlushAt plus the line that crosses it, so most lines append without reallocating.
    m_buffer.reserve(FlushAt + 4096);
}

ProtocolWriter::~ProtocolWriter()
{
    // Lines still buffered, such as entries after the last flush, are written when the writer
    // goes.
    flush();
}

void ProtocolWriter::sandbox(int landlockAbi, bool seccomp)
{
    m_buffer += "sandbox";
    number(landlockAbi);
    number(seccomp ? 1 : 0);
    endLine();
}

void ProtocolWriter::entry(const Entry &entry)
{
    m_buffer += "entry";
    field(entry.name.data(), entry.name.size());
    field(&entry.mark, 1);
    if (entry.size >= 0)
        number(entry.size);
    else
        field("-", 1);
    if (entry.hasTime)
        number(int64_t(entry.mtime));
    else
        field("-", 1);
    field(&entry.type, 1);
    number(entry.encrypted ? 1 : 0);
    endLine();
}

void ProtocolWriter::progress(uint64_t done, uint64_t total, bool final)
{
    const int64_t now = monotonicNs();
    // m_lastProgressNs below 0 means none has been written yet, so the first goes out at once.
    if (!final && m_lastProgressNs >= 0 && now - m_lastProgressNs < ProgressIntervalNs)
        return;
    m_lastProgressNs = now;
    m_buffer += "progress";
    number(int64_t(done));
    number(int64_t(total));
    endLine();
    // The parent shows it now, not when the buffer happens to fill.
    flush();
}

void ProtocolWriter::result(const char *kind, const std::string &text, const Entry *about)
{
    m_buffer += "result";
    field(kind, std::strlen(kind));
    field(text.data(), text.size());
    if (about) {
        field(about->name.data(), about->name.size());
        field(&about->mark, 1);
    }
    endLine();
    flush();
}

void ProtocolWriter::field(const char *bytes, size_t size)
{
    static const char hex[] = "0123456789abcdef";
    m_buffer += '\t';
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Tab and line feed are below 0x20, so a tab in a name is written \x09 and a backslash
        // \x5c, and no field can split a line.
        if (c < 0x20 || c == 0x7F || c == '\\') {
            const char escaped[4] = {'\\', 'x', hex[c >> 4], hex[c & 15]};
            m_buffer.append(escaped, 4);
        } else {
            m_buffer += char(c);
        }
    }
}

void ProtocolWriter::number(int64_t value)
{
    m_buffer += '\t';
    m_buffer += std::to_string(value);
}

void ProtocolWriter::endLine()
{
    m_buffer += '\n';
    if (m_buffer.size() >= FlushAt)
        flush();
}

void ProtocolWriter::flush()
{
    size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = write(m_fd, m_buffer.data() + done, m_buffer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // The parent has gone: nobody is left to tell.
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // The buffer is cleared even when writing stopped early, so unwritten lines are dropped, not
    // retried.
    m_buffer.clear();
}
