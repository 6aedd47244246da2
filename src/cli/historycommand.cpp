/*
 * Reads the session's download history and writes each entry as one JSON line on standard output,
 * or reports on standard error why it cannot be read.
 */
#include "cli/historycommand.h"

#include "cli/jsonline.h"
#include "cli/terminaltext.h"
#include "session/session.h"
#include "store/downloadhistory.h"

#include <cstdio>

int runHistoryCommand(const CommandArgs &, Session &session)
{
    DownloadHistory &history = *session.history();
    const QList<DownloadHistory::Entry> entries = history.entries();
    // A history that is not open, or is still busy, prints its path and read error instead of any
    // entries, and the command returns 1.
    if (!history.isOpen() || history.isBusy()) {
        PrintError(QStringLiteral("tarnwick-cli: the download history %1 cannot be read (%2)")
                       .arg(history.path(), history.readError()));
        return 1;
    }
    for (const DownloadHistory::Entry &e : entries) {
        JsonLine()
            .add("site", e.site)
            .add("fileId", e.fileId)
            .add("pageUrl", e.pageUrl)
            .add("file", e.path)
            .add("size", e.size)
            .add("sha256", e.sha256)
            .add("time", e.time.toString(Qt::ISODateWithMs))
            .print();
    }
    return 0;
}
