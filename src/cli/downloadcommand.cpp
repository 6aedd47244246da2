#include "cli/downloadcommand.h"

#include "cli/jsonline.h"
#include "cli/listcommand.h"
#include "cli/stderrpanels.h"
#include "util/stopsignals.h"
#include "cli/terminaltext.h"
#include "jobs/batchdownload.h"
#include "jobs/downloadhistory.h"
#include "model/resultmodel.h"
#include "model/search.h"
#include "session/session.h"
#include "web/websession.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {

const char *statusWord(BatchDownload::RowResult result)
{
    switch (result) {
    case BatchDownload::RowResult::Downloaded: return "downloaded";
    case BatchDownload::RowResult::Present: return "skipped";
    case BatchDownload::RowResult::Failed: return "failed";
    case BatchDownload::RowResult::Stopped: return "stopped";
    }
    return "failed";
}

} // namespace

int runDownloadCommand(const CommandArgs &args, Session &session)
{
    const QString &key = args.positional.at(0);
    const QString folder = QDir(args.positional.at(1)).absolutePath();
    const QString match = args.options.value(QStringLiteral("match"));
    if (!QDir().mkpath(folder)) {
        PrintError(QStringLiteral("tarnwick-cli: cannot make the folder ") + folder);
        return 2;
    }

    // The listing and the downloads share the session's connections.
    int listingEnd = 0;
    const int listed = listCategory(key, args, session, listingEnd);
    ResultModel &list = session.rows();
    if (listed != 0)
        return listed;
    // The rows the search in results finds; every row when there is no word.
    MarkMatches(list, match);

    StderrPanels panels;
    BatchDownload batch(list, session.catalog(), session.web(), session.limits(), panels);
    const auto historyFailed = [](const QString &path, const QString &error) {
        PrintError(QStringLiteral("tarnwick-cli: the download history %1 cannot be used (%2); going on without it")
                       .arg(path, error));
    };
    DownloadHistory &history = *session.history();
    if (!history.isOpen())
        historyFailed(history.path(), history.error());
    batch.setHistory(&history);
    QObject::connect(&batch, &BatchDownload::historyFailed, historyFailed);

    QObject::connect(&batch, &BatchDownload::rowDone, [&](const BatchDownload::RowReport &report) {
        JsonLine line;
        line.add("name", list.field(report.row, Field::Name))
            .add("file", report.path)
            .add("status", QString::fromLatin1(statusWord(report.result)));
        if (report.result == BatchDownload::RowResult::Failed)
            line.add("error", report.error);
        line.print();
        std::fflush(stdout);
    });

    // Nothing is counted when no batch started (no row matched).
    BatchResult result;
    {
        // Ctrl-C, SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (the
        // reader of the output went) stop the batch like the stop button; the running
        // transfer ends within moments and leaves nothing in the folder.
        const StopSignals stopSignals([&batch] { batch.stop(); });
        if (!stopSignals.active()) {
            std::fprintf(stderr, "tarnwick-cli: cannot catch Ctrl-C\n");
            return 1;
        }
        QObject::connect(&batch, &BatchDownload::finished, [&result](const BatchResult &r) {
            result = r;
            QCoreApplication::exit(0);
        });
        switch (batch.start(folder)) {
        case BatchDownload::StartResult::Started:
            QCoreApplication::exec();
            break;
        case BatchDownload::StartResult::UnwritableFolder:
            PrintError(QStringLiteral("tarnwick-cli: cannot write into the folder ") + folder);
            return 1;
        case BatchDownload::StartResult::NothingChecked:
        case BatchDownload::StartResult::Busy:
            break;
        }
    }
    if (result.stopped)
        PrintError(QStringLiteral("tarnwick-cli: stopped"));

    std::fprintf(stderr, "downloaded %d, skipped %d, failed %d\n", result.downloaded, result.present, result.failed);
    // Failed rows tell more than an incomplete listing (which was told above).
    return result.failed > 0 || result.stopped ? 1 : listingEnd;
}
