/*
 * Keeps the details boxes and the preview box in step with the result list's current row. The
 * boxes are refreshed straight from the model's signals. Previews go through GetPic, which puts
 * the design picture back, records the url and site in m_pickUrl and m_pickSite, and restarts a
 * single-shot timer whose timeout calls PreviewController::pick. previewEnded shows the bytes that
 * come back. cancelPreview and clear stop the timer and forget the recorded pick.
 */
#include "app/detailspanel.h"

#include "app/form1ui.h"
#include "app/texts.h"
#include "catalog/sitecatalog.h"
#include "jobs/previewcontroller.h"
#include "model/resultmodel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

DetailsPanel::DetailsPanel(Form1Ui &ui, ResultModel &rows, const SiteCatalog &sites, WebSession &session,
                           const WebLimits &limits, QObject *parent)
    : QObject(parent)
    , m_ui(ui)
    , m_rows(rows)
    , m_sites(sites)
    , m_preview(makeLater<PreviewController>(session, limits))
    , m_design(ui.Picture1->pixmap())
{
    connect(m_preview.get(), &PreviewController::finished, this, &DetailsPanel::previewEnded);
    m_pickDelay.setSingleShot(true);
    m_pickDelay.setInterval(PickDelayMs);
    // Each GetPic restarts the single-shot timer, so only the last url and site reach pick.
    // m_pickSite is set before the timer starts and nulled only after it stops, so the dereference
    // here always has a site.
    connect(&m_pickDelay, &QTimer::timeout, this, [this] { m_preview->pick(m_pickUrl, *m_pickSite); });
    connect(rows.selectionModel(), &QItemSelectionModel::currentChanged, this, &DetailsPanel::ShowDetails);
    connect(&rows, &ResultModel::rowPicked, this, &DetailsPanel::previewCurrent);
    connect(&rows, &ResultModel::listingEnded, this, &DetailsPanel::previewCurrent);
    connect(&rows, &QAbstractItemModel::modelReset, this, &DetailsPanel::clear);
    connect(&rows, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                const int row = m_rows.selectionModel()->currentIndex().row();
                // With no current row, row is -1 and never falls inside a range. Check-state
                // changes alone do not refresh the boxes.
                if (row >= from.row() && row <= to.row() && !roles.contains(Qt::CheckStateRole))
                    showFields(m_rows.rows().at(row));
            });
}

DetailsPanel::~DetailsPanel() = default;

void DetailsPanel::ShowDetails()
{
    // A copy: the rows may be replaced while the preview waits.
    const std::optional<ResultItem> row = m_rows.item(m_rows.selectionModel()->currentIndex().row());
    if (!row)
        return;
    showFields(*row);
    // During a listing, rows it moves to get their fields only. A row the user picked still gets
    // its preview.
    if (!m_rows.isListing() || m_rows.isCurrentPicked())
        GetPic(row->pageUrl, row->site);
}

void DetailsPanel::previewCurrent()
{
    const std::optional<ResultItem> row = m_rows.item(m_rows.selectionModel()->currentIndex().row());
    // Compares the site rule pointer against the one last asked for. A row already shown or still
    // waiting is not fetched twice.
    if (row && (row->pageUrl != m_pickUrl || m_sites.site(row->site) != m_pickSite))
        GetPic(row->pageUrl, row->site);
}

void DetailsPanel::showFields(const ResultItem &row)
{
    m_ui.Text1->setText(row.name);
    m_ui.Text2->setText(row.category);
    m_ui.Text7->setText(row.size);
    m_ui.Text5->setText(row.runEnv);
    m_ui.Text6->setText(row.updated);
    m_ui.Text4->setPlainText(row.intro);
    m_ui.Text3->setText(row.pageUrl);
    m_ui.Text9->setText(row.fileId);
    // A failed row's category box says why, as the list does.
    m_ui.Text2->setToolTip(!row.failed ? QString() : row.failureNote.isEmpty() ? row.failure : row.failureNote);
}

void DetailsPanel::clear()
{
    for (QLineEdit *box : {m_ui.Text1, m_ui.Text2, m_ui.Text3, m_ui.Text5, m_ui.Text6, m_ui.Text7, m_ui.Text9})
        box->clear();
    m_ui.Text2->setToolTip(QString());
    m_ui.Text4->clear();
    // Stops the pending timer first, so no pick fires for a row from the emptied list.
    cancelPreview();
    m_ui.Picture1->setPixmap(m_design);
    setPreviewCaption(Qt::black, PreviewDesignCaption());
}

void DetailsPanel::cancelPreview()
{
    m_pickDelay.stop();
    m_preview->cancel();
    m_pickUrl.clear();
    m_pickSite = nullptr;
}

void DetailsPanel::GetPic(const QString &url, const QString &site)
{
    // The row's own site cuts its picture, whatever node was clicked since.
    const Site *rule = m_sites.site(site);
    // An unknown site leaves the current picture and any waiting preview as they are.
    if (!rule)
        return;
    // The previous row's picture goes at once.
    m_preview->cancel();
    m_ui.Picture1->setPixmap(m_design);
    setPreviewCaption(QColor(255, 0, 0), PreviewWaitingCaption());
    m_pickUrl = url;
    m_pickSite = rule;
    m_pickDelay.start();
}

void DetailsPanel::previewEnded(const QByteArray &bytes)
{
    // Any format Qt's image readers recognise from the bytes themselves.
    const QImage picture = QImage::fromData(bytes);
    // Bytes that are not an image leave the box empty, not the design picture. The caption still
    // turns to done.
    if (picture.isNull())
        m_ui.Picture1->clear();
    else
        m_ui.Picture1->setPixmap(QPixmap::fromImage(picture));
    setPreviewCaption(Qt::black, PreviewDoneCaption());
    emit previewFinished();
}

void DetailsPanel::setPreviewCaption(const QColor &colour, const QString &caption)
{
    QPalette palette = m_ui.Frame3->palette();
    palette.setColor(QPalette::WindowText, colour);
    m_ui.Frame3->setPalette(palette);
    m_ui.Frame3->setTitle(caption);
}
