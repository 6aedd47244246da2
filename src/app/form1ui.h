#pragma once

#include "app/picturebox.h"

#include <QMargins>
#include <QRect>
#include <QString>

#include <vector>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTimer;
class SiteTree;
class QWidget;
class ResultListView;
class StatusBar;

// The main window's controls and menus as designed: each control with its
// design name as objectName, its caption, font and colours, placed by its
// design position in twips. The result frame and the row of panels below it
// share a splitter: room beyond the design goes to the result list, and
// the user can drag the edge between them to give the panels more (the
// list keeps at least ListMinimumTwips). The extra width goes to the list
// and the preview, the tree grows in height, and the rest keeps its size and
// moves with its neighbours. Below its smallest size the client area
// scrolls. Only builds; the window wires the events and fills in the
// run-time texts.
struct Form1Ui
{
    // Builds everything on window. The status bar's panels are sized to
    // hold contactLine and the progress and state texts they will show.
    void setupUi(QMainWindow *window, const QString &contactLine);

    // The height of the panels below the list: the design's until the user
    // moves the splitter. Setting it keeps it as far as the window's height
    // allows; 0 or less puts the design's back.
    int panelsHeight() const;
    void setPanelsHeight(int height);

    // The window's size at start: the design's, or less where `available`
    // (the screen's free area, less `frame`, the room for the window
    // manager's frame) is smaller. The client area then shrinks the list and,
    // below its smallest size, scrolls.
    static QSize startSize(const QSize &design, const QRect &available, const QMargins &frame);

    // The result list's smallest height in its frame's share of the splitter.
    static constexpr int ListMinimumTwips = 1500;

    SiteTree *TreeView1 = nullptr;
    ResultListView *ListView1 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QLineEdit *Text3 = nullptr;
    QPlainTextEdit *Text4 = nullptr;
    QLineEdit *Text5 = nullptr;
    QLineEdit *Text6 = nullptr;
    QLineEdit *Text7 = nullptr;
    QLineEdit *Text8 = nullptr;
    QLineEdit *Text9 = nullptr;
    QCheckBox *Check1 = nullptr;
    QCheckBox *Check2 = nullptr;
    QCheckBox *Check3 = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *Command2 = nullptr;
    QGroupBox *Frame1 = nullptr;
    QGroupBox *Frame2 = nullptr;
    QGroupBox *Frame3 = nullptr;
    QGroupBox *Frame5 = nullptr;
    QGroupBox *Frame6 = nullptr;
    PictureBox *Picture1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    StatusBar *StatusBar1 = nullptr;
    QTimer *Timer2 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Label3 = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QLabel *Label6 = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *Label8 = nullptr;
    QLabel *Label9 = nullptr;
    // The edge between the result frame and the panels below it.
    QSplitter *Splitter1 = nullptr;
    // The menu bar's one menu.
    QMenu *mens = nullptr;
    QAction *Boli = nullptr;
    // Searches the index for the words of Text8 (Ctrl+F).
    QAction *IndexSearch = nullptr;
    QAction *about = nullptr;
    // The result list's pop-up; never part of the menu bar.
    QMenu *Menu = nullptr;
    QAction *Dolwnd = nullptr;
    QAction *Openie = nullptr;
    // The picked row's name and page address onto the clipboard.
    QAction *Copyname = nullptr;
    QAction *Copyurl = nullptr;
    // For a row whose file is known: open it, extract it, open its folder.
    QAction *Openfile = nullptr;
    QAction *Jieya = nullptr;
    QAction *Openfolder = nullptr;
    QAction *abouts = nullptr;

private:
    // The areas a control follows: the client area, or one of the
    // splitter's two panes.
    enum Area { Client = 0, ListPane = 1, PanelsPane = 2, AreaCount = 3 };
    // How a control follows its area's growth beyond the design (or its
    // shrinking below it).
    enum Grow {
        Fixed = 0,
        MoveRight = 1,    // by the extra width
        MoveToBottom = 2, // by the extra height
        Wider = 4,        // by the extra width
        Taller = 8,       // by the extra height
    };
    struct Placement
    {
        QWidget *widget;
        QRect design; // pixels, in its parent
        Grow grow;
        Area area;
    };

    void buildControls(QMainWindow *window, const QString &contactLine);
    void buildMenus(QMainWindow *window);
    // Accessible names from the captions, and the order of Tab.
    void setUpKeyboard();
    // Places a control by its design position and size in twips, given in
    // the client area's terms for a child of `area`, else in its parent's.
    template <typename W>
    W *place(W *widget, int left, int top, int width, int height, Grow grow = Fixed, Area area = Client);
    void layoutControls();
    // Gives the panels their wanted height in the splitter's present height.
    void fitPanes();

    std::vector<Placement> m_placements;
    QWidget *m_areas[AreaCount] = {};
    QSize m_designSizes[AreaCount];
    QPoint m_origins[AreaCount];
    int m_panelsHeight = 0;
};
