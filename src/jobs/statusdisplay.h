#pragma once

#include "web/filetransfer.h"

#include <QString>

#include <functional>

class StatusPanels;

// The window's handlers of the running transfer's events: panel 1 and the
// progress bar follow the progress, panel 3 the state. The transfer already
// paces its progress (see FileTransfer), so a panel or the bar is written
// only when its value changes. A new transfer (Started) writes afresh.
class DownloadStatusDisplay
{
public:
    using BarSetter = std::function<void(int value)>;

    DownloadStatusDisplay(StatusPanels &panels, BarSetter setBar);

    void showProgress(qint64 downloaded, qint64 size);
    void showState(FileTransfer::State state);

private:
    StatusPanels &m_panels;
    BarSetter m_setBar;
    qint32 m_shownPercent = -1; // none shown since the transfer started
};
