#pragma once

#include "web/filetransfer.h"
#include "web/websession.h"

#include <QObject>
#include <QString>

// The window's download engine: one transfer at a time, each a FileTransfer
// whose states and blocks it passes on through entDLFileStatus and
// entDLFileDowning (see FileTransfer for the states and the file rules).
// DLFile waits for the transfer's end in an event loop of its own, so the
// window stays live and the stop command gets in.
class Cls_DownLoad : public QObject
{
    Q_OBJECT

public:
    static constexpr int BlockSize = FileTransfer::BlockSize;
    using TimeOfDayClock = FileTransfer::TimeOfDayClock;

    // `session` must outlive the engine.
    explicit Cls_DownLoad(WebSession &session, const WebLimits &limits = {}, QObject *parent = nullptr);

    // Replaces the time-of-day clock behind the speed figure.
    void setClock(TimeOfDayClock clock) { m_clock = std::move(clock); }

    // Blocks until the transfer is over. Returns the number of bytes received
    // (at most 2,147,483,647), 0 when the URL did not open. `lTimeOut` is
    // accepted for the callers' sake and not applied; the limits given at
    // construction are the time limits.
    qint32 DLFile(const QString &sRemoteURL, const QString &sLocalFilePath, qint32 lTimeOut);

    // Asks the running transfer to stop after its next block; with none
    // coming, it ends at once. A request while nothing runs is dropped.
    void DLFileStop();

    // True when the last DLFile left a whole file: at least one byte, not
    // stopped, no failed read or write, and as many bytes as the
    // Content-Length announced, when there was one.
    bool lastTransferComplete() const { return m_last.complete; }
    // Where the last complete file is; it differs from the path asked for
    // when another program took that name meanwhile.
    const QString &lastFilePath() const { return m_last.path; }
    const QString &lastError() const { return m_last.error; }

    static TimeOfDayClock systemTimeOfDay() { return FileTransfer::systemTimeOfDay(); }

signals:
    void entDLFileDowning(QString sRemoteURL, qint32 lDownLoaded, qint32 lFilesize, qint32 lSpeed);
    void entDLFileStatus(qint32 TmpState);
    // A transfer broke off and waits to make try number `attempt`.
    void retrying(int attempt);

private:
    WebSession &m_session;
    WebLimits m_limits;
    TimeOfDayClock m_clock;
    FileTransfer *m_running = nullptr;
    TransferResult m_last;
};
