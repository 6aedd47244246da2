#pragma once

#include <QString>

#include <functional>

class Cls_DownLoad;
class StatusPanels;

// The window's handlers of its download engine's events: panel 1 and the
// progress bar follow the progress, panel 3 the state. The engine reports
// every 512 bytes, so a panel or the bar is written only when its value
// changes; a new transfer (state 1) writes afresh.
class DownloadStatusDisplay
{
public:
    using BarSetter = std::function<void(int value)>;

    DownloadStatusDisplay(StatusPanels &panels, BarSetter setBar);

    // Connects both handlers to the engine's signals.
    void attach(Cls_DownLoad &engine);

    void Cdf_entDLFileDowning(const QString &sRemoteURL, qint32 lDownLoaded, qint32 lFilesize, qint32 lSpeed);
    void Cdf_entDLFileStatus(qint32 TmpState);

private:
    StatusPanels &m_panels;
    BarSetter m_setBar;
    qint32 m_shownPercent = -1; // none shown since the transfer started
};
