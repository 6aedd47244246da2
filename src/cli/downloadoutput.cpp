/*
 * Turns the batch's row events into JSON lines on standard output, in row order, and an in-place
 * progress block on standard error. The constructor maps each entry key to every batch row that
 * holds it. rowStarted and progress keep a Transfer under the entry's first line. rowDone ends all
 * of the entry's lines and writes the longest ended run from the front. write and note clear the
 * block before printing, and the throttle redraws it later. finish comes last: it writes the
 * unended lines as stopped and removes the block.
 */
#include "cli/downloadoutput.h"

#include "cli/archivecommands.h"
#include "cli/jsonline.h"
#include "cli/terminaltext.h"
#include "jobs/statustexts.h"

#include <algorithm>
#include <cstdio>

namespace {

// Dry-run rows report Planned; a value outside the switch falls through to "failed".
const char *statusWord(BatchDownload::RowResult result)
{
    switch (result) {
    case BatchDownload::RowResult::Downloaded: return "downloaded";
    case BatchDownload::RowResult::Present: return "skipped";
    case BatchDownload::RowResult::Failed: return "failed";
    case BatchDownload::RowResult::Stopped: return "stopped";
    case BatchDownload::RowResult::Planned: return "planned";
    }
    return "failed";
}

// The JSON word for what the check made of a row's file; none for a row
// whose file was not checked.
const char *checkWord(ArchiveCheckOutcome outcome)
{
    // None gives nullptr, which makes write() leave out the check, entries and checkReason fields.
    switch (outcome) {
    case ArchiveCheckOutcome::Checked: return "checked";
    case ArchiveCheckOutcome::Damaged: return "damaged";
    case ArchiveCheckOutcome::NotArchive: return "notArchive";
    case ArchiveCheckOutcome::Unchecked: return "unchecked";
    case ArchiveCheckOutcome::None: break;
    }
    return nullptr;
}

// A failed row's line on standard error: what the check found, when it
// was the check that failed it.
QString failureText(const BatchDownload::RowReport &report)
{
    // Only a check failure wraps the error in the check's wording; any other failure shows the
    // error as the batch gave it.
    switch (report.check) {
    case ArchiveCheckOutcome::Damaged: return ArchiveFailureText(ArchiveCheckResult::Kind::Damaged, report.error);
    case ArchiveCheckOutcome::NotArchive: return ArchiveFailureText(ArchiveCheckResult::Kind::NotArchive, report.error);
    default: return report.error;
    }
}

void writeError(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    // Flushed at once so each escape sequence and line reaches the terminal whole, between the
    // JSON lines on standard output.
    std::fflush(stderr);
}

} // namespace

DownloadOutput::DownloadOutput(const QVector<ResultItem> &batchRows, const StderrUse &stderrUse,
                               std::function<void()> outputClosed)
    : m_redrawn(stderrUse.redraw)
    , m_outputClosed(std::move(outputClosed))
    , m_lines(batchRows.size())
    , m_redraw(RedrawIntervalMs, [this] { draw(); })
{
    // An entry may sit in several rows: rows [A, B, A] give A→{0, 2} and B→{1} in the multi-hash.
    for (int i = 0; i < batchRows.size(); ++i) {
        m_positions.insert(batchRows[i].key(), i);
        m_lines[i].name = batchRows[i].name;
        m_lines[i].report.entry = batchRows[i];
    }
    m_elapsed.start();
}

DownloadOutput::~DownloadOutput()
{
    clear();
}

int DownloadOutput::firstLine(const EntryKey &entry) const
{
    // The values of one key come out of the multi-hash one after another, but not in index order,
    // so the smallest is kept: {2, 0} gives 0. An entry outside the batch gives -1.
    int first = -1;
    for (auto it = m_positions.find(entry); it != m_positions.cend() && it.key() == entry; ++it)
        first = first < 0 ? it.value() : std::min(first, it.value());
    return first;
}

void DownloadOutput::rowStarted(const ResultItem &entry)
{
    const int line = firstLine(entry.key());
    // An entry that is not in the batch is ignored.
    if (line < 0)
        return;
    // operator[] creates the transfer and starts its clock; a later progress call finds it under
    // the same first line.
    m_inFlight[line].started.start();
    if (m_redrawn)
        m_redraw.changed();
}

void DownloadOutput::progress(const ResultItem &entry, qint64 downloaded, qint64 size)
{
    // A progress call before rowStarted, or for an unknown entry (key -1), finds no transfer and
    // is dropped.
    const auto it = m_inFlight.find(firstLine(entry.key()));
    if (it == m_inFlight.end())
        return;
    it->downloaded = downloaded;
    it->size = size;
    if (m_redrawn)
        m_redraw.changed();
}

void DownloadOutput::rowDone(const BatchDownload::RowReport &report, const ArchiveExtractResult *extracted)
{
    const EntryKey entry = report.entry.key();
    const int first = firstLine(entry);
    bool told = false;
    for (auto it = m_positions.find(entry); it != m_positions.end() && it.key() == entry; ++it) {
        Line &line = m_lines[it.value()];
        // Lines that have already ended are skipped, so a second report for the entry counts
        // nothing twice.
        if (line.ended)
            continue;
        line.report = report;
        // Only the first line, the one actually worked on, takes the extraction's folder or error.
        if (extracted && it.value() == first) {
            if (extracted->kind == ArchiveExtractResult::Kind::Extracted)
                line.extractedFolder = extracted->folder;
            else
                line.extractError = ExtractFailureText(*extracted);
        }
        // The entry was worked on once, for its first row.
        if (it.value() != first) {
            // Later lines keep the copied report's path, so they name the first row's file as
            // skipped.
            line.report.result = BatchDownload::RowResult::Present;
            line.report.error.clear();
        }
        line.ended = true;
        ++m_ended;
        told = true;
    }
    // Notes and counters follow only when some line newly ended.
    if (!told)
        return;
    if (report.result == BatchDownload::RowResult::Failed)
        note(QStringLiteral("tarnwick-cli: %1: %2").arg(report.entry.name, failureText(report)));
    if (report.check == ArchiveCheckOutcome::Unchecked)
        ++m_unchecked;
    if (extracted && extracted->kind != ArchiveExtractResult::Kind::Extracted) {
        ++m_notExtracted;
        note(QStringLiteral("tarnwick-cli: %1: not extracted: %2").arg(report.entry.name, ExtractFailureText(*extracted)));
    }
    // take() removes the transfer and moves its bytes into the ended total; a row that never
    // started adds a default Transfer's 0.
    m_endedBytes += m_inFlight.take(firstLine(entry)).downloaded;
    while (m_written < m_lines.size() && m_lines[m_written].ended)
        write(m_lines[m_written++]);
    if (m_redrawn)
        m_redraw.changed();
}

void DownloadOutput::note(const QString &text)
{
    clear();
    PrintError(text);
    if (m_redrawn)
        m_redraw.changed();
}

void DownloadOutput::finish()
{
    m_redraw.reset();
    for (; m_written < m_lines.size(); ++m_written) {
        Line &line = m_lines[m_written];
        // A line that never ended keeps the batch row set by the constructor and is written as
        // stopped.
        if (!line.ended)
            line.report.result = BatchDownload::RowResult::Stopped;
        write(line);
    }
    m_inFlight.clear();
    clear();
}

void DownloadOutput::write(const Line &line)
{
    // Once closed, no line is written, so the callback cannot run twice.
    if (m_closed)
        return;
    // The block is erased first so the JSON line does not land among its lines when both streams
    // share a terminal.
    clear();
    JsonLine json;
    json.add("name", line.name)
        .add("file", line.report.path)
        .add("status", QString::fromLatin1(statusWord(line.report.result)));
    if (line.report.result == BatchDownload::RowResult::Failed)
        json.add("error", line.report.error);
    // A repeat of an entry tells nothing of its file's check.
    const bool worked = line.report.result == BatchDownload::RowResult::Downloaded
        || line.report.result == BatchDownload::RowResult::Failed;
    if (const char *check = worked ? checkWord(line.report.check) : nullptr) {
        json.add("check", QString::fromLatin1(check)).add("entries", qint64(line.report.entries.size()));
        if (line.report.check == ArchiveCheckOutcome::Unchecked)
            json.add("checkReason", line.report.checkReason);
    }
    if (!line.extractedFolder.isEmpty())
        json.add("extracted", line.extractedFolder);
    if (!line.extractError.isEmpty())
        json.add("extractError", line.extractError);
    // A failed print or flush means the reader has gone.
    if (!json.print() || std::fflush(stdout) != 0) {
        m_closed = true;
        if (m_outputClosed)
            m_outputClosed();
    }
}

// "  37.0 %    1.2 MB  850.0 KB/s  NAME" a transfer, then
// "12 of 100 rows  34.5 MB  1.1 MB/s".
void DownloadOutput::draw()
{
    if (!m_redrawn)
        return;
    QStringList lines;
    // The total counts finished rows' bytes plus what each transfer has so far.
    qint64 bytes = m_endedBytes;
    for (auto it = m_inFlight.cbegin(); it != m_inFlight.cend(); ++it) {
        const Transfer &transfer = it.value();
        bytes += transfer.downloaded;
        // An unknown size (0 or less) shows "?".
        const QString percent = transfer.size > 0 ? PercentFigure(DownloadPercent(transfer.downloaded, transfer.size))
                                                  : QStringLiteral("?");
        // A zero elapsed time gives speed 0 rather than a division by zero.
        const double transferSeconds = transfer.started.elapsed() / 1000.0;
        lines << QStringLiteral("%1  %2  %3  %4")
                     .arg(percent, 7)
                     .arg(ByteSizeText(transfer.downloaded), 8)
                     .arg(SpeedText(transferSeconds > 0 ? transfer.downloaded / transferSeconds : 0), 10)
                     .arg(m_lines[it.key()].name);
    }
    const double seconds = m_elapsed.elapsed() / 1000.0;
    lines << QStringLiteral("%1 of %2 rows  %3  %4")
                 .arg(m_ended)
                 .arg(m_lines.size())
                 .arg(ByteSizeText(double(bytes)))
                 .arg(SpeedText(seconds > 0 ? bytes / seconds : 0));
    // With wrapping off, a line too long for the terminal is cut at its
    // edge rather than taking two rows, so the block's height is its
    // line count.
    QByteArray out = "\033[?7l";
    // The cursor is left on the block's last line with no newline, so with 3 lines shown it moves
    // up 2; "\r\033[J" then erases from the block's start down.
    if (m_shownLines > 1)
        out += "\033[" + QByteArray::number(m_shownLines - 1) + 'A';
    out += "\r\033[J";
    for (int i = 0; i < lines.size(); ++i)
        out += (i > 0 ? "\n" : "") + TerminalText(lines[i]);
    out += "\033[?7h";
    writeError(out);
    // The new height tells the next draw or clear how far up to go.
    m_shownLines = int(lines.size());
}

void DownloadOutput::clear()
{
    // Nothing has been drawn, so no escapes are written; output that is not redrawn never gets
    // any.
    if (m_shownLines == 0)
        return;
    QByteArray out;
    if (m_shownLines > 1)
        out += "\033[" + QByteArray::number(m_shownLines - 1) + 'A';
    out += "\r\033[J";
    writeError(out);
    m_shownLines = 0;
}
