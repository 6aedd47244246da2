#pragma once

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
class QTimer;
class SiteTree;
class QWidget;
class ResultListView;
class StatusBar;

// The main window's controls and menus as designed: each control with its
// design name as objectName, its caption, font and colours, placed by its
// design position in twips. The client area is never smaller than the
// design; room beyond it goes to the result list and the preview (half of
// the extra height each, all of the extra width), the tree grows in height,
// the details frame in height only, and the rest keeps its size and moves
// with its neighbours. Only builds; the window wires the events and fills
// in the run-time texts.
struct Form1Ui
{
    // Builds everything on window. The status bar's panels are sized to
    // hold contactLine and the progress and state texts they will show.
    void setupUi(QMainWindow *window, const QString &contactLine);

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
    QLabel *Picture1 = nullptr;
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
    // How a control follows the client area's growth beyond the design.
    enum Grow {
        Fixed = 0,
        MoveRight = 1,     // by the extra width
        MoveBelowList = 2, // by the list's share of the extra height
        MoveToBottom = 4,  // by all of the extra height
        Wider = 8,         // by the extra width
        TallerList = 16,   // by the list's share of the extra height
        TallerLower = 32,  // by the lower row's share of the extra height
        TallerAll = 64,    // by all of the extra height
    };
    struct Placement
    {
        QWidget *widget;
        QRect design; // pixels
        Grow grow;
    };

    void buildControls(QMainWindow *window, const QString &contactLine);
    void buildMenus(QMainWindow *window);
    // Accessible names from the captions, and the order of Tab.
    void setUpKeyboard();
    // Places a control by its design position and size in twips.
    template <typename W>
    W *place(W *widget, int left, int top, int width, int height, Grow grow = Fixed);
    void layoutControls(const QSize &client);

    std::vector<Placement> m_placements;
};
