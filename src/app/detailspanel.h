#pragma once

#include "util/laterptr.h"

#include <QObject>
#include <QPixmap>
#include <QTimer>

class PreviewController;
class QColor;
class ResultModel;
class Site;
class SiteCatalog;
class WebSession;
struct Form1Ui;
struct ResultItem;
struct WebLimits;

// The details frame and the preview beside it: the eight boxes show the
// fields of the result list's current row (ShowDetails), and the preview box
// its screenshot, cut from its detail page by the rule of the row's own
// site. The boxes follow the current row wherever it moves (keys, clicks,
// searches, listings, a batch) and the row's own changes (a batch's marks),
// and are emptied with the list. The preview follows the rows the user
// picks, and the program's moves outside a listing; a listing's own moves
// fetch none, and its end fetches the current row's once, unless it is
// the one already shown or on its way. A new row puts the design picture
// back at once; its detail page is asked for once the rows have stopped
// changing for PickDelayMs, so that moving through the list with the keys
// fetches only the row where it stops.
class DetailsPanel : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the panel. The preview box holds the
    // design's picture at this point; the panel puts it back when it clears.
    DetailsPanel(Form1Ui &ui, ResultModel &rows, const SiteCatalog &sites, WebSession &session, const WebLimits &limits,
                 QObject *parent = nullptr);
    ~DetailsPanel() override;

    static constexpr int PickDelayMs = 150;

    // Empties the boxes and puts the design's picture and caption back.
    void clear();
    // Drops the running preview, if any.
    void cancelPreview();

signals:
    // The preview of the latest row shown has ended.
    void previewFinished();

private:
    // The current row's fields into the boxes, then its preview unless a
    // listing moved it there.
    void ShowDetails();
    // The current row's preview, unless it is the last one asked for.
    void previewCurrent();
    // The row's fields into the boxes.
    void showFields(const ResultItem &row);
    // Starts the preview of a detail page of `site`'s.
    void GetPic(const QString &url, const QString &site);
    void previewEnded(const QByteArray &bytes);
    void setPreviewCaption(const QColor &colour, const QString &caption);

    Form1Ui &m_ui;
    ResultModel &m_rows;
    const SiteCatalog &m_sites;
    LaterPtr<PreviewController> m_preview;
    QPixmap m_design;
    // The preview waiting for the rows to settle.
    QTimer m_pickDelay;
    QString m_pickUrl;
    const Site *m_pickSite = nullptr;
};
