#pragma once

#include "jobs/batchdownload.h"
#include "util/throttle.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QString>
#include <QVector>

// What `download` writes while its batch runs.
//
// Standard output gets one JSON line a row of the batch, in row order: a
// row's line goes out once it and every row before it have ended, however
// many are in flight. Rows are told by their entries: the rows of an entry
// the batch holds twice get its report both. A row that never started (a
// stop came first) is written as "stopped" at the end.
//
// On a terminal, standard error shows the transfers in flight, a line each,
// and a total line below them (rows ended of all, bytes, speed), redrawn in
// place at most every RedrawIntervalMs and taken away before any other line
// is written. Elsewhere nothing of it is written.
class DownloadOutput
{
public:
    // `batchRows`: the rows of the batch (the checked ones), in order.
    DownloadOutput(const QVector<ResultItem> &batchRows, bool terminal);
    ~DownloadOutput();
    DownloadOutput(const DownloadOutput &) = delete;
    DownloadOutput &operator=(const DownloadOutput &) = delete;

    static constexpr int RedrawIntervalMs = 100;

    void rowStarted(const ResultItem &entry);
    void progress(const ResultItem &entry, qint32 downloaded, qint32 size);
    void rowDone(const BatchDownload::RowReport &report);
    // A line of its own on standard error, above the transfers.
    void note(const QString &text);
    // Writes what is left, the rows that never started as stopped, and
    // takes the transfers away.
    void finish();

private:
    struct Transfer
    {
        qint32 downloaded = 0;
        qint32 size = 0;
        QElapsedTimer started; // its speed is over its whole time so far
    };
    struct Line
    {
        QString name;
        BatchDownload::RowReport report;
        bool ended = false;
    };

    // The first line of an entry, or -1.
    int firstLine(const EntryKey &entry) const;
    void write(const Line &line);
    void draw();
    void clear();

    bool m_terminal;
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
};
