#pragma once

#include "util/laterptr.h"

#include <QObject>

class PreviewController;
class QColor;
class SiteCatalog;
class WebSession;
struct Form1Ui;
struct ResultItem;
struct WebLimits;

// The details frame and the preview beside it: the eight boxes show a row's
// fields, and the preview box its screenshot, cut from its detail page by
// the rule of the row's own site.
class DetailsPanel : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the panel.
    DetailsPanel(Form1Ui &ui, const SiteCatalog &sites, WebSession &session, const WebLimits &limits,
                 QObject *parent = nullptr);
    ~DetailsPanel() override;

    // Fills the boxes with the row's fields, then starts its preview.
    void show(const ResultItem &row);
    // Drops the running preview, if any.
    void cancelPreview();

signals:
    // The preview of the latest row shown has ended.
    void previewFinished();

private:
    // Starts the preview of a detail page of `site`'s.
    void GetPic(const QString &url, const QString &site);
    void previewEnded(const QByteArray &bytes);
    void setPreviewCaption(const QColor &colour, const QString &caption);

    Form1Ui &m_ui;
    const SiteCatalog &m_sites;
    LaterPtr<PreviewController> m_preview;
};
