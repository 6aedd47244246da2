#include "download/statusdisplay.h"

#include "download/statustexts.h"
#include "scrape/statuspanels.h"
#include "web/downloadengine.h"

DownloadStatusDisplay::DownloadStatusDisplay(StatusPanels &panels, BarSetter setBar)
    : m_panels(panels)
    , m_setBar(std::move(setBar))
{
}

void DownloadStatusDisplay::attach(Cls_DownLoad &engine)
{
    QObject::connect(&engine, &Cls_DownLoad::entDLFileDowning, &engine,
                     [this](const QString &url, qint32 downloaded, qint32 size, qint32 speed) {
                         Cdf_entDLFileDowning(url, downloaded, size, speed);
                     });
    QObject::connect(&engine, &Cls_DownLoad::entDLFileStatus, &engine,
                     [this](qint32 state) { Cdf_entDLFileStatus(state); });
}

void DownloadStatusDisplay::Cdf_entDLFileDowning(const QString &, qint32 lDownLoaded, qint32 lFilesize, qint32)
{
    m_percent = DownloadPercent(lDownLoaded, lFilesize);
    if (m_percent == m_shownPercent)
        return;
    if (m_shownPercent >= 0 && m_sinceShown.isValid() && m_sinceShown.elapsed() < MinIntervalMs)
        return; // shown with the next change after the interval, or at the end
    show();
}

void DownloadStatusDisplay::Cdf_entDLFileStatus(qint32 TmpState)
{
    // The bar may have been reset between transfers; show the first figure anew.
    if (TmpState == 1) {
        m_shownPercent = -1;
        m_percent = -1;
    } else if (m_percent != m_shownPercent) {
        show(); // the last figure of the transfer, exactly
    }
    m_panels.setPanelText(3, DownloadStateText(TmpState));
}

void DownloadStatusDisplay::show()
{
    m_shownPercent = m_percent;
    m_sinceShown.start();
    m_setBar(ProgressBarValue(m_percent));
    m_panels.setPanelText(1, DownloadProgressText(m_percent));
}
