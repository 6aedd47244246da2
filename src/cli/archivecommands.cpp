/*
 * Runs the contents and extract commands. Each checks its arguments, then drives an archive job on
 * the event loop until the job ends or a stop signal arrives, and prints the outcome as JSON lines
 * on standard output, with errors on standard error. The contents command answers from the index
 * instead when the index knows the file unchanged. The failure texts give each result kind one
 * wording that both commands share.
 */
#include "cli/archivecommands.h"

#include "cli/jsonline.h"
#include "cli/terminaltext.h"
#include "jobs/archivecheck.h"
#include "jobs/archiveextract.h"
#include "session/session.h"
#include "store/entryindex.h"
#include "util/stopsignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThreadPool>

namespace {

// Other, and any value outside the named cases, falls through to "other".
const char *typeName(ArchiveEntry::Type type)
{
    switch (type) {
    case ArchiveEntry::Type::File: return "file";
    case ArchiveEntry::Type::Directory: return "directory";
    case ArchiveEntry::Type::Symlink: return "symlink";
    case ArchiveEntry::Type::Hardlink: return "hardlink";
    case ArchiveEntry::Type::Other: break;
    }
    return "other";
}

} // namespace

// Checked and Listed are not failures, so their reason passes through without a prefix.
QString ArchiveFailureText(ArchiveCheckResult::Kind kind, const QString &reason)
{
    switch (kind) {
    case ArchiveCheckResult::Kind::Damaged: return QStringLiteral("the archive is damaged: ") + reason;
    case ArchiveCheckResult::Kind::NotArchive: return QStringLiteral("not an archive: ") + reason;
    case ArchiveCheckResult::Kind::Unchecked: return QStringLiteral("the archive cannot be read whole: ") + reason;
    case ArchiveCheckResult::Kind::Failed: return QStringLiteral("the archive tool failed: ") + reason;
    case ArchiveCheckResult::Kind::Checked:
    case ArchiveCheckResult::Kind::Listed: break;
    }
    return reason;
}

// Every failure kind except Refused borrows the wording of the matching check kind, so both
// commands describe the same trouble alike.
QString ExtractFailureText(const ArchiveExtractResult &result)
{
    switch (result.kind) {
    case ArchiveExtractResult::Kind::Refused: return QStringLiteral("refused: ") + result.reason;
    case ArchiveExtractResult::Kind::Damaged: return ArchiveFailureText(ArchiveCheckResult::Kind::Damaged, result.reason);
    case ArchiveExtractResult::Kind::NotArchive:
        return ArchiveFailureText(ArchiveCheckResult::Kind::NotArchive, result.reason);
    case ArchiveExtractResult::Kind::Unchecked:
        return ArchiveFailureText(ArchiveCheckResult::Kind::Unchecked, result.reason);
    case ArchiveExtractResult::Kind::Failed: return ArchiveFailureText(ArchiveCheckResult::Kind::Failed, result.reason);
    case ArchiveExtractResult::Kind::Extracted: break;
    }
    return result.reason;
}

namespace {

// Returns false when the line could not be written, which ends the caller's loop. An invalid date
// prints as the empty text and a valid one as UTC ISO; escaped and encrypted appear only when
// true.
bool printEntry(const ArchiveEntry &entry)
{
    JsonLine line;
    line.add("path", entry.name).add("size", entry.size);
    line.add("date", entry.modified.isValid() ? entry.modified.toUTC().toString(Qt::ISODate) : QString());
    line.add("type", QString::fromLatin1(typeName(entry.type)));
    if (entry.nameEscaped)
        line.add("escaped", true);
    if (entry.encrypted)
        line.add("encrypted", true);
    return line.print();
}

// A folder or an unreadable file fails here with a message; the callers then exit with 2.
bool readable(const QString &file)
{
    const QFileInfo info(file);
    if (info.isFile() && info.isReadable())
        return true;
    PrintError(QStringLiteral("tarnwick-cli: %1 is no file that can be read").arg(file));
    return false;
}

// Runs the event loop until `ended` is set by the job's end or a signal.
template<typename Job>
int runJob(Job &job, bool &ended, const std::function<int()> &onEnd)
{
    // A stop signal cancels the job and leaves the loop with `ended` still false, which is how a
    // stop is told apart from the job's own end.
    const StopSignals stopSignals([&job] {
        job.cancel();
        QCoreApplication::exit(0);
    });
    job.start();
    // A job that ends within start() has called exit() while no loop was running, which Qt
    // ignores, so exec() would wait forever; skipping it avoids that.
    if (!ended)
        QCoreApplication::exec();
    if (!ended) {
        // The tool is killed and what it wrote removed off this thread:
        // that ends before the process does.
        QThreadPool::globalInstance()->waitForDone();
        PrintError(QStringLiteral("tarnwick-cli: stopped"));
        // For example, Ctrl-C is signal 2 and gives 130.
        return 128 + stopSignals.first();
    }
    return onEnd();
}

// What the index kept of the archive at `file`, when it knows the file as
// it is now (not changed since); none otherwise.
std::optional<ArchiveContents> indexedContents(const QString &file, Session &session)
{
    const QFileInfo info(file);
    const std::optional<QVector<ArchiveContents>> known = session.index()->contentsAt(info.absoluteFilePath());
    // Only the first record counts, and a file modified after it was stored (stored at 10:00,
    // changed at 10:05) is read again by the tool.
    if (!known || known->isEmpty() || info.lastModified() > known->first().stored)
        return std::nullopt;
    return known->first();
}

} // namespace

int runContentsCommand(const CommandArgs &args, Session &session)
{
    const QString &file = args.positional.at(0);
    if (!readable(file))
        return 2;
    // The index has the files (not the folders) of an archive it was told
    // of, with their sizes; the dates are for a reading.
    if (const std::optional<ArchiveContents> known = indexedContents(file, session)) {
        // A failed print ends the output early, yet the command still exits 0.
        for (const ContentFile &content : known->files) {
            JsonLine line;
            line.add("path", content.path).add("size", content.size).add("date", QString());
            if (!line.add("type", QStringLiteral("file")).print())
                break;
        }
        return 0;
    }
    ArchiveCheck list(file, ArchiveCheck::Mode::List);
    ArchiveCheckResult result;
    bool ended = false;
    // Keeps the job's end for after the loop, then leaves the loop.
    QObject::connect(&list, &ArchiveCheck::finished, [&](const ArchiveCheckResult &r) {
        result = r;
        ended = true;
        QCoreApplication::exit(0);
    });
    return runJob(list, ended, [&] {
        // What could be read of the names is printed whatever the ending.
        for (const ArchiveEntry &entry : result.entries) {
            if (!printEntry(entry))
                return 0;
        }
        // Any other kind has already had its readable entries printed above; it then fails with 1
        // and the reason.
        if (result.kind == ArchiveCheckResult::Kind::Listed)
            return 0;
        PrintError(QStringLiteral("tarnwick-cli: %1: %2").arg(file, ArchiveFailureText(result.kind, result.reason)));
        return 1;
    });
}

int runExtractCommand(const CommandArgs &args, Session &)
{
    const QString &file = args.positional.at(0);
    // value() gives the empty text when no folder was given, which means beside the archive.
    const QString into = args.positional.value(1);
    if (!readable(file))
        return 2;
    // A given folder must already exist; a missing one is a usage error.
    if (!into.isEmpty() && !QFileInfo(into).isDir()) {
        PrintError(QStringLiteral("tarnwick-cli: %1 is no folder").arg(into));
        return 2;
    }
    ArchiveExtract extract(file, into);
    ArchiveExtractResult result;
    bool ended = false;
    QObject::connect(&extract, &ArchiveExtract::finished, [&](const ArchiveExtractResult &r) {
        result = r;
        ended = true;
        QCoreApplication::exit(0);
    });
    return runJob(extract, ended, [&] {
        const bool done = result.kind == ArchiveExtractResult::Kind::Extracted;
        JsonLine line;
        line.add("file", QFileInfo(file).absoluteFilePath())
            .add("folder", result.folder)
            .add("status", done ? QStringLiteral("extracted") : QStringLiteral("failed"))
            .add("entries", qint64(result.entries.size()));
        if (!done)
            line.add("error", ExtractFailureText(result));
        // The result of the print is ignored: the exit code depends on the extraction alone.
        line.print();
        if (!done)
            PrintError(QStringLiteral("tarnwick-cli: %1: %2").arg(file, ExtractFailureText(result)));
        return done ? 0 : 1;
    });
}
