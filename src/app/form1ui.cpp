/*
 * Builds the window's controls at positions given in twips, converted to pixels, and keeps each
 * placement with its grow flags so layoutControls can re-place it whenever the client area or one
 * of the splitter's two panes is resized. The splitter holds the result list's pane above the pane
 * with the search, details and preview frames; the panels pane's height is remembered apart from
 * the pane's actual size, and fitPanes bounds it to what the splitter has room for. setupUi builds
 * the controls first and the menus second, and the handlers in Form1 only work once both exist.
 */
#include "app/form1ui.h"

#include "app/designpicture.h"
#include "app/picturebox.h"
#include "app/resultlistview.h"
#include "app/sitetree.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "app/twips.h"
#include "jobs/listingjob.h"
#include "jobs/statustexts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// The client area as designed, in twips.
constexpr int DesignWidth = 11670;
constexpr int DesignHeight = 7815;
// The splitter holds the result frame and, below it, the row from the search
// frame down to the preview frame's bottom edge.
constexpr int SplitterLeft = 2640;
// The panels pane's design height is what is left of this once the list pane's 3855 is taken,
// worked out in pixels in buildControls.
constexpr int SplitterHeight = 7335;
constexpr int ListPaneHeight = 3855;

// An area that tells its new size to the layout.
class LaidOutArea : public QWidget
{
public:
    // `laidOut` runs after every resize of the area, including the first one when it is shown.
    LaidOutArea(QWidget *parent, const QSize &design, std::function<void()> laidOut)
        : QWidget(parent)
        , m_design(design)
        , m_laidOut(std::move(laidOut))
    {
    }

    // Reporting the design size lets the scroller and the splitter start the area at the size the
    // design gives it.
    QSize sizeHint() const override { return m_design; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // By now size() is the new size, which the layout reads to work out the extra room.
        m_laidOut();
    }

private:
    QSize m_design;
    std::function<void()> m_laidOut;
};

// Holds the client area, and shows scroll bars only when the window is
// smaller than the client's smallest size. It asks for the client's own
// size, where a plain scroll area would ask for less.
class ClientScroller : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // With no client set yet, it falls back to the plain scroll area's hint.
    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }
};

// 宋体 where it is installed, else a CJK font that stands in for it.
QFont songFont(int pointSize)
{
    QFont font;
    // Qt takes the first family in this list that is installed.
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(pointSize);
    return font;
}

// A caption as a screen reader should say it: without its closing colon.
QString captionName(QString caption)
{
    // Strips every trailing full-width or ASCII colon, so "源码名称：" becomes "源码名称".
    while (caption.endsWith(QChar(0xFF1A)) || caption.endsWith(QLatin1Char(':')))
        caption.chop(1);
    return caption;
}

void setTextColours(QWidget *box, const QColor &base, const QColor &text)
{
    // Starts from the widget's own palette, so only the base and text roles change.
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, text);
    box->setPalette(palette);
}

} // namespace

void Form1Ui::setupUi(QMainWindow *window, const QString &contactLine)
{
    window->setObjectName(QStringLiteral("Form1"));
    buildControls(window, contactLine);
    buildMenus(window);
}

template <typename W>
W *Form1Ui::place(W *widget, int left, int top, int width, int height, Grow grow, Area area)
{
    // Design coordinates are relative to the whole client area. A widget whose parent is the area
    // itself is shifted by that area's origin: Check2 at 10080 in the list pane ends up at 10080
    // less 2640 twips, in pixels. A widget inside a frame keeps its coordinates, relative to that
    // frame.
    QRect design(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
    if (widget->parentWidget() == m_areas[area])
        design.translate(-m_origins[area]);
    // The kept placement is what layoutControls starts from on every later resize.
    m_placements.push_back({widget, design, grow, area});
    widget->setGeometry(design);
    return widget;
}

void Form1Ui::layoutControls()
{
    // Placements run in the order they were made, so the splitter, placed first, is resized before
    // any control inside its panes.
    for (const Placement &p : m_placements) {
        // What the area has beyond its design size (or lacks below it), read
        // afresh: placing the splitter resizes its panes on the way.
        const QSize extra = m_areas[p.area]->size() - m_designSizes[p.area];
        const int dx = extra.width();
        const int dy = extra.height();
        QRect r = p.design;
        const Grow g = p.grow;
        // With an area 100 px wider and 40 px taller, a MoveRight control shifts right by 100 and
        // a Taller one grows by 40. A smaller area gives negative extras, which shrink or pull the
        // controls back.
        r.translate(g & MoveRight ? dx : 0, g & MoveToBottom ? dy : 0);
        r.setWidth(r.width() + (g & Wider ? dx : 0));
        r.setHeight(r.height() + (g & Taller ? dy : 0));
        p.widget->setGeometry(r);
    }
}

void Form1Ui::fitPanes()
{
    // The upper bound is never below the design height, so qBound's bounds stay in order. With a
    // 500 px splitter, a 230 px design, a 100 px list minimum and a remembered 600, the panels get
    // 400 and the list 100.
    const int total = Splitter1->height();
    const int panels = qBound(m_designSizes[PanelsPane].height(), m_panelsHeight,
                              qMax(m_designSizes[PanelsPane].height(), total - twipsToPixels(ListMinimumTwips)));
    Splitter1->setSizes({total - panels, panels});
}

int Form1Ui::panelsHeight() const
{
    // This is the height the user asked for, which can be more than the pane now shows; a later,
    // larger window gets it back.
    return m_panelsHeight;
}

void Form1Ui::setPanelsHeight(int height)
{
    // Zero or a negative height, as when nothing was remembered, falls back to the design height.
    m_panelsHeight = height > 0 ? height : m_designSizes[PanelsPane].height();
    fitPanes();
}

QSize Form1Ui::startSize(const QSize &design, const QRect &available, const QMargins &frame)
{
    // The result is never smaller than 1×1, even when the frame is larger than the free area.
    return design.boundedTo(available.size().shrunkBy(frame)).expandedTo(QSize(1, 1));
}

void Form1Ui::buildControls(QMainWindow *window, const QString &contactLine)
{
    const QSize clientDesign(twipsToPixels(DesignWidth), twipsToPixels(DesignHeight));
    const QSize listDesign(clientDesign.width() - twipsToPixels(SplitterLeft), twipsToPixels(ListPaneHeight));
    const QSize panelsDesign(listDesign.width(), twipsToPixels(SplitterHeight) - listDesign.height());
    // How far the list pane may shrink below its design height before the window has to scroll.
    const int listShrink = listDesign.height() - twipsToPixels(ListMinimumTwips);

    auto *scroller = new ClientScroller(window);
    scroller->setObjectName(QStringLiteral("ClientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    // The client follows the viewport down to its minimum size; below that the scroller shows
    // scroll bars.
    scroller->setWidgetResizable(true);
    // Tab goes from control to control, never to the scroller itself.
    scroller->setFocusPolicy(Qt::NoFocus);
    // fitPanes runs after layoutControls has given the splitter its new height, so it splits the
    // current height.
    auto *client = new LaidOutArea(scroller, clientDesign, [this] {
        layoutControls();
        fitPanes();
    });
    client->setObjectName(QStringLiteral("ClientArea"));
    // The list shrinks before the window has to scroll.
    client->setMinimumSize(clientDesign - QSize(0, listShrink));
    scroller->setWidget(client);
    window->setCentralWidget(scroller);

    Splitter1 = new QSplitter(Qt::Vertical, client);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    // Neither pane can be dragged away to nothing.
    Splitter1->setChildrenCollapsible(false);
    // No band of its own: the edge is grabbed where the frames meet, so the
    // design's layout stays as it is.
    Splitter1->setHandleWidth(0);
    const auto pane = [this](const QSize &design, int minimumHeight) {
        // Pane resizes only re-place the controls; refitting here would undo the user's drag.
        auto *area = new LaidOutArea(Splitter1, design, [this] { layoutControls(); });
        area->setMinimumSize(design.width(), minimumHeight);
        Splitter1->addWidget(area);
        return area;
    };
    // The list pane can shrink to the list's minimum; the panels pane never goes below its design
    // height.
    QWidget *listPane = pane(listDesign, listDesign.height() - listShrink);
    QWidget *panelsPane = pane(panelsDesign, panelsDesign.height());
    // When the splitter grows taller, only the list pane takes the extra height.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    m_areas[Client] = client;
    m_areas[ListPane] = listPane;
    m_areas[PanelsPane] = panelsPane;
    m_designSizes[Client] = clientDesign;
    m_designSizes[ListPane] = listDesign;
    m_designSizes[PanelsPane] = panelsDesign;
    m_origins[ListPane] = QPoint(twipsToPixels(SplitterLeft), 0);
    // The panels pane starts in the client where the list pane's design height ends.
    m_origins[PanelsPane] = QPoint(twipsToPixels(SplitterLeft), listDesign.height());
    m_panelsHeight = panelsDesign.height();
    // Being placed first puts the splitter at the head of the placements, which the re-layout
    // relies on.
    place(Splitter1, SplitterLeft, 0, DesignWidth - SplitterLeft, SplitterHeight, Grow(Wider | Taller));
    QObject::connect(Splitter1, &QSplitter::splitterMoved, Splitter1,
                     [this] { m_panelsHeight = Splitter1->sizes().value(1); });

    const auto frameIn = [](QWidget *parent, const char *name, const QString &caption) {
        auto *box = new QGroupBox(caption, parent);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };

    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    Frame6 = place(frameIn(client, "Frame6", QStringLiteral("站点支持 双击获取源码数据")), 0, 0, 2535, 7335, Taller);
    TreeView1 = place(named(new SiteTree(Frame6), "TreeView1"), 120, 240, 2295, 6975, Taller);
    TreeView1->setHeaderHidden(true);

    // MoveRight keeps the three boxes at the right end of the result frame's top edge as the
    // window widens.
    Check2 = place(named(new QCheckBox(QStringLiteral("反选"), listPane), "Check2"), 10080, 0, 735, 255, MoveRight,
                   ListPane);
    Check1 = place(named(new QCheckBox(QStringLiteral("全选"), listPane), "Check1"), 9360, 0, 735, 255, MoveRight,
                   ListPane);
    Check3 = place(named(new QCheckBox(QStringLiteral("取消"), listPane), "Check3"), 10800, 0, 735, 255, MoveRight,
                   ListPane);

    Frame1 = place(frameIn(panelsPane, "Frame1", QStringLiteral("详细信息：")), 2640, 4440, 5535, 2580, Taller,
                   PanelsPane);
    // The references bind to the members, so assigning d.label and d.box in the loop fills in the
    // fields of Form1Ui.
    struct Detail
    {
        QLabel *&label;
        const char *labelName;
        const char *caption;
        int labelLeft, top, labelWidth;
        QLineEdit *&box;
        const char *boxName;
        int boxLeft, boxWidth;
    };
    const Detail details[] = {
        {Label2, "Label2", "源码名称：", 120, 240, 1200, Text1, "Text1", 1200, 1815},
        {Label3, "Label3", "所属分类：", 3120, 240, 1200, Text2, "Text2", 4200, 1215},
        {Label6, "Label6", "运行环境：", 120, 600, 1200, Text5, "Text5", 1200, 2295},
        {Label8, "Label8", "文件大小：", 3480, 600, 1080, Text7, "Text7", 4560, 855},
        {Label7, "Label7", "最后日期：", 120, 960, 1200, Text6, "Text6", 1200, 2295},
        {Label9, "Label9", "文件ID：", 3480, 960, 960, Text9, "Text9", 4320, 1095},
        {Label4, "Label4", "所在页面：", 120, 1320, 1200, Text3, "Text3", 1200, 4215},
    };
    const QColor boxBase(192, 234, 248);
    const QColor boxText(255, 0, 255);
    for (const Detail &d : details) {
        d.label = place(named(new QLabel(QString::fromUtf8(d.caption), Frame1), d.labelName), d.labelLeft, d.top,
                        d.labelWidth, 240);
        d.label->setFont(songFont(12));
        d.box = place(named(new QLineEdit(Frame1), d.boxName), d.boxLeft, d.top, d.boxWidth, 270);
        d.box->setReadOnly(true);
        setTextColours(d.box, boxBase, boxText);
        // The buddy ties each caption to its box, and the box's accessible name is the caption
        // without its colon.
        d.label->setBuddy(d.box);
        d.box->setAccessibleName(captionName(d.label->text()));
    }
    Label5 = place(named(new QLabel(QStringLiteral("源码简介："), Frame1), "Label5"), 120, 1680, 1200, 240);
    Label5->setFont(songFont(12));
    // Text4 sits inside Frame1, so it is not shifted, but it grows with the panels pane's extra
    // height, the same as Frame1 does, so the two stay in step.
    Text4 = place(named(new QPlainTextEdit(Frame1), "Text4"), 1200, 1680, 4215, 735, Taller,
                  PanelsPane);
    Text4->setReadOnly(true);
    Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextColours(Text4, boxBase, boxText);
    Label5->setBuddy(Text4);
    Text4->setAccessibleName(captionName(Label5->text()));

    ProgressBar1 = place(named(new QProgressBar(client), "ProgressBar1"), 0, 7320, 11655, 255,
                         Grow(MoveToBottom | Wider));
    // Progress runs as a percentage from 0 to 100 and starts empty.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    // Fixed: the search and download buttons keep their design place and size.
    Command2 = place(named(new QPushButton(QStringLiteral("一键下载"), panelsPane), "Command2"), 7320, 3960, 855,
                     375, Fixed, PanelsPane);
    Command1 = place(named(new QPushButton(QStringLiteral("查找"), panelsPane), "Command1"), 6240, 3960, 975, 375,
                     Fixed, PanelsPane);
    Frame5 = place(frameIn(panelsPane, "Frame5", QStringLiteral("查找：")), 2640, 3840, 3495, 615, Fixed,
                   PanelsPane);
    Text8 = place(named(new QLineEdit(Frame5), "Text8"), 120, 240, 3255, 270);

    Frame3 = place(frameIn(panelsPane, "Frame3", PreviewDesignCaption()), 8280, 3840, 3375, 3495,
                   Grow(Wider | Taller), PanelsPane);
    QPalette captionPalette = Frame3->palette();
    captionPalette.setColor(QPalette::WindowText, Qt::black);
    Frame3->setPalette(captionPalette);
    // The picture grows with its frame, both of them Wider and Taller against the panels pane.
    Picture1 = place(named(new PictureBox(Frame3), "Picture1"), 120, 240, 3135, 3135, Grow(Wider | Taller),
                     PanelsPane);
    Picture1->setAutoFillBackground(true);
    QPalette picturePalette = Picture1->palette();
    picturePalette.setColor(QPalette::Window, QColor(192, 255, 255));
    Picture1->setPalette(picturePalette);
    Picture1->setPixmap(designPicture());

    StatusBar1 = named(new StatusBar(client), "StatusBar1");
    place(StatusBar1, 0, 7560, 11670, 255, Grow(MoveToBottom | Wider));
    // Panel 1 holds the contact, listing progress (page counts of up to
    // three digits) and download progress; panel 3 the engine's states;
    // panel 2, with the batch's texts and the entries' names, gets the rest.
    // Panel 3 is sized for every state's text and for the text of a number
    // that is no state.
    QStringList stateTexts;
    for (int state = 1; state <= 10; ++state)
        stateTexts << DownloadStateText(FileTransfer::State(state));
    StatusBar1->fitPanels({contactLine, ListingPageText(QStringLiteral("999"), 999),
                           QStringLiteral("搜索结束"), DownloadProgressText(100)},
                          stateTexts);

    Frame2 = place(frameIn(listPane, "Frame2", QStringLiteral("搜索结果：")), 2640, 0, 9015, 3855,
                   Grow(Wider | Taller), ListPane);
    // The timer is owned by Frame2; Form1 sets its interval and starts it.
    Timer2 = named(new QTimer(Frame2), "Timer2");
    ListView1 = place(named(new ResultListView(Frame2), "ListView1"), 120, 250, 8775, 3495,
                      Grow(Wider | Taller), ListPane);
    ListView1->setFont(songFont(9));

    Label1 = place(named(new QLabel(QStringLiteral("友情小提示："), panelsPane), "Label1"), 2640, 7080, 5520, 180,
                   MoveToBottom, PanelsPane);
    QFont hintFont = Label1->font();
    // The hint's text is as tall in pixels as the label's 180-twip design height.
    hintFont.setPixelSize(twipsToPixels(180));
    Label1->setFont(hintFont);
    QPalette hintPalette = Label1->palette();
    hintPalette.setColor(QPalette::WindowText, QColor(255, 0, 255));
    Label1->setPalette(hintPalette);

    // The preview frame's bottom edge lies on the progress bar, in front of it.
    Splitter1->raise();
    // The check boxes sit on the result frame's top edge, in front of it.
    Check1->raise();
    Check2->raise();
    Check3->raise();

    // This runs last because it reads the frames' titles and needs every control already made.
    setUpKeyboard();
}

void Form1Ui::setUpKeyboard()
{
    // Controls without a caption of their own are named by their frame's.
    TreeView1->setAccessibleName(captionName(Frame6->title()));
    ListView1->setAccessibleName(captionName(Frame2->title()));
    Text8->setAccessibleName(captionName(Frame5->title()));
    Picture1->setAccessibleName(captionName(Frame3->title()));
    ProgressBar1->setAccessibleName(QStringLiteral("下载进度"));
    StatusBar1->setAccessibleName(QStringLiteral("状态栏"));
    Label1->setAccessibleName(captionName(Label1->text()));

    // The read-only boxes take the focus from a click only: Tab goes from
    // command to command, in the order of the layout.
    for (QWidget *box : {static_cast<QWidget *>(Text1), static_cast<QWidget *>(Text2),
                         static_cast<QWidget *>(Text3), static_cast<QWidget *>(Text4),
                         static_cast<QWidget *>(Text5), static_cast<QWidget *>(Text6),
                         static_cast<QWidget *>(Text7), static_cast<QWidget *>(Text9)})
        box->setFocusPolicy(Qt::ClickFocus);
    const QList<QWidget *> order{TreeView1, Text8, Command1, Command2, Check1, Check2, Check3, ListView1};
    // Each control is chained to the next one in the list, from the tree down to the result list.
    for (int i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

void Form1Ui::buildMenus(QMainWindow *window)
{
    const auto action = [](QMenu *menu, const char *name, const QString &caption) {
        // Each action gets the object name from the design, like the controls do.
        QAction *a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    const auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };

    mens = window->menuBar()->addMenu(QStringLiteral("菜单"));
    mens->setObjectName(QStringLiteral("mens"));
    Boli = action(mens, "Boli", QStringLiteral("玻璃边框"));
    Boli->setCheckable(true);
    // Checked by default here; Form_Load then overrides it with the setting the user left.
    Boli->setChecked(true);
    separator(mens, "Line");
    IndexSearch = action(mens, "IndexSearch", IndexSearchCaption());
    // Ctrl+F triggers the index search from anywhere in the window.
    IndexSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    about = action(mens, "about", QStringLiteral("关于"));

    // This menu is kept off the menu bar: it is the result list's pop-up, shown through PopupMenu.
    Menu = new QMenu(QStringLiteral("下载"), window);
    Menu->setObjectName(QStringLiteral("Menu"));
    Dolwnd = action(Menu, "Dolwnd", QStringLiteral("下载文件"));
    separator(Menu, "dwdw");
    Openie = action(Menu, "Openie", QStringLiteral("IE查看详细信息"));
    Copyname = action(Menu, "Copyname", QStringLiteral("复制名称"));
    Copyurl = action(Menu, "Copyurl", QStringLiteral("复制链接"));
    separator(Menu, "filesep");
    // These three items act on the picked row's file; ExtractControls enables them before the
    // pop-up opens.
    Openfile = action(Menu, "Openfile", QStringLiteral("打开文件"));
    Jieya = action(Menu, "Jieya", QStringLiteral("解压到文件夹"));
    Openfolder = action(Menu, "Openfolder", QStringLiteral("打开所在文件夹"));
    separator(Menu, "lin");
    abouts = action(Menu, "abouts", QStringLiteral("关于软件"));
}
