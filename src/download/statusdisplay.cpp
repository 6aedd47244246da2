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
    const qint32 percent = DownloadPercent(lDownLoaded, lFilesize);
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    m_setBar(ProgressBarValue(percent));
    m_panels.setPanelText(1, DownloadProgressText(percent));
}

void DownloadStatusDisplay::Cdf_entDLFileStatus(qint32 TmpState)
{
    // The bar may have been reset between transfers; show the first figure anew.
    if (TmpState == 1)
        m_shownPercent = -1;
    m_panels.setPanelText(3, DownloadStateText(TmpState));
}
