#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// One entry of an archive, as the archive tool read it.
struct ArchiveEntry
{
    enum class Type { File, Directory, Symlink, Hardlink, Other };

    // The name for people: UTF-8 where the archive marks it so (or, in a
    // format without such a mark, where its bytes are valid UTF-8), GBK
    // otherwise; when that gives no sensible text (invalid sequences,
    // control or private-use characters), the stored bytes with every one
    // outside printable ASCII, and the backslash, written \xNN.
    QString name;
    // The bytes the archive stores.
    QByteArray storedName;
    bool nameEscaped = false;
    qint64 size = -1;   // unknown below 0
    QDateTime modified; // invalid when unknown
    Type type = Type::Other;
    bool encrypted = false;
};

// The limits one run of the archive tool works under. Every run is held to
// the first four; extraction to the rest too.
struct ArchiveLimits
{
    // The tool's address space, so that a crafted archive cannot take the
    // machine's memory.
    qint64 memoryBytes = qint64(512) << 20;
    int cpuSeconds = 120;
    // The wall-clock time, from the start to the last line.
    int wallSeconds = 300;
    // What the tool may write to the program: the entry list, mostly.
    qint64 outputBytes = qint64(16) << 20;
    // Extraction: the most bytes written in all, ...
    qint64 totalBytes = qint64(4) << 30;
    // ... and no more than `ratio` times the archive's size, past the first
    // `graceBytes` (an archive bomb packs far tighter than source code; 0:
    // the grace alone) ...
    int ratio = 100;
    qint64 graceBytes = qint64(10) << 20;
    // ... in at most this many entries.
    int entries = 100000;
};

// How a check or a listing of an archive ended.
struct ArchiveCheckResult
{
    enum class Kind {
        // Check: every entry read through and verified.
        Checked,
        // List: every header read.
        Listed,
        // A checksum or structure error, or the data ends early: libarchive's
        // text in `reason`.
        Damaged,
        // No archive format is recognised (a web page saved as .rar, an
        // empty file).
        NotArchive,
        // Encrypted entries, or a format or method that cannot be read: the
        // entries hold what could be read of the names.
        Unchecked,
        // The check itself failed: the tool could not be started, crashed,
        // ran out of memory, processor time or wall-clock time, or wrote too
        // much; `reason` says which.
        Failed,
    };

    Kind kind = Kind::Failed;
    QString reason;
    QVector<ArchiveEntry> entries;
    // The kernel had no Landlock or no seccomp for the tool: it ran under
    // the resource limits and the rest only.
    bool fewerLimits = false;
};

// What the check of a downloaded archive made of it, as a batch reports
// it: None for a row with no file checked (no file, a file that stood in the
// folder before, a check turned off); Unchecked also for a check that
// failed, was stopped or could not run.
enum class ArchiveCheckOutcome { None, Checked, Damaged, NotArchive, Unchecked };

// How an extraction ended.
struct ArchiveExtractResult
{
    enum class Kind {
        // `folder` holds everything the archive holds.
        Extracted,
        // An entry broke a rule (a path out of the folder, a link out, a
        // device, too many bytes): `reason` names it. Nothing is left.
        Refused,
        // As for a check; nothing is left behind.
        Damaged,
        NotArchive,
        Unchecked,
        Failed,
    };

    Kind kind = Kind::Failed;
    QString reason;
    // The new folder, when extracted.
    QString folder;
    // The entries written, in the archive's order.
    QVector<ArchiveEntry> entries;
    bool fewerLimits = false;
};
