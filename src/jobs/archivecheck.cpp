/*
 * Runs the archive tool in a child process and turns its output lines into one result: takeLine
 * feeds each line to a ToolAnswer, toolEnded builds the result, and both only record what is due
 * and queue deliver(), which emits from the event loop using m_running, m_result and
 * m_progressPending.
 */
#include "jobs/archivecheck.h"

#include "jobs/toolanswer.h"

namespace {

ArchiveCheckResult::Kind kindOf(const QByteArray &result)
{
    using Kind = ArchiveCheckResult::Kind;
    if (result == "checked")
        return Kind::Checked;
    if (result == "listed")
        return Kind::Listed;
    if (result == "damaged")
        return Kind::Damaged;
    if (result == "notarchive")
        return Kind::NotArchive;
    if (result == "unchecked")
        return Kind::Unchecked;
    // A result word the tool is not known to write counts as a failure.
    return Kind::Failed;
}

} // namespace

ArchiveCheck::ArchiveCheck(const QString &archivePath, Mode mode, const ArchiveLimits &limits, QObject *parent)
    : QObject(parent)
    , m_path(archivePath)
    , m_mode(mode)
    , m_limits(limits)
    , m_tool([this](const QByteArray &line) { takeLine(line); },
             [this](const ToolProcess::Ending &ending) { toolEnded(ending); })
{
}

ArchiveCheck::~ArchiveCheck() = default;

void ArchiveCheck::start()
{
    if (m_running)
        return;
    m_running = true;
    // A fresh answer per run, so a restart counts its bytes from zero.
    m_answer = std::make_unique<ToolAnswer>();
    m_result.reset();
    m_progressPending = false;
    const QString mode = m_mode == Mode::Check ? QStringLiteral("check") : QStringLiteral("list");
    QString error;
    if (!m_tool.start(ArchiveToolPath(), m_path, QStringList{mode} + ToolLimitArguments(m_limits, false),
                      m_limits.wallSeconds, m_limits.outputBytes, error)) {
        m_result = std::make_unique<ArchiveCheckResult>();
        m_result->reason = error;
        // Even a tool that cannot start reports through the queued deliver(), so finished() never
        // comes from inside start().
        deliverSoon();
    }
}

void ArchiveCheck::cancel()
{
    m_running = false;
    m_tool.stop();
    m_answer.reset();
    m_result.reset();
}

void ArchiveCheck::takeLine(const QByteArray &line)
{
    const qint64 done = m_answer->done();
    m_answer->take(line);
    if (m_answer->done() != done) {
        m_progressPending = true;
        deliverSoon();
    }
}

void ArchiveCheck::toolEnded(const ToolProcess::Ending &ending)
{
    auto result = std::make_unique<ArchiveCheckResult>();
    const QString doing = m_mode == Mode::Check ? QStringLiteral("the check") : QStringLiteral("the listing");
    // An empty reason means the tool ended normally; only then is the kind taken from the tool's
    // own result word.
    result->reason = ToolFailure(ending, *m_answer, m_limits, doing);
    if (result->reason.isEmpty()) {
        result->kind = kindOf(m_answer->resultKind());
        result->reason = m_answer->resultText();
    }
    result->entries = std::move(m_answer->entries());
    result->fewerLimits = m_answer->fewerLimits();
    m_result = std::move(result);
    deliverSoon();
}

void ArchiveCheck::deliverSoon()
{
    if (m_deliverySent)
        return;
    m_deliverySent = true;
    // One queued call serves every change until it runs, so a burst of lines yields one
    // progress().
    QMetaObject::invokeMethod(this, &ArchiveCheck::deliver, Qt::QueuedConnection);
}

void ArchiveCheck::deliver()
{
    m_deliverySent = false;
    // After cancel() a queued call still arrives and does nothing; the flag is cleared first so
    // that later changes can queue again.
    if (!m_running)
        return;
    if (m_result) {
        // Idle before anyone hears of the end, so that the slot may do with
        // the job what it likes.
        const ArchiveCheckResult result = std::move(*m_result);
        m_result.reset();
        m_answer.reset();
        m_running = false;
        emit finished(result);
        return;
    }
    // A result outranks a pending progress, which is then dropped.
    if (m_progressPending) {
        m_progressPending = false;
        emit progress(m_answer->done(), m_answer->total());
    }
}
