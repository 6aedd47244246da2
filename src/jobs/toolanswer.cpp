/*
 * Parses the archive tool's tab-separated answer lines into entries, progress counts, the sandbox
 * report and one result. It also turns a run's ending into a failure text. Name fields are first
 * unescaped from \xNN into raw bytes, then decoded by the archive's mark. When no decoding reads
 * as a sensible name, the bytes are shown as visible \xNN text. ToolLimitArguments and ToolFailure
 * both read ArchiveLimits, so the limits given to the tool match those quoted in failure texts.
 */
#include "jobs/toolanswer.h"

#include <QList>
#include <QStringDecoder>

#include <csignal>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A field's bytes, its \xNN written back.
QByteArray unescaped(const QByteArray &field)
{
    if (!field.contains('\\'))
        return field;
    QByteArray bytes;
    bytes.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // An escape needs four bytes: a backslash, an x and two hex digits. In "a\x4" the escape
        // is cut short and is copied literally.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x' && hexValue(field[i + 2]) >= 0
            && hexValue(field[i + 3]) >= 0) {
            // The first digit is shifted by four: \x41 gives 4*16+1 = 65.
            bytes += char(hexValue(field[i + 2]) << 4 | hexValue(field[i + 3]));
            // Together with the loop's own increment, this passes all four bytes of the escape.
            i += 3;
        } else {
            bytes += field[i];
        }
    }
    return bytes;
}

// A text a person can read as a name: no control characters, nothing the
// decoder could not read (which it stands in for with U+FFFD), and no
// private-use characters, which is what GBK's unassigned codes become.
bool sensible(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xFFFD || (u >= 0xE000 && u <= 0xF8FF))
            return false;
    }
    return true;
}

bool decodeAs(QStringDecoder decoder, const QByteArray &bytes, QString &text)
{
    text = decoder.decode(bytes);
    // A name must both decode without error and pass sensible. If either fails, DecodeEntryName
    // moves to its next try.
    return !decoder.hasError() && sensible(text);
}

QString escapedBytes(const QByteArray &bytes)
{
    QString text;
    for (const char c : bytes) {
        const auto u = uchar(c);
        // The backslash itself is escaped too, so shown text cannot be confused with a name that
        // held a literal \x sequence.
        if (u >= 0x20 && u < 0x7F && u != '\\')
            text += QChar(u);
        else
            text += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return text;
}

ArchiveEntry::Type typeOf(const QByteArray &field)
{
    switch (field.isEmpty() ? 'o' : field[0]) {
    case 'f': return ArchiveEntry::Type::File;
    case 'd': return ArchiveEntry::Type::Directory;
    case 'l': return ArchiveEntry::Type::Symlink;
    case 'h': return ArchiveEntry::Type::Hardlink;
    default: return ArchiveEntry::Type::Other;
    }
}

char markOf(const QByteArray &field)
{
    // A field of any length but one reads as '-', the unmarked case that tries both decodings.
    return field.size() == 1 ? field[0] : '-';
}

} // namespace

QString DecodeEntryName(const QByteArray &stored, char mark, bool *escaped)
{
    QString text;
    bool decoded = false;
    if (mark == 'u') {
        decoded = decodeAs(QStringDecoder(QStringDecoder::Utf8), stored, text);
    } else if (mark == 'l') {
        decoded = decodeAs(QStringDecoder("GBK"), stored, text);
    } else {
        // Unmarked names try UTF-8 first. GBK runs only when UTF-8 fails, and text then holds
        // GBK's output.
        decoded = decodeAs(QStringDecoder(QStringDecoder::Utf8), stored, text)
            || decodeAs(QStringDecoder("GBK"), stored, text);
    }
    if (escaped)
        *escaped = !decoded;
    return decoded ? text : escapedBytes(stored);
}

void ToolAnswer::take(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split('\t');
    const QByteArray &what = fields.first();
    // Field counts must match exactly; a line with a missing or extra field is dropped.
    if (what == "entry" && fields.size() == 7) {
        ArchiveEntry entry;
        entry.storedName = unescaped(fields[1]);
        entry.name = DecodeEntryName(entry.storedName, markOf(fields[2]), &entry.nameEscaped);
        entry.size = fields[3] == "-" ? -1 : fields[3].toLongLong();
        if (fields[4] != "-")
            entry.modified = QDateTime::fromSecsSinceEpoch(fields[4].toLongLong());
        entry.type = typeOf(fields[5]);
        entry.encrypted = fields[6] == "1";
        m_entries.append(std::move(entry));
    } else if (what == "progress" && fields.size() == 3) {
        m_done = fields[1].toLongLong();
        m_total = fields[2].toLongLong();
    } else if (what == "sandbox" && fields.size() == 3) {
        // A 0 in either of the two reported fields sets the flag. Each sandbox line overwrites it.
        m_fewerLimits = fields[1] == "0" || fields[2] == "0";
    } else if (what == "result" && fields.size() >= 3 && !m_hasResult) {
        m_hasResult = true;
        m_resultKind = fields[1];
        m_resultText = QString::fromUtf8(unescaped(fields[2]));
        // The named entry needs both a name and a mark field; with four fields it stays empty.
        if (fields.size() == 5)
            m_resultEntry = DecodeEntryName(unescaped(fields[3]), markOf(fields[4]));
    }
}

QStringList ToolLimitArguments(const ArchiveLimits &limits, bool extracting)
{
    QStringList arguments{QStringLiteral("--memory"), QString::number(limits.memoryBytes), QStringLiteral("--cpu"),
                          QString::number(limits.cpuSeconds)};
    // Checking runs get only the memory and processor limits. Extraction adds the total size,
    // ratio, grace and entry count.
    if (extracting) {
        arguments << QStringLiteral("--total") << QString::number(limits.totalBytes) << QStringLiteral("--ratio")
                  << QString::number(limits.ratio) << QStringLiteral("--grace") << QString::number(limits.graceBytes)
                  << QStringLiteral("--entries") << QString::number(limits.entries);
    }
    return arguments;
}

QString ToolFailure(const ToolProcess::Ending &ending, const ToolAnswer &answer, const ArchiveLimits &limits,
                    const QString &doing)
{
    using How = ToolProcess::Ending::How;
    // A result line outranks the way the process ended. A tool killed for time after writing its
    // result is still judged by that result.
    if (answer.hasResult()) {
        if (answer.resultKind() == "nomemory")
            return doing + QStringLiteral(" ran out of memory");
        if (answer.resultKind() == "failed")
            return doing + QStringLiteral(" failed: ") + answer.resultText();
        return QString();
    }
    switch (ending.how) {
    case How::TimedOut: return doing + QStringLiteral(" did not finish in %1 s").arg(limits.wallSeconds);
    case How::TooMuchOutput: return doing + QStringLiteral(" wrote more than %1 bytes").arg(limits.outputBytes);
    case How::Signalled:
        // code carries the signal number here. SIGXCPU is the signal the processor-time limit
        // delivers.
        if (ending.code == SIGXCPU)
            return doing + QStringLiteral(" used up its %1 s of processor time").arg(limits.cpuSeconds);
        if (ending.code == SIGKILL)
            return doing + QStringLiteral(" was killed (signal %1)").arg(ending.code);
        if (ending.code == SIGSYS)
            return doing + QStringLiteral(" was stopped by the system call filter (signal %1)").arg(ending.code);
        return doing + QStringLiteral(" crashed (signal %1)").arg(ending.code);
    // Falls through to the exit-status text: a normal exit without a result line is still a
    // failure.
    case How::Exited: break;
    }
    return doing + QStringLiteral(" ended without a result (exit status %1)").arg(ending.code);
}
