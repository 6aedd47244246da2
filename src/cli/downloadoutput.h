#pragma once

#include "cli/commands.h"
#include "jobs/archiveresult.h"
#include "jobs/batchdownload.h"
#include "util/throttle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

#include <functional>

// What `download` writes while its batch runs.
//
// Standard output gets one JSON line a row of the batch, in row order: a
// row's line goes out once it and every row before it have ended, however
// many are in flight. Rows are told by their entries: the batch works on
// an entry once, and a later row of the same entry is "skipped" with the
// first row's file. A row that never started (a stop came first) is
// written as "stopped" at the end. A failed row's reason also goes to
// standard error, a line each: "tarnwick-cli: NAME: REASON".
//
// Where standard error takes progress drawn in place (StderrUse::redraw),
// it shows the transfers in flight, a line each, and a total line below
// them (rows ended of all, bytes, speed), redrawn at most every
// RedrawIntervalMs; every other line written meanwhile goes through note(),
// which takes the block away, writes the line and draws the block below it.
//
// Once standard output cannot be written, nothing more is, and
// `outputClosed` runs once.
class DownloadOutput
{
public:
    // `batchRows`: the rows of the batch (the checked ones), in order.
    DownloadOutput(const QVector<ResultItem> &batchRows, const StderrUse &stderrUse,
                   std::function<void()> outputClosed = {});
    ~DownloadOutput();
    DownloadOutput(const DownloadOutput &) = delete;
    DownloadOutput &operator=(const DownloadOutput &) = delete;

    static constexpr int RedrawIntervalMs = 100;

    void rowStarted(const ResultItem &entry);
    void progress(const ResultItem &entry, qint64 downloaded, qint64 size);
    // With `extracted`, the row's archive was also extracted (or was not).
    void rowDone(const BatchDownload::RowReport &report, const ArchiveExtractResult *extracted = nullptr);
    // A line of its own on standard error, above the transfers.
    void note(const QString &text);
    // Writes what is left, the rows that never started as stopped, and
    // takes the transfers away.
    void finish();
    // Rows downloaded whose archives could not be verified, or extracted.
    int unchecked() const { return m_unchecked; }
    int notExtracted() const { return m_notExtracted; }

private:
    struct Transfer
    {
        qint64 downloaded = 0;
        qint64 size = 0;
        QElapsedTimer started; // its speed is over its whole time so far
    };
    struct Line
    {
        QString name;
        BatchDownload::RowReport report;
        bool ended = false;
        // For an extracted row: the folder, or why there is none.
        QString extractedFolder;
        QString extractError;
    };

    // The first line of an entry, or -1.
    int firstLine(const EntryKey &entry) const;
    void write(const Line &line);
    void draw();
    void clear();

    bool m_redrawn;
    std::function<void()> m_outputClosed;
    bool m_closed = false;
    // The batch's rows in order, and the lines of each entry among them.
    QVector<Line> m_lines;
    QMultiHash<EntryKey, int> m_positions;
    int m_written = 0; // lines written so far, from the first
    int m_ended = 0;
    QMap<int, Transfer> m_inFlight; // by first line, so in row order
    qint64 m_endedBytes = 0;
    QElapsedTimer m_elapsed;
    Throttle m_redraw;
    int m_shownLines = 0;
    int m_unchecked = 0;
    int m_notExtracted = 0;
};
