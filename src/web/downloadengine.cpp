/*
 * Runs one FileTransfer per DLFile() call inside a nested event loop. It forwards the transfer's
 * signals, keeps its result for the accessors, and exposes the running transfer to DLFileStop()
 * only while the call lasts.
 */
#include "web/downloadengine.h"

#include <QEventLoop>

#include <algorithm>
#include <limits>

Cls_DownLoad::Cls_DownLoad(WebSession &session, const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_limits(limits)
{
}

qint32 Cls_DownLoad::DLFile(const QString &sRemoteURL, const QString &sLocalFilePath, qint32 lTimeOut)
{
    Q_UNUSED(lTimeOut)
    m_last = TransferResult();
    FileTransfer transfer(m_session, m_limits);
    if (m_clock)
        transfer.setClock(m_clock);
    connect(&transfer, &FileTransfer::stateChanged, this, &Cls_DownLoad::entDLFileStatus);
    // sRemoteURL is captured by reference; it outlives the transfer, which dies with this call.
    connect(&transfer, &FileTransfer::progress, this, [this, &sRemoteURL](qint32 done, qint32 size, qint32 speed) {
        emit entDLFileDowning(sRemoteURL, done, size, speed);
    });
    connect(&transfer, &FileTransfer::retrying, this, &Cls_DownLoad::retrying);

    QEventLoop loop;
    bool over = false;
    connect(&transfer, &FileTransfer::finished, this, [&](const TransferResult &result) {
        m_last = result;
        over = true;
        loop.quit();
    });
    m_running = &transfer;
    transfer.start(sRemoteURL, sLocalFilePath);
    // This skips the loop if finished came before exec().
    if (!over)
        loop.exec();
    m_running = nullptr;
    if (!over) {
        // The program is quitting: the transfer ends with this call.
        m_last = TransferResult();
        m_last.stopped = true;
    }
    // The count is capped at the qint32 maximum: 3,000,000,000 bytes are reported as
    // 2,147,483,647.
    return qint32(std::min<qint64>(m_last.received, std::numeric_limits<qint32>::max()));
}

void Cls_DownLoad::DLFileStop()
{
    // m_running is set only while DLFile() runs.
    if (m_running)
        m_running->stop();
}
