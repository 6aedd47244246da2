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
#include <unistd.h>

namespace {

// How often the progress line may be redrawn: often enough to look alive,
// rarely enough to read.
constexpr int RedrawIntervalMs = 100;

// The progress line on a terminal, and the state lines that interrupt it.
class ProgressLine
{
public:
    explicit ProgressLine(bool terminal)
        : m_terminal(terminal)
        , m_redraw(RedrawIntervalMs, [this] { draw(); })
    {
    }

    void state(FileTransfer::State state) { note(DownloadStateText(state)); }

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
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        std::fflush(stderr);
    }

    void progress(qint32 downloaded, qint32 size, qint32 speed)
    {
        if (!m_terminal)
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

    bool m_terminal;
    bool m_shown = false;
    Throttle m_redraw;
    qint32 m_downloaded = 0;
    qint32 m_size = 0;
    qint32 m_speed = 0;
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
    ProgressLine line(isatty(STDERR_FILENO) == 1);
    QObject::connect(&transfer, &FileTransfer::stateChanged,
                     [&line](FileTransfer::State state) { line.state(state); });
    QObject::connect(&transfer, &FileTransfer::progress,
                     [&line](qint32 downloaded, qint32 size, qint32 speed) { line.progress(downloaded, size, speed); });
    QObject::connect(&transfer, &FileTransfer::retrying, [&line](int attempt) { line.note(RetryText(attempt)); });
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
    if (result.complete && result.path != QFileInfo(file).absoluteFilePath())
        line.note(QStringLiteral("saved as ") + result.path);
    // The states end on "下载完成" whatever happened: the last line says why
    // nothing was saved.
    if (!result.complete)
        line.note(QStringLiteral("tarnwick-cli: ") + result.error);
    return result.complete ? 0 : 1;
}
