/*
 * Turns a transfer's progress and state events into panel texts and bar values. It skips writes
 * while the rounded percent repeats, and a Started state clears that memory.
 */
#include "jobs/statusdisplay.h"

#include "jobs/statustexts.h"
#include "model/statuspanels.h"

DownloadStatusDisplay::DownloadStatusDisplay(StatusPanels &panels, BarSetter setBar)
    : m_panels(panels)
    , m_setBar(std::move(setBar))
{
}

void DownloadStatusDisplay::showProgress(qint64 downloaded, qint64 size)
{
    const qint32 percent = DownloadPercent(downloaded, size);
    // Many nearby byte counts round to one percent and return here.
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    m_setBar(ProgressBarValue(percent));
    m_panels.setPanelText(1, DownloadProgressText(percent));
}

void DownloadStatusDisplay::showState(FileTransfer::State state)
{
    // The bar may have been reset between transfers; show the first figure anew.
    if (state == FileTransfer::State::Started)
        m_shownPercent = -1;
    m_panels.setPanelText(3, DownloadStateText(state));
}
