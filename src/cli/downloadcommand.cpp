#include "cli/downloadcommand.h"

#include "cli/categorylisting.h"
#include "cli/downloadoutput.h"
#include "cli/rowextractions.h"
#include "cli/rowsinput.h"
#include "cli/stderrpanels.h"
#include "cli/terminaltext.h"
#include "jobs/batchdownload.h"
#include "model/resultmodel.h"
#include "model/search.h"
#include "session/session.h"
#include "store/downloadhistory.h"
#include "util/stopsignals.h"
#include "web/websession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QThreadPool>

#include <cstdio>
#include <memory>

namespace {

// Reads the rows of --from into the session's rows; 0, or 2 with a message.
int readRows(const QString &from, Session &session)
{
    const bool standardInput = from == QLatin1String("-");
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> file(
        standardInput ? nullptr : std::fopen(QFile::encodeName(from).constData(), "rb"), &std::fclose);
    const QString shown = standardInput ? QStringLiteral("standard input") : from;
    if (!standardInput && !file) {
        PrintError(QStringLiteral("tarnwick-cli: cannot open %1").arg(shown));
        return 2;
    }
    QString error;
    const std::optional<QVector<ResultItem>> rows =
        ReadInputRows(standardInput ? stdin : file.get(), session.catalog(), error);
    if (!rows) {
        PrintError(QStringLiteral("tarnwick-cli: the rows of %1 cannot be used: %2").arg(shown, error));
        return 2;
    }
    session.rows().clear();
    session.rows().appendRows(*rows);
    return 0;
}

} // namespace

int runDownloadCommand(const CommandArgs &args, Session &session)
{
    const bool fromInput = args.options.contains(QStringLiteral("from"));
    const QString folder = QDir(args.positional.last()).absolutePath();
    const QString match = args.options.value(QStringLiteral("match"));
    // Checked against 1 to 16 with the command line.
    const int jobs = args.options.value(QStringLiteral("jobs"), QStringLiteral("4")).toInt();
    const bool dryRun = args.options.contains(QStringLiteral("dry-run"));
    // A dry run makes nothing, its folder included.
    if (!dryRun && !QDir().mkpath(folder)) {
        PrintError(QStringLiteral("tarnwick-cli: cannot make the folder ") + folder);
        return 2;
    }
    // The listing keeps as many pages in flight as the batch keeps rows, each
    // with one request at a time: the limit only makes sure of it.
    if (!session.web().setMaxHostConnections(jobs))
        PrintError(QStringLiteral("tarnwick-cli: cannot limit the connections to a host"));

    // The listing and the downloads share the session's connections.
    int listingEnd = 0;
    // A note on standard error: a line of its own, and during the batch one
    // that its progress block keeps in view. The index may fail after the
    // command has returned, while main() waits for it: the note outlives it.
    const auto tell = std::make_shared<std::function<void(const QString &)>>(PrintError);
    // The index takes the listing and what each downloaded archive holds;
    // rows read from a file and planned only give it nothing.
    IndexWriter *writer = args.options.contains(QStringLiteral("no-index")) || (fromInput && dryRun)
        ? nullptr
        : openIndexWriter(session, [tell](const QString &line) { (*tell)(line); });
    const int got = fromInput ? readRows(args.options.value(QStringLiteral("from")), session)
                              : listCategory(args.positional.at(0), args, session, writer, listingEnd);
    if (got != 0)
        return got;
    ResultModel &list = session.rows();
    // The rows the search in results finds; every row when there is no word.
    MarkMatches(list, match);
    QVector<ResultItem> batchRows;
    for (const ResultItem &row : list.rows()) {
        if (row.checked)
            batchRows << row;
    }

    // The batch's texts are for the window; here the output tells each row.
    NoPanels panels;
    BatchDownload batch(list, session.catalog(), session.web(), session.limits(), panels);
    batch.setMaxInFlight(jobs);
    batch.setDryRun(dryRun);
    batch.setCheckArchives(!args.options.contains(QStringLiteral("no-check")));
    // A reader that went takes the rest of the batch with it.
    bool outputClosed = false;
    DownloadOutput output(batchRows, args.stderrUse, [&batch, &outputClosed] {
        outputClosed = true;
        batch.stop();
    });
    *tell = [&output](const QString &line) { output.note(line); };
    const auto tellPlainly = qScopeGuard([tell] { *tell = PrintError; });
    const auto historyFailed = [&output](const QString &path, const QString &error) {
        output.note(QStringLiteral("tarnwick-cli: the download history %1 cannot be used (%2); going on without it")
                        .arg(path, error));
    };
    DownloadHistory &history = *session.history();
    if (!history.isOpen())
        historyFailed(history.path(), history.error());
    batch.setHistory(&history);
    batch.setIndexWriter(writer);
    QObject::connect(&batch, &BatchDownload::historyFailed, historyFailed);
    QObject::connect(&batch, &BatchDownload::rowStarted,
                     [&output](const ResultItem &entry) { output.rowStarted(entry); });
    QObject::connect(&batch, &BatchDownload::transferProgress,
                     [&output](qint64 downloaded, qint64 size, qint64, const ResultItem &entry) {
                         output.progress(entry, downloaded, size);
                     });
    // With --extract, a downloaded archive that is one is unpacked before
    // its row is told; the command ends once the batch and the last
    // extraction have.
    const bool extract = args.options.contains(QStringLiteral("extract"));
    bool batchEnded = false;
    RowExtractions extractions(
        [&output](const BatchDownload::RowReport &report, const ArchiveExtractResult &extracted) {
            output.rowDone(report, &extracted);
        },
        [&batchEnded] {
            if (batchEnded)
                QCoreApplication::exit(0);
        });
    QObject::connect(&batch, &BatchDownload::rowDone, [&](const BatchDownload::RowReport &report) {
        const bool isArchive = report.check == ArchiveCheckOutcome::Checked
            || report.check == ArchiveCheckOutcome::Unchecked;
        if (extract && report.result == BatchDownload::RowResult::Downloaded && isArchive)
            extractions.add(report);
        else
            output.rowDone(report);
    });

    // Nothing is counted when no batch started (no row matched).
    BatchResult result;
    int stopSignal = 0;
    {
        // Ctrl-C, SIGTERM, SIGHUP (the terminal closed) and SIGPIPE (the
        // reader of the output went) stop the batch like the stop button;
        // the transfers end within moments and leave nothing in the folder.
        const StopSignals stopSignals([&batch, &extractions] {
            batch.stop();
            extractions.cancel();
        });
        if (!stopSignals.active()) {
            PrintError(QStringLiteral("tarnwick-cli: cannot catch Ctrl-C"));
            return 1;
        }
        QObject::connect(&batch, &BatchDownload::finished, [&](const BatchResult &r) {
            result = r;
            batchEnded = true;
            if (extractions.isIdle())
                QCoreApplication::exit(0);
        });
        switch (batch.start(folder)) {
        case BatchDownload::StartResult::Started:
            QCoreApplication::exec();
            stopSignal = stopSignals.first();
            break;
        case BatchDownload::StartResult::UnwritableFolder:
            PrintError(QStringLiteral("tarnwick-cli: cannot write into the folder ") + folder);
            return 1;
        case BatchDownload::StartResult::NothingChecked:
        case BatchDownload::StartResult::Busy:
            break;
        }
    }
    // A stopped extraction's hidden folder goes before the process does.
    if (extract)
        QThreadPool::globalInstance()->waitForDone();
    output.finish();
    // A closed output ends the batch quietly; main() ends the process as the
    // closed pipe would.
    if (outputClosed)
        return 1;
    if (result.stopped)
        PrintError(QStringLiteral("tarnwick-cli: stopped"));
    if (args.stderrUse.summary) {
        if (dryRun)
            std::fprintf(stderr, "would download %d, skipped %d\n", result.planned, result.present);
        else
            std::fprintf(stderr, "downloaded %d%s, skipped %d, failed %d\n", result.downloaded,
                         output.unchecked() > 0 ? qPrintable(QStringLiteral(" (%1 unchecked)").arg(output.unchecked()))
                                                : "",
                         result.present, result.failed);
    }
    if (stopSignal != 0)
        return 128 + stopSignal;
    // Failed rows tell more than an incomplete listing (which was told above).
    return result.failed > 0 || result.stopped || output.notExtracted() > 0 ? 1 : listingEnd;
}
