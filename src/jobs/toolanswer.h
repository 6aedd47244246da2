#pragma once

#include "jobs/archiveresult.h"
#include "jobs/toolprocess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// The name of an archive entry from its stored bytes and the archive's mark
// ('u' UTF-8, 'l' the legacy code page, '-' no mark): see ArchiveEntry.
QString DecodeEntryName(const QByteArray &stored, char mark, bool *escaped = nullptr);

// What the archive tool answers, taken a line at a time as it comes (the
// protocol is described in src/archivetool/protocol.h). Lines that are not
// of the protocol are passed over.
class ToolAnswer
{
public:
    // One line, without its line feed.
    void take(const QByteArray &line);

    // The sandbox line came and named fewer than all layers.
    bool fewerLimits() const { return m_fewerLimits; }
    QVector<ArchiveEntry> &entries() { return m_entries; }
    // Bytes of the archive read, of its size; both 0 before the first
    // progress line.
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    // The result line came: its kind, its text, and the entry it names (an
    // empty name when none).
    bool hasResult() const { return m_hasResult; }
    const QByteArray &resultKind() const { return m_resultKind; }
    const QString &resultText() const { return m_resultText; }
    const QString &resultEntry() const { return m_resultEntry; }

private:
    bool m_fewerLimits = false;
    QVector<ArchiveEntry> m_entries;
    qint64 m_done = 0;
    qint64 m_total = 0;
    bool m_hasResult = false;
    QByteArray m_resultKind;
    QString m_resultText;
    QString m_resultEntry;
};

// The tool's limit options for `limits`; with those of extraction when
// `extracting`.
QStringList ToolLimitArguments(const ArchiveLimits &limits, bool extracting);

// Why a run of the tool failed as a run, for `doing` ("the check", ...):
// it ended without a result line (crashed, killed by a limit, timed out,
// wrote too much), or its result says it ran out of memory or failed. Empty
// when the answer's result stands.
QString ToolFailure(const ToolProcess::Ending &ending, const ToolAnswer &answer, const ArchiveLimits &limits,
                    const QString &doing);
