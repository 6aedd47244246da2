#include "cli/downloadcommand.h"

#include "cli/jsonline.h"
#include "cli/listcommand.h"
#include "cli/stopsignals.h"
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

// The batch's window on the command line: the folder is given, panel 2, the
// end message and warnings go to standard error, and no folder is opened.
class CliView : public BatchView
{
public:
    explicit CliView(const QString &folder)
        : m_folder(folder)
    {
    }

    void setDownloadCaption(const QString &) override {}
    void setControlsEnabled(bool) override {}
    void setBatchText(const QString &text) override { PrintError("panel2: " + text); }
    void setProgressValue(int) override {}
    QString GetSaveFolder(const QString &) override { return m_folder; }
    void showEndMessage(const QString &, const QString &text) override
    {
        // One line for each of the message's own line breaks.
        for (const QString &line : text.split(QLatin1String("\r\n")))
            PrintError(line);
    }
    void showWarning(const QString &, const QString &text) override
    {
        warned = true;
        PrintError(text);
    }
    void historyFailed(const QString &path, const QString &error) override
    {
        PrintError(QStringLiteral("tarnwick-cli: the download history %1 cannot be used (%2); going on without it")
                       .arg(path, error));
    }
    void openFolder(const QString &) override {}

    // A warning kept the batch from starting.
    bool warned = false;

private:
    QString m_folder;
};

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
    const int listed = listCategory(key, args, session);
    ResultModel &list = session.rows();
    if (listed != 0)
        return listed;
    // The rows the search in results finds; every row when there is no word.
    MarkMatches(list, match);

    CliView view(folder);
    BatchDownload batch(list, session.web(), session.limits(), view);
    DownloadHistory &history = *session.history();
    if (!history.isOpen())
        view.historyFailed(history.path(), history.error());
    batch.setHistory(&history);
    const Site *site = session.catalog().siteOfCategory(key);

    QObject::connect(&batch, &BatchDownload::rowDone,
                     [&](int row, BatchDownload::RowResult result, const QString &path) {
                         JsonLine()
                             .add("name", list.field(row, Field::Name))
                             .add("file", path)
                             .add("status", QString::fromLatin1(statusWord(result)))
                             .print();
                         std::fflush(stdout);
                     });

    // Nothing is counted when no batch started (a folder that cannot be written).
    BatchResult result;
    {
        // Ctrl-C and SIGTERM stop the batch like the stop button; the running
        // transfer ends within moments and leaves nothing in the folder.
        const StopSignals stopSignals([&] {
            if (batch.isRunning())
                batch.startOrStop(site);
        });
        if (!stopSignals.active()) {
            std::fprintf(stderr, "tarnwick-cli: cannot catch Ctrl-C\n");
            return 1;
        }
        QObject::connect(&batch, &BatchDownload::finished, [&result](const BatchResult &r) {
            result = r;
            QCoreApplication::exit(0);
        });
        batch.startOrStop(site);
        if (batch.isRunning())
            QCoreApplication::exec();
    }

    std::fprintf(stderr, "downloaded %d, skipped %d, failed %d\n", result.downloaded, result.present, result.failed);
    return result.failed > 0 || result.stopped || view.warned ? 1 : 0;
}
