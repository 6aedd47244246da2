#include "app/form1.h"

#include "app/batchcontrols.h"
#include "app/detailspanel.h"
#include "app/extractcontrols.h"
#include "app/indexcontrols.h"
#include "app/listsearch.h"
#include "app/markboxes.h"
#include "app/resultlistview.h"
#include "app/shell.h"
#include "app/sitetree.h"
#include "app/skin.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "app/treekeys.h"
#include "app/windowsettings.h"
#include "jobs/listingjob.h"
#include "jobs/statustexts.h"
#include "model/resultmodel.h"
#include "model/selection.h"
#include "session/session.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

Form1::Form1(Session &session, Shell &shell, const Form1Options &options, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_config(session.config())
    , m_shell(shell)
    , m_options(options)
    , m_results(&session.rows())
    , m_settings(std::make_unique<WindowSettings>(options.settingsPath))
{
    setupUi(this, m_config.authorContact);
    Form_Load();
    wireEvents();
}

Form1::~Form1() = default;

void Form1::wireEvents()
{
    connect(TreeView1, &QTreeWidget::itemClicked, this, &Form1::TreeView1_Click);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &Form1::TreeView1_DblClick);
    connect(TreeView1, &SiteTree::enterPressed, this, &Form1::TreeView1_KeyEnter);
    connect(Timer2, &QTimer::timeout, this, &Form1::Timer2_Timer);
    connect(Boli, &QAction::triggered, this, &Form1::Boli_Click);
    connect(about, &QAction::triggered, this, &Form1::about_Click);
    connect(abouts, &QAction::triggered, this, &Form1::abouts_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Dolwnd, &QAction::triggered, this, &Form1::Dolwnd_Click);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Text8, &QLineEdit::returnPressed, this, &Form1::Text8_KeyPress);
    connect(Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
    connect(Check2, &QCheckBox::clicked, this, &Form1::Check2_Click);
    connect(Check3, &QCheckBox::clicked, this, &Form1::Check3_Click);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &Form1::ListView1_DblClick);
    connect(ListView1, &ResultListView::markKeyPressed, this, &Form1::ListView1_DblClick);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ListView1, &QWidget::customContextMenuRequested, this, &Form1::ListView1_MouseUp);
    connect(Openie, &QAction::triggered, this, &Form1::Openie_Click);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &Form1::stopListing);
    connect(Copyname, &QAction::triggered, this, &Form1::Copyname_Click);
    connect(Copyurl, &QAction::triggered, this, &Form1::Copyurl_Click);
    connect(Openfile, &QAction::triggered, this, &Form1::Openfile_Click);
    connect(Jieya, &QAction::triggered, this, &Form1::Jieya_Click);
    connect(Openfolder, &QAction::triggered, this, &Form1::Openfolder_Click);
    connect(m_batch, &BatchControls::finished, this, &Form1::batchFinished);
    connect(m_details, &DetailsPanel::previewFinished, this, &Form1::previewFinished);
    connect(m_index, &IndexControls::aboutToFill, this, [this] { m_listing.reset(); });
    connect(m_batch, &BatchControls::rowDownloaded, m_index, &IndexControls::markDownloaded);
}

void Form1::Form_Load()
{
    StatusBar1->setPanelText(1, m_config.authorContact);
    StatusBar1->setPanelText(2, m_config.shareLine());
    m_state.page = 0;
    ListView1->setResultModel(m_results);
    setWindowTitle(WindowTitle());
    m_marquee.emplace(Label1->text(), SkinHint());
    Timer2->setInterval(250);
    Timer2->start();
    m_batch = new BatchControls(m_session, *this, *this, m_shell, *m_settings, this);
    m_details = new DetailsPanel(*this, *m_results, m_session.catalog(), m_session.web(), m_session.limits(), this);
    m_index = new IndexControls(m_session, *this, this);
    m_extract = new ExtractControls(*m_results, *this, m_shell, this);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setRootIsDecorated(true);
    BuildSiteTree(TreeView1, m_session.catalog());

    LoadSkin(m_options.skinFolders.isEmpty() ? SkinFolders() : m_options.skinFolders);
    // The glass is on at start unless the user turned it off last time.
    Boli->setChecked(m_settings->glass());
    SetGlass(this, Boli->isChecked());
    // The design's size where the screen has room for it, else the screen's
    // free area less room for the window manager's frame.
    const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    resize(startSize(sizeHint(), screen()->availableGeometry(), QMargins(4, titleBar + 4, 4, 4)));
    // Where the user left the window; a geometry that does not fit the
    // screens any more is moved onto them.
    restoreGeometry(m_settings->geometry());
    // The list as the user left it: its column widths, and its sort.
    const int columns = m_results->columnCount();
    ListView1->setColumnWidths(m_settings->columnWidths(columns));
    ListView1->sortByColumn(m_settings->sortColumn(columns), m_settings->sortOrder());
    setPanelsHeight(m_settings->panelsHeight());
}

void Form1::Timer2_Timer()
{
    Label1->setText(m_marquee->step());
}

void Form1::Boli_Click()
{
    // The menu item has already flipped its own check mark.
    SetGlass(this, Boli->isChecked());
    m_settings->setGlass(Boli->isChecked());
}

void Form1::about_Click()
{
    m_shell.showMessage(this, AboutTitle(), AboutText(m_config), Shell::Icon::Information,
                        m_options.aboutTimeoutMs);
    openHomePage();
}

void Form1::abouts_Click()
{
    about_Click();
}

void Form1::openHomePage()
{
    if (!m_config.homePage.isEmpty())
        m_shell.openWebAddress(m_config.homePage);
}

void Form1::endOnStopSignal()
{
    m_stopSignalled = true;
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // A listing just ends; a batch asks first, unless a stop signal asked.
    if (!m_stopSignalled && m_batch->isRunning()
        && !m_shell.ask(this, NoticeTitle(), CloseDuringBatchText())) {
        event->ignore();
        return;
    }
    m_settings->setGeometry(saveGeometry());
    m_settings->setColumnWidths(ListView1->columnWidths());
    const QHeaderView *header = ListView1->horizontalHeader();
    m_settings->setSort(header->sortIndicatorSection(), header->sortIndicatorOrder());
    m_settings->setPanelsHeight(panelsHeight());
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload()
{
    m_listing.reset();
    m_details->cancelPreview();
    m_batch->drop();
    m_extract->drop();
    // The makers' page opens when the user closes the window, not when a
    // stop signal (a logout, a shutdown, a kill) ends the program.
    if (!m_stopSignalled)
        openHomePage();
    m_shell.endProcess(0);
}

void Form1::TreeView1_Click()
{
    if (const QTreeWidgetItem *node = TreeView1->currentItem())
        m_state.site = SiteOfNodeKey(nodeKey(node));
}

void Form1::TreeView1_DblClick()
{
    // A site's heading only opens or closes (the tree does that itself): the
    // list, its marks and the panels stay as they are.
    const QString key = nodeKey(TreeView1->currentItem()).trimmed();
    if (const std::optional<QString> listUrl = m_session.catalog().listUrl(key)) {
        m_state.listUrl = *listUrl;
        StartListing();
    }
}

void Form1::TreeView1_KeyEnter()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!IsCategoryKey(nodeKey(node))) {
        node->setExpanded(!node->isExpanded());
        return;
    }
    TreeView1_Click();
    TreeView1_DblClick();
}

bool Form1::isListing() const
{
    return m_listing && m_listing->isRunning();
}

void Form1::StartListing()
{
    // A new listing replaces a running one.
    m_listing.reset();
    m_state.page = 1;
    m_results->clear();
    const Site *site = m_session.catalog().site(m_state.site);
    if (!site)
        return;
    m_listing = makeLater<ListingJob>(m_session.web(), m_session.limits(), *site, m_state.listUrl, *m_results,
                                      *StatusBar1);
    connect(m_listing.get(), &ListingJob::finished, this, &Form1::listingEnded);
    m_index->follow(*m_listing, m_state.site, m_state.listUrl);
    // The ended listing goes once everyone has heard its end (a listing
    // replaced meanwhile has been disconnected and does not come here).
    connect(m_listing.get(), &ListingJob::finished, this, [this] { m_listing.reset(); });
    m_results->beginListing();
    m_listing->start(m_state.page);
}

void Form1::stopListing()
{
    if (!isListing())
        return;
    m_listing.reset();
    // The rows so far stay, ended as a listing ends them.
    m_results->finishListing();
    m_results->endListing();
    StatusBar1->setPanelText(1, ListingStoppedText());
    StatusBar1->setPanelText(2, ListingFoundText(m_results->rowCount()));
    emit listingFinished();
}

void Form1::listingEnded(const ListingResult &result)
{
    m_results->endListing();
    // A page that could not be read is told in the user's words, the detail in
    // a tool tip and on standard error: the first page in a box (not "0 rows"),
    // a later one in panel 1's tool tip beside the end texts.
    if (!result.error.isEmpty())
        std::fprintf(stderr, "tarnwick: %s: %s\n", qPrintable(result.url), qPrintable(result.error));
    if (result.firstPageFailed || result.outOfMemory)
        m_shell.showMessage(this, ListingFailedTitle(), ListingFailedText(result), Shell::Icon::Warning, 0,
                            result.error);
    if (result.failedPage > 0)
        StatusBar1->setPanelNote(1, IncompleteListingNote(result));
    emit listingFinished();
}

void Form1::Command2_Click()
{
    m_batch->toggle();
}

void Form1::Dolwnd_Click()
{
    Command2_Click();
}

void Form1::Command1_Click()
{
    FindInList(this, *this, *m_results, m_shell);
}

void Form1::Text8_KeyPress()
{
    Command1_Click();
}

void Form1::clickMarkBox(int box)
{
    MarkBoxes boxes{Check1->isChecked(), Check2->isChecked(), Check3->isChecked()};
    boxes.click(MarkBoxes::Box(box), *m_results);
    Check1->setChecked(boxes.all);
    Check2->setChecked(boxes.invert);
    Check3->setChecked(boxes.clear);
}

void Form1::Check1_Click()
{
    clickMarkBox(MarkBoxes::All);
}

void Form1::Check2_Click()
{
    clickMarkBox(MarkBoxes::Invert);
}

void Form1::Check3_Click()
{
    clickMarkBox(MarkBoxes::Clear);
}

void Form1::ListView1_DblClick()
{
    ToggleSelected(*m_results);
}

void Form1::ListView1_MouseUp(const QPoint &pos)
{
    if (m_results->rowCount() == 0)
        return;
    m_extract->updateActions();
    PopupMenu(Menu, ListView1->viewport()->mapToGlobal(pos));
}

void Form1::PopupMenu(QMenu *menu, const QPoint &globalPos)
{
    menu->exec(globalPos);
}

void Form1::Openie_Click()
{
    const int row = m_results->selectedRow();
    if (row >= 0)
        DownLoad(m_results->field(row, Field::PageUrl));
}

void Form1::Copyname_Click()
{
    const int row = m_results->selectedRow();
    if (row >= 0)
        m_shell.copyText(m_results->field(row, Field::Name));
}

void Form1::Copyurl_Click()
{
    const int row = m_results->selectedRow();
    if (row >= 0)
        m_shell.copyText(m_results->field(row, Field::PageUrl));
}

void Form1::Openfile_Click()
{
    m_extract->openFile();
}

void Form1::Jieya_Click()
{
    m_extract->extract();
}

void Form1::Openfolder_Click()
{
    m_extract->openFolder();
}

void Form1::DownLoad(const QString &url)
{
    if (!m_shell.openWebAddress(url))
        StatusBar1->setPanelText(2, NoBrowserText(url, Shell::isWebAddress(url)));
}
