#include "app/form1ui.h"

#include "app/designpicture.h"
#include "app/resultlistview.h"
#include "app/statusbar.h"
#include "app/texts.h"
#include "app/twips.h"
#include "jobs/listingjob.h"
#include "jobs/statustexts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Places a control by its design position and size in twips.
template <typename W>
W *place(W *widget, int left, int top, int width, int height)
{
    widget->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
    return widget;
}

// 宋体 where it is installed, else a CJK font that stands in for it.
QFont songFont(int pointSize)
{
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(pointSize);
    return font;
}

void setTextColours(QWidget *box, const QColor &base, const QColor &text)
{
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

void Form1Ui::buildControls(QMainWindow *window, const QString &contactLine)
{
    auto *client = new QWidget(window);
    client->setFixedSize(twipsToPixels(11670), twipsToPixels(7815));
    window->setCentralWidget(client);
    window->layout()->setSizeConstraint(QLayout::SetFixedSize);

    const auto frame = [client](const char *name, const QString &caption) {
        auto *box = new QGroupBox(caption, client);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    const auto named = [](auto *widget, const char *name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };

    Frame6 = place(frame("Frame6", QStringLiteral("站点支持 双击获取源码数据")), 0, 0, 2535, 7335);
    TreeView1 = place(named(new QTreeWidget(Frame6), "TreeView1"), 120, 240, 2295, 6975);
    TreeView1->setHeaderHidden(true);

    Check2 = place(named(new QCheckBox(QStringLiteral("反选"), client), "Check2"), 10080, 0, 735, 255);
    Check1 = place(named(new QCheckBox(QStringLiteral("全选"), client), "Check1"), 9360, 0, 735, 255);
    Check3 = place(named(new QCheckBox(QStringLiteral("取消"), client), "Check3"), 10800, 0, 735, 255);

    Frame1 = place(frame("Frame1", QStringLiteral("详细信息：")), 2640, 4440, 5535, 2580);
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
    }
    Label5 = place(named(new QLabel(QStringLiteral("源码简介："), Frame1), "Label5"), 120, 1680, 1200, 240);
    Label5->setFont(songFont(12));
    Text4 = place(named(new QPlainTextEdit(Frame1), "Text4"), 1200, 1680, 4215, 735);
    Text4->setReadOnly(true);
    Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTextColours(Text4, boxBase, boxText);

    ProgressBar1 = place(named(new QProgressBar(client), "ProgressBar1"), 0, 7320, 11655, 255);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);

    Command2 = place(named(new QPushButton(QStringLiteral("一键下载"), client), "Command2"), 7320, 3960, 855, 375);
    Command1 = place(named(new QPushButton(QStringLiteral("查找"), client), "Command1"), 6240, 3960, 975, 375);
    Frame5 = place(frame("Frame5", QStringLiteral("查找：")), 2640, 3840, 3495, 615);
    Text8 = place(named(new QLineEdit(Frame5), "Text8"), 120, 240, 3255, 270);

    Frame3 = place(frame("Frame3", QStringLiteral("源码效果预览图")), 8280, 3840, 3375, 3495);
    QPalette captionPalette = Frame3->palette();
    captionPalette.setColor(QPalette::WindowText, Qt::black);
    Frame3->setPalette(captionPalette);
    Picture1 = place(named(new QLabel(Frame3), "Picture1"), 120, 240, 3135, 3135);
    Picture1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Picture1->setAutoFillBackground(true);
    QPalette picturePalette = Picture1->palette();
    picturePalette.setColor(QPalette::Window, QColor(192, 255, 255));
    Picture1->setPalette(picturePalette);
    Picture1->setPixmap(designPicture());

    StatusBar1 = named(new StatusBar(client), "StatusBar1");
    place(StatusBar1, 0, 7560, 11670, 255);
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

    Frame2 = place(frame("Frame2", QStringLiteral("搜索结果：")), 2640, 0, 9015, 3855);
    Timer2 = named(new QTimer(Frame2), "Timer2");
    ListView1 = place(named(new ResultListView(Frame2), "ListView1"), 120, 250, 8775, 3495);
    ListView1->setFont(songFont(9));

    Label1 = place(named(new QLabel(QStringLiteral("友情小提示："), client), "Label1"), 2640, 7080, 5520, 180);
    QFont hintFont = Label1->font();
    hintFont.setPixelSize(twipsToPixels(180));
    Label1->setFont(hintFont);
    QPalette hintPalette = Label1->palette();
    hintPalette.setColor(QPalette::WindowText, QColor(255, 0, 255));
    Label1->setPalette(hintPalette);

    // The check boxes sit on the result frame's top edge, in front of it.
    Check1->raise();
    Check2->raise();
    Check3->raise();
}

void Form1Ui::buildMenus(QMainWindow *window)
{
    const auto action = [](QMenu *menu, const char *name, const QString &caption) {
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
    Boli->setChecked(true);
    separator(mens, "Line");
    IndexSearch = action(mens, "IndexSearch", IndexSearchCaption());
    IndexSearch->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    about = action(mens, "about", QStringLiteral("关于"));

    Menu = new QMenu(QStringLiteral("下载"), window);
    Menu->setObjectName(QStringLiteral("Menu"));
    Dolwnd = action(Menu, "Dolwnd", QStringLiteral("下载文件"));
    separator(Menu, "dwdw");
    Openie = action(Menu, "Openie", QStringLiteral("IE查看详细信息"));
    separator(Menu, "lin");
    abouts = action(Menu, "abouts", QStringLiteral("关于软件"));
}
