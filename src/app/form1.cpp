#include "app/form1.h"

#include "app/resultlistview.h"
#include "app/shell.h"
#include "app/sitetree.h"
#include "app/skin.h"
#include "app/statusbar.h"
#include "app/windowbatchview.h"
#include "jobs/downloadhistory.h"
#include "jobs/listingjob.h"
#include "jobs/previewcontroller.h"
#include "jobs/statusdisplay.h"
#include "model/resultmodel.h"
#include "model/search.h"
#include "model/selection.h"
#include "session/session.h"
#include "sites/siteaddress.h"
#include "util/textcuts.h"
#include "util/version.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

const int VersionMajor = TARNWICK_VERSION_MAJOR;
const int VersionMinor = TARNWICK_VERSION_MINOR;
const int VersionRevision = TARNWICK_VERSION_PATCH;

const QString CrLf2 = QStringLiteral("\r\n\r\n");

} // namespace

Form1::Form1(Session &session, Shell &shell, const Form1Options &options, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_config(session.config())
    , m_shell(shell)
    , m_options(options)
    , m_results(&session.rows())
    , m_preview(std::make_unique<PreviewController>(session.web(), session.limits()))
{
    setupUi(this, m_config.authorContact);
    connect(m_preview.get(), &PreviewController::started, this,
            [this] { setPreviewCaption(QColor(255, 0, 0), QStringLiteral("正在获取预览图，请稍候。。。")); });
    connect(m_preview.get(), &PreviewController::finished, this, &Form1::previewEnded);
    wireEvents();
    Form_Load();
}

Form1::~Form1()
{
    // The batch goes before the display its transfer reports to.
    m_batch.reset();
}

void Form1::wireEvents()
{
    connect(TreeView1, &QTreeWidget::itemClicked, this, &Form1::TreeView1_Click);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, &Form1::TreeView1_DblClick);
    connect(Timer2, &QTimer::timeout, this, &Form1::Timer2_Timer);
    connect(Boli, &QAction::triggered, this, &Form1::Boli_Click);
    connect(about, &QAction::triggered, this, &Form1::about_Click);
    connect(abouts, &QAction::triggered, this, &Form1::abouts_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Dolwnd, &QAction::triggered, this, &Form1::Dolwnd_Click);
    connect(ListView1, &QAbstractItemView::clicked, this, &Form1::ListView1_Click);
    ListView1->installEventFilter(this);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    Text8->installEventFilter(this);
    connect(Check1, &QCheckBox::clicked, this, &Form1::Check1_Click);
    connect(Check2, &QCheckBox::clicked, this, &Form1::Check2_Click);
    connect(Check3, &QCheckBox::clicked, this, &Form1::Check3_Click);
    connect(ListView1, &QAbstractItemView::doubleClicked, this, &Form1::ListView1_DblClick);
    ListView1->viewport()->installEventFilter(this);
    connect(Openie, &QAction::triggered, this, &Form1::Openie_Click);
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    // Held keys repeat their presses only; the release comes once.
    if (watched == ListView1 && event->type() == QEvent::KeyRelease
        && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
        ListView1_KeyUp();
    } else if (watched == ListView1->viewport() && event->type() == QEvent::MouseButtonRelease) {
        ListView1_MouseUp(static_cast<QMouseEvent *>(event)->button());
    } else if (watched == Text8 && event->type() == QEvent::KeyPress) {
        // The key goes on to the box whatever the handler does.
        const QString typed = static_cast<QKeyEvent *>(event)->text();
        if (!typed.isEmpty())
            Text8_KeyPress(typed.at(0).unicode());
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::Form_Load()
{
    StatusBar1->setPanelText(1, m_config.authorContact);
    StatusBar1->setPanelText(2, m_config.shareLine());
    m_state.page = 0;
    ListView1->setResultModel(m_results);
    setWindowTitle(QStringLiteral("Tarnwick 版本:V%1.%2.%3 By Brindlet （永久免费） 最终版")
                       .arg(VersionMajor)
                       .arg(VersionMinor)
                       .arg(VersionRevision));

    m_marquee.emplace(Label1->text(), QStringLiteral("要想更换皮肤，请直接把皮肤文件复制到软件所在目录下，并重命名为"
                                                     "\"brindlet.she\"就可以了!"));
    Timer2->setInterval(250);
    Timer2->start();

    m_statusDisplay = std::make_unique<DownloadStatusDisplay>(*StatusBar1,
                                                              [this](int value) { ProgressBar1->setValue(value); });
    m_batchView = std::make_unique<WindowBatchView>(*this, *this, m_shell);
    m_batch = std::make_unique<BatchDownload>(*m_results, m_session.web(), m_session.limits(), *m_batchView);
    connect(m_batch.get(), &BatchDownload::finished, this, &Form1::batchFinished);
    connect(m_batch.get(), &BatchDownload::transferState, this,
            [this](FileTransfer::State state) { m_statusDisplay->showState(state); });
    connect(m_batch.get(), &BatchDownload::transferProgress, this,
            [this](qint32 downloaded, qint32 size) { m_statusDisplay->showProgress(downloaded, size); });
    if (DownloadHistory *history = m_session.history()) {
        if (!history->isOpen())
            m_batchView->historyFailed(history->path(), history->error());
        m_batch->setHistory(history);
    }

    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setRootIsDecorated(true);
    BuildSiteTree(TreeView1, m_session.catalog());

    applySkin();
}

void Form1::applySkin()
{
    LoadSkin(m_options.skinFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_options.skinFolder);
    // The glass is on at start, as the menu item "玻璃边框" shows.
    SetGlass(this, true);
}

void Form1::Timer2_Timer()
{
    Label1->setText(m_marquee->step());
}

void Form1::Boli_Click()
{
    // The menu item has already flipped its own check mark.
    SetGlass(this, Boli->isChecked());
}

void Form1::about_Click()
{
    const QString text = QStringLiteral("本程序花了四天多的时间专为编程初学者精心打造") + CrLf2
        + QStringLiteral("记得常来我们的网盘看看哦！") + CrLf2 + m_config.homePage + CrLf2 + m_config.authorContact
        + CrLf2 + m_config.groupContact;
    m_shell.showMessage(this, QStringLiteral("关于"), text, Shell::Icon::Information, m_options.aboutTimeoutMs);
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

void Form1::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void Form1::Form_Unload()
{
    m_listing.reset();
    m_preview->cancel();
    // A running batch ends with its transfer, which removes its temporary file.
    if (m_batch)
        m_batch->abandon();
    openHomePage();
    m_shell.endProcess(0);
}

void Form1::TreeView1_Click()
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    const QString key = nodeKey(node).trimmed();
    m_state.site = key.contains(QLatin1Char('%')) ? key.section(QLatin1Char('%'), 0, 0)
                                                         : QStringLiteral("父节点");
}

void Form1::TreeView1_DblClick()
{
    const QString key = nodeKey(TreeView1->currentItem()).trimmed();
    if (const std::optional<QString> listUrl = m_session.catalog().listUrl(key))
        m_state.listUrl = *listUrl;
    StartListing();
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
    m_listingSite = m_state.site;
    const Site *site = m_session.catalog().site(m_listingSite);
    if (!site)
        return;
    m_listing = makeLater<ListingJob>(m_session.web(), m_session.limits(), *site, m_state.listUrl, *m_results,
                                      *StatusBar1);
    connect(m_listing.get(), &ListingJob::finished, this, &Form1::listingEnded);
    m_listing->start(m_state.page);
}

void Form1::listingEnded(const ListingResult &result)
{
    // The first page could not be read (or memory ran out): the user learns
    // why instead of seeing "0 rows".
    if (result.firstPageFailed || result.outOfMemory) {
        const QString why = result.outOfMemory ? QStringLiteral("内存不足") : result.error;
        m_shell.showMessage(this, QStringLiteral("读取失败"), QStringLiteral("无法读取该分类的列表页：\r\n\r\n") + why,
                            Shell::Icon::Warning);
    }
    emit listingFinished();
}

void Form1::Command2_Click()
{
    m_batch->startOrStop(m_session.catalog().site(m_listingSite));
}

void Form1::Dolwnd_Click()
{
    Command2_Click();
}

void Form1::ListView1_Click()
{
    ShowDetails();
}

void Form1::ListView1_KeyUp()
{
    ShowDetails();
}

void Form1::ShowDetails()
{
    const int row = m_results->selectedRow();
    if (row < 0)
        return;
    // A copy: the rows may be replaced while the preview waits.
    const ResultItem picked = m_results->item(row);
    Text1->setText(picked.name);
    Text2->setText(picked.category);
    Text7->setText(picked.size);
    Text5->setText(picked.runEnv);
    Text6->setText(picked.updated);
    Text4->setPlainText(picked.intro);
    Text3->setText(picked.pageUrl);
    Text9->setText(picked.fileId);
    GetPic(picked.pageUrl);
}

void Form1::GetPic(const QString &url)
{
    // The rows came from the listing's site, whatever node was clicked since.
    if (const Site *site = m_session.catalog().site(m_listingSite))
        m_preview->pick(url, *site);
}

void Form1::previewEnded(const QByteArray &bytes)
{
    // Any format Qt's image readers recognise from the bytes themselves.
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull())
        Picture1->clear();
    else
        Picture1->setPixmap(QPixmap::fromImage(picture));
    setPreviewCaption(Qt::black, QStringLiteral("源码预览图获取结束!"));
    emit previewFinished();
}

void Form1::setPreviewCaption(const QColor &colour, const QString &caption)
{
    QPalette palette = Frame3->palette();
    palette.setColor(QPalette::WindowText, colour);
    Frame3->setPalette(palette);
    Frame3->setTitle(caption);
}

void Form1::Command1_Click()
{
    FindInList();
}

void Form1::Text8_KeyPress(int KeyAscii)
{
    if (KeyAscii == 13)
        FindInList();
}

void Form1::FindInList()
{
    const QString title = QStringLiteral("提示");
    const QString keyword = Text8->text();
    if (IsBlank(keyword)) {
        m_shell.showMessage(this, title, QStringLiteral("请输入要查找的源码名称或关键字！"), Shell::Icon::Warning);
        Text8->clear();
        Text8->setFocus();
        return;
    }
    if (m_results->rowCount() == 0)
        return;
    Check2->setChecked(false);
    m_foundCount += MarkMatches(*m_results, keyword);
    m_shell.showMessage(this, title,
                        QStringLiteral("查找完毕，共找到") + QString::number(m_foundCount) + QStringLiteral("条相关源码"),
                        Shell::Icon::Information);
    m_foundCount = 0;
}

void Form1::Check1_Click()
{
    if (!Check1->isChecked() || m_results->rowCount() == 0)
        return;
    Check2->setChecked(false);
    Check3->setChecked(false);
    CheckAll(*m_results);
}

void Form1::Check2_Click()
{
    if (!Check2->isChecked())
        return;
    Check1->setChecked(false);
    Check3->setChecked(false);
    InvertChecks(*m_results);
}

void Form1::Check3_Click()
{
    if (!Check3->isChecked() || m_results->rowCount() == 0)
        return;
    if (UncheckAll(*m_results) > 0) {
        Check1->setChecked(false);
        Check2->setChecked(false);
    }
}

void Form1::ListView1_DblClick()
{
    ToggleSelected(*m_results);
}

void Form1::ListView1_MouseUp(Qt::MouseButton button)
{
    if (m_results->rowCount() == 0 || button != Qt::RightButton)
        return;
    PopupMenu(Menu);
}

void Form1::PopupMenu(QMenu *menu)
{
    menu->exec(QCursor::pos());
}

void Form1::Openie_Click()
{
    const int row = m_results->selectedRow();
    if (row >= 0)
        DownLoad(m_results->field(row, Field::PageUrl));
}

void Form1::DownLoad(const QString &url)
{
    m_shell.openWebAddress(url);
}
