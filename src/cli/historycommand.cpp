#include "cli/historycommand.h"

#include "cli/terminaltext.h"
#include "download/downloadhistory.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int runHistoryCommand(const QStringList &args, const Config &)
{
    if (!args.isEmpty()) {
        std::fprintf(stderr, "usage: tarnwick-cli history\n");
        return 2;
    }
    DownloadHistory history(DownloadHistory::standardPath());
    const QList<DownloadHistory::Entry> entries = history.entries();
    if (!history.isOpen()) {
        PrintError(QStringLiteral("tarnwick-cli: the download history %1 cannot be read (%2)")
                       .arg(history.path(), history.error()));
        return 1;
    }
    for (const DownloadHistory::Entry &e : entries) {
        const QJsonObject line{{"site", e.site},
                               {"fileId", e.fileId},
                               {"pageUrl", e.pageUrl},
                               {"file", e.path},
                               {"size", e.size},
                               {"sha256", e.sha256},
                               {"time", e.time.toString(Qt::ISODateWithMs)}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
    return 0;
}
