#include "cli/getcommand.h"

#include "session/session.h"

#include "util/stopsignals.h"
#include "cli/terminaltext.h"
#include "jobs/statustexts.h"
#include "util/throttle.h"
#include "web/filetransfer.h"
#include "web/websession.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

namespace {

// How often the progress line may be redrawn: often enough to look alive,
// rarely enough to read.
constexpr int RedrawIntervalMs = 100;

// The progress line, drawn in place where standard error takes it, and the
// lines that interrupt it: the transfer's states where status lines are
// wanted, and the end.
class ProgressLine
{
public:
    explicit ProgressLine(const StderrUse &use)
        : m_use(use)
        , m_redraw(RedrawIntervalMs, [this] { draw(); })
    {
    }

    // "下载完成" closes every transfer that got going, one that failed too:
    // it waits for the end, which tells a failure in its place.
    void state(FileTransfer::State state)
    {
        if (state == FileTransfer::State::Finished)
            m_finishedHeld = true;
        else if (m_use.lines)
            note(DownloadStateText(state));
    }

    // The last lines: the closing state and where the file went, or why
    // there is none (an error, so it is always written).
    void end(const TransferResult &result, const QString &asked)
    {
        if (result.complete) {
            if (m_finishedHeld && m_use.lines)
                note(DownloadStateText(FileTransfer::State::Finished));
            if (m_use.summary && result.path != QFileInfo(asked).absoluteFilePath())
                note(QStringLiteral("saved as ") + result.path);
        } else {
            note(QStringLiteral("tarnwick-cli: ") + (result.stopped ? QStringLiteral("stopped") : result.error));
        }
    }

    // A line of its own below the progress line.
    void note(const QString &text)
    {
        if (m_shown) {
            // Leave the last figures standing above it.
            m_redraw.reset();
            draw();
            std::fputc('\n', stderr);
        }
        m_shown = false;
        PrintError(text);
    }

    void progress(qint64 downloaded, qint64 size, qint64 speed)
    {
        if (!m_use.redraw)
            return;
        m_downloaded = downloaded;
        m_size = size;
        m_speed = speed;
        m_shown = true;
        m_redraw.changed();
    }

private:
    void draw()
    {
        const QString line = DownloadProgressText(DownloadPercent(m_downloaded, m_size))
            + QStringLiteral("  %1 / %2 bytes  %3 B/s").arg(m_downloaded).arg(m_size).arg(m_speed);
        std::fprintf(stderr, "\r\x1b[K%s", line.toUtf8().constData());
        std::fflush(stderr);
    }

    StderrUse m_use;
    bool m_shown = false;
    bool m_finishedHeld = false;
    Throttle m_redraw;
    qint64 m_downloaded = 0;
    qint64 m_size = 0;
    qint64 m_speed = 0;
};

} // namespace

int runGetCommand(const CommandArgs &args, Session &session)
{
    const QString &url = args.positional.at(0);
    const QString &file = args.positional.at(1);
    if (QFileInfo::exists(file)) {
        PrintError(QStringLiteral("tarnwick-cli: %1 exists; it is not overwritten").arg(file));
        return 2;
    }

    FileTransfer transfer(session.web(), session.limits());
    ProgressLine line(args.stderrUse);
    QObject::connect(&transfer, &FileTransfer::stateChanged,
                     [&line](FileTransfer::State state) { line.state(state); });
    QObject::connect(&transfer, &FileTransfer::progress,
                     [&line](qint64 downloaded, qint64 size, qint64 speed) { line.progress(downloaded, size, speed); });
    QObject::connect(&transfer, &FileTransfer::retrying, [&line, &args](int attempt) {
        if (args.stderrUse.lines)
            line.note(RetryText(attempt));
    });
    TransferResult result;
    bool ended = false;
    QObject::connect(&transfer, &FileTransfer::finished, [&](const TransferResult &r) {
        result = r;
        ended = true;
        QCoreApplication::exit(0);
    });
    const StopSignals stopSignals([&transfer] { transfer.stop(); });
    transfer.start(url, file);
    if (!ended)
        QCoreApplication::exec();
    line.end(result, file);
    if (stopSignals.first() != 0 && !result.complete)
        return 128 + stopSignals.first();
    return result.complete ? 0 : 1;
}
