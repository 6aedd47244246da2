#pragma once

#include "web/filetransfer.h"

#include <QString>

#include <QElapsedTimer>

#include <functional>

class StatusPanels;

// The window's handlers of the running transfer's events: panel 1 and the
// progress bar follow the progress, panel 3 the state. A transfer reports
// every 512 bytes, so a panel or the bar is written only when its value
// changes, and at most every MinIntervalMs; the next state event shows the
// last figure held back, so the final one is exact. A new transfer
// (Started) writes afresh.
class DownloadStatusDisplay
{
public:
    using BarSetter = std::function<void(int value)>;
    static constexpr qint64 MinIntervalMs = 33;

    DownloadStatusDisplay(StatusPanels &panels, BarSetter setBar);

    void showProgress(qint32 downloaded, qint32 size);
    void showState(FileTransfer::State state);

private:
    void show();

    StatusPanels &m_panels;
    BarSetter m_setBar;
    qint32 m_shownPercent = -1; // none shown since the transfer started
    qint32 m_percent = -1;      // the latest figure
    QElapsedTimer m_sinceShown;
};
