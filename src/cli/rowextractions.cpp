/*
 * Runs archive extractions for downloaded rows one at a time. add queues a row and starts it if
 * none is running; each finished extraction is reported through the done callback and starts the
 * next one. The idle callback fires when the queue runs dry.
 */
#include "cli/rowextractions.h"

#include "jobs/archiveextract.h"

RowExtractions::RowExtractions(Done done, std::function<void()> idle)
    : m_done(std::move(done))
    , m_idle(std::move(idle))
{
}

RowExtractions::~RowExtractions() = default;

void RowExtractions::add(const BatchDownload::RowReport &report)
{
    m_waiting.push_back(report);
    if (!m_running)
        startNext();
}

void RowExtractions::cancel()
{
    // Each row still downloaded, its extraction told as stopped.
    ArchiveExtractResult stopped;
    stopped.reason = QStringLiteral("stopped");
    // The running row is reported first, then the waiting rows, each as stopped. idle is called
    // only if at least one row was reported.
    std::deque<BatchDownload::RowReport> rows = std::exchange(m_waiting, {});
    if (m_running) {
        m_running.reset();
        rows.push_front(m_current);
    }
    for (const BatchDownload::RowReport &row : rows)
        m_done(row, stopped);
    if (!rows.empty())
        m_idle();
}

void RowExtractions::startNext()
{
    if (m_waiting.empty()) {
        m_idle();
        return;
    }
    m_current = m_waiting.front();
    m_waiting.pop_front();
    m_running = makeLater<ArchiveExtract>(m_current.path);
    QObject::connect(m_running.get(), &ArchiveExtract::finished, [this](const ArchiveExtractResult &result) {
        m_running.reset();
        m_done(m_current, result);
        startNext();
    });
    m_running->start();
}
