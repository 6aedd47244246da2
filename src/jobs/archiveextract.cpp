/*
 * Extracts an archive through the archive tool into a randomly named hidden folder, then renames
 * that folder into place without replacing anything. Tool output flows through takeLine and
 * toolEnded into endWith(), which queues delivery for a full extraction and otherwise first has
 * the hidden folder removed once the tool is stopped. A Receiver shared with that removal queues
 * delivery again when the folder is gone. deliver() gives the name, emits finished() and clears
 * the run's state; cancel() drops the Receiver so a pending removal wakes nothing.
 */
#include "jobs/archiveextract.h"

#include "jobs/removetree.h"
#include "jobs/toolanswer.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Byte limit for one file name, counted in encoded bytes.
constexpr int NameMaxBytes = 255;

ArchiveExtractResult::Kind kindOf(const QByteArray &result)
{
    using Kind = ArchiveExtractResult::Kind;
    if (result == "extracted")
        return Kind::Extracted;
    if (result == "refused")
        return Kind::Refused;
    if (result == "damaged")
        return Kind::Damaged;
    if (result == "notarchive")
        return Kind::NotArchive;
    if (result == "unchecked")
        return Kind::Unchecked;
    // Any word the tool is not known to write counts as a failure.
    return Kind::Failed;
}

QString systemError(const QString &what, int error)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
}

// A new, empty, hidden folder in `folder`, or an empty path and the reason.
QString makeHidden(const QString &folder, QString &error)
{
    // Up to 100 random names, each ".tarnwick-" and a 64-bit random number in base 36; a taken
    // name tries again, any other error ends at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = folder + QStringLiteral("/.tarnwick-")
            + QString::number(QRandomGenerator::system()->generate64(), 36);
        if (mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            return path;
        if (errno != EEXIST) {
            error = systemError(QStringLiteral("cannot make a folder in ") + folder, errno);
            return QString();
        }
    }
    error = QStringLiteral("cannot make a folder in ") + folder;
    return QString();
}

// NAME, or NAME(n) from 2 on, shortened to fit a file name.
QString numbered(QString name, int n)
{
    const QString suffix = n > 1 ? QStringLiteral("(%1)").arg(n) : QString();
    // Letters are cut from the end until name and suffix fit in 255 encoded bytes; a trailing low
    // surrogate takes its high one with it, so no pair is split. A 300-byte name with n = 2 loses
    // letters until it and "(2)" fit.
    while (!name.isEmpty() && QFile::encodeName(name + suffix).size() > NameMaxBytes)
        name.chop(name.size() > 1 && name.back().isLowSurrogate() ? 2 : 1);
    return name + suffix;
}

// Gives the filled folder its name in `folder`: the first of NAME, NAME(2),
// NAME(3)... that nothing has, never replacing anything.
bool giveName(const QString &hidden, const QString &folder, const QString &name, QString &given, QString &error)
{
    const QByteArray from = QFile::encodeName(hidden);
    for (int n = 1; n < 10000; ++n) {
        const QString candidate = folder + QLatin1Char('/') + numbered(name, n);
        const QByteArray to = QFile::encodeName(candidate);
        // With RENAME_NOREPLACE a taken name fails with EEXIST instead of being replaced, so the
        // check and the rename are one step.
        if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
            given = candidate;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // EINVAL and ENOSYS mean the flag is not supported; they fall through to the placeholder
        // folder.
        if (errno != EINVAL && errno != ENOSYS) {
            error = systemError(candidate, errno);
            return false;
        }
        // A file system without RENAME_NOREPLACE: the name is claimed by an
        // empty folder, which a rename may replace.
        if (mkdir(to.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            error = systemError(candidate, errno);
            return false;
        }
        // Renaming a folder onto an empty folder replaces it; the placeholder made just above is
        // therefore the only thing replaced.
        if (std::rename(from.constData(), to.constData()) == 0) {
            given = candidate;
            return true;
        }
        error = systemError(candidate, errno);
        // The placeholder is taken back so that the failed name stays free.
        rmdir(to.constData());
        return false;
    }
    error = folder + QStringLiteral(": no free name for ") + name;
    return false;
}

} // namespace

// Tells the job, from the worker that removed its hidden folder, that the
// folder is gone; nothing once the job has stopped or gone.
class ArchiveExtract::Receiver
{
public:
    // Shared by the job and the removal closures of one run; the mutex keeps drop() on the job's
    // side and tell() on the worker from overlapping.
    explicit Receiver(ArchiveExtract *job)
        : m_job(job)
    {
    }

    void drop()
    {
        QMutexLocker lock(&m_mutex);
        m_job = nullptr;
    }

    void tell()
    {
        QMutexLocker lock(&m_mutex);
        // A job deleted before the call is delivered drops it with itself.
        if (m_job) {
            // Queued to the job's thread, where clearing m_removing lets the next deliver() emit
            // the waiting result.
            QMetaObject::invokeMethod(
                m_job,
                [job = m_job] {
                    job->m_removing = false;
                    job->deliverSoon();
                },
                Qt::QueuedConnection);
        }
    }

private:
    QMutex m_mutex;
    ArchiveExtract *m_job;
};

QString ExtractFolderName(const QString &archivePath)
{
    // completeBaseName drops only the last extension: "src.tar.gz" gives "src.tar" and then "src";
    // ".tar.gz" leaves nothing and gives "archive".
    QString name = QFileInfo(archivePath).completeBaseName();
    if (name.endsWith(QStringLiteral(".tar"), Qt::CaseInsensitive))
        name.chop(4);
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        return QStringLiteral("archive");
    return name;
}

ArchiveExtract::ArchiveExtract(const QString &archivePath, const QString &intoFolder, const ArchiveLimits &limits,
                               QObject *parent)
    : QObject(parent)
    , m_archive(archivePath)
    , m_into(intoFolder)
    , m_limits(limits)
    , m_tool([this](const QByteArray &line) { takeLine(line); },
             [this](const ToolProcess::Ending &ending) { toolEnded(ending); })
{
}

ArchiveExtract::~ArchiveExtract()
{
    // Kills the tool and has the hidden folder removed, with nothing told to the deleted job.
    cancel();
}

void ArchiveExtract::start()
{
    if (m_running)
        return;
    m_running = true;
    m_answer = std::make_unique<ToolAnswer>();
    m_result.reset();
    m_removing = false;
    m_progressPending = false;
    // A new Receiver per run, so a removal from an earlier run only reaches that run's dropped
    // one.
    m_receiver = std::make_shared<Receiver>(this);

    const QString folder = m_into.isEmpty() ? QFileInfo(m_archive).absolutePath() : m_into;
    QString error;
    m_hidden = makeHidden(folder, error);
    if (m_hidden.isEmpty()) {
        // Failures end through endWith() too, so finished() comes from the event loop, never from
        // start().
        endWith({ArchiveExtractResult::Kind::Failed, error, {}, {}, false});
        return;
    }
    const QStringList arguments = QStringList{QStringLiteral("extract"), m_hidden} + ToolLimitArguments(m_limits, true);
    if (!m_tool.start(ArchiveToolPath(), m_archive, arguments, m_limits.wallSeconds, m_limits.outputBytes, error))
        endWith({ArchiveExtractResult::Kind::Failed, error, {}, {}, false});
}

void ArchiveExtract::cancel()
{
    m_running = false;
    // Dropping the Receiver first means a removal already under way, from a failed ending, wakes
    // no one.
    if (m_receiver)
        m_receiver->drop();
    m_receiver.reset();
    removeHidden(false);
    m_tool.stop();
    m_answer.reset();
    m_result.reset();
}

void ArchiveExtract::takeLine(const QByteArray &line)
{
    const qint64 done = m_answer->done();
    m_answer->take(line);
    if (m_answer->done() != done) {
        m_progressPending = true;
        deliverSoon();
    }
}

void ArchiveExtract::toolEnded(const ToolProcess::Ending &ending)
{
    ArchiveExtractResult result;
    result.reason = ToolFailure(ending, *m_answer, m_limits, QStringLiteral("the extraction"));
    if (result.reason.isEmpty()) {
        result.kind = kindOf(m_answer->resultKind());
        result.reason = m_answer->resultText();
        if (!m_answer->resultEntry().isEmpty())
            result.reason = m_answer->resultEntry() + QStringLiteral(": ") + result.reason;
    }
    result.entries = std::move(m_answer->entries());
    result.fewerLimits = m_answer->fewerLimits();
    endWith(std::move(result));
}

void ArchiveExtract::endWith(ArchiveExtractResult result)
{
    const bool extracted = result.kind == ArchiveExtractResult::Kind::Extracted;
    m_result = std::make_unique<ArchiveExtractResult>(std::move(result));
    // Only a full extraction keeps its folder; every other ending waits for the hidden folder's
    // removal, when there is one, before delivery.
    if (extracted)
        deliverSoon();
    else
        removeHidden(true);
}

void ArchiveExtract::removeHidden(bool thenDeliver)
{
    // Taking the path out makes the removal happen once, even if cancel() follows.
    const QString hidden = std::exchange(m_hidden, QString());
    if (hidden.isEmpty()) {
        if (thenDeliver)
            deliverSoon();
        return;
    }
    // While m_removing is set, deliver() returns at once; Receiver::tell() clears it.
    m_removing = thenDeliver;
    std::shared_ptr<Receiver> receiver = thenDeliver ? m_receiver : nullptr;
    // After the tool is gone, when it still runs.
    m_tool.stop([hidden, receiver] {
        RemoveTree(hidden);
        if (receiver)
            receiver->tell();
    });
}

void ArchiveExtract::deliverSoon()
{
    if (m_deliverySent)
        return;
    m_deliverySent = true;
    QMetaObject::invokeMethod(this, &ArchiveExtract::deliver, Qt::QueuedConnection);
}

void ArchiveExtract::deliver()
{
    m_deliverySent = false;
    // A delivery during a removal is skipped; the Receiver queues another when the folder is gone.
    if (!m_running || m_removing)
        return;
    if (m_result) {
        // The name is given only now: a cancel() before this leaves nothing.
        if (m_result->kind == ArchiveExtractResult::Kind::Extracted && !m_hidden.isEmpty()) {
            const QString folder = QFileInfo(m_hidden).absolutePath();
            QString error;
            if (!giveName(m_hidden, folder, ExtractFolderName(m_archive), m_result->folder, error)) {
                m_result->kind = ArchiveExtractResult::Kind::Failed;
                m_result->reason = error;
                // A failed naming becomes a failure, delivered once the hidden folder is removed.
                removeHidden(true);
                return;
            }
            // The hidden path now names nothing; clearing it keeps a later cancel() or the
            // destructor from removing anything.
            m_hidden.clear();
        }
        const ArchiveExtractResult result = std::move(*m_result);
        m_result.reset();
        m_answer.reset();
        m_receiver.reset();
        m_running = false;
        emit finished(result);
        return;
    }
    if (m_progressPending) {
        m_progressPending = false;
        emit progress(m_answer->done(), m_answer->total());
    }
}
