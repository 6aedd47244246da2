#include "jobs/statusdisplay.h"

#include "jobs/statustexts.h"
#include "model/statuspanels.h"

DownloadStatusDisplay::DownloadStatusDisplay(StatusPanels &panels, BarSetter setBar)
    : m_panels(panels)
    , m_setBar(std::move(setBar))
{
}

void DownloadStatusDisplay::showProgress(qint32 downloaded, qint32 size)
{
    m_percent = DownloadPercent(downloaded, size);
    if (m_percent == m_shownPercent)
        return;
    if (m_shownPercent >= 0 && m_sinceShown.isValid() && m_sinceShown.elapsed() < MinIntervalMs)
        return; // shown with the next change after the interval, or at the end
    show();
}

void DownloadStatusDisplay::showState(FileTransfer::State state)
{
    // The bar may have been reset between transfers; show the first figure anew.
    if (state == FileTransfer::State::Started) {
        m_shownPercent = -1;
        m_percent = -1;
    } else if (m_percent != m_shownPercent) {
        show(); // the last figure of the transfer, exactly
    }
    m_panels.setPanelText(3, DownloadStateText(state));
}

void DownloadStatusDisplay::show()
{
    m_shownPercent = m_percent;
    m_sinceShown.start();
    m_setBar(ProgressBarValue(m_percent));
    m_panels.setPanelText(1, DownloadProgressText(m_percent));
}
