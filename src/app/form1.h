#pragma once

#include "app/browsingstate.h"
#include "app/form1ui.h"
#include "app/marquee.h"
#include "util/laterptr.h"

#include <QMainWindow>
#include <QStringList>

#include <memory>
#include <optional>

class BatchControls;
class IndexControls;
class ListingJob;
class DetailsPanel;
class ExtractControls;
class ResultModel;
class Session;
class Shell;
class WindowSettings;
struct Config;
struct ListingResult;

// What a window can be given beyond the configuration, mostly for tests.
struct Form1Options
{
    // Where the skin file is looked for, first to last; empty: SkinFolders().
    QStringList skinFolders;
    // The settings file (see WindowSettings); empty: nothing is remembered.
    QString settingsPath;
    // How long the About box stays open by itself.
    int aboutTimeoutMs = 20000;
};

// The program's one window. Controls carry the names of the window's
// design, and each event runs the handler named after its control.
class Form1
    : public QMainWindow
    , public Form1Ui
{
    Q_OBJECT

public:
    // `session` must outlive the window.
    Form1(Session &session, Shell &shell, const Form1Options &options = {}, QWidget *parent = nullptr);
    ~Form1() override;

    const BrowsingState &browsingState() const { return m_state; }
    bool isListing() const;
    // A stop signal (SIGTERM, SIGINT, SIGHUP): closes at once, asking
    // nothing and opening no web page; a running download ends as a stop
    // ends it, leaving no file.
    void endOnStopSignal();

signals:
    // A listing has ended, after any error box.
    void listingFinished();
    // A batch has ended, after its end message.
    void batchFinished();
    // The preview of the latest pick has ended.
    void previewFinished();

public slots:
    void Timer2_Timer();
    void Boli_Click();
    void about_Click();
    void abouts_Click();
    void TreeView1_Click();
    // A double-click on a category lists it.
    void TreeView1_DblClick();
    // Enter on a category lists it, on a site opens or closes it.
    void TreeView1_KeyEnter();
    void StartListing();
    // Esc: ends a running listing where it is, keeping its rows.
    void stopListing();
    void Command2_Click();
    void Dolwnd_Click();
    void Command1_Click();
    // Enter in the search box runs the search.
    void Text8_KeyPress();
    // Each box acts only on the click that leaves it checked.
    void Check1_Click();
    void Check2_Click();
    void Check3_Click();
    void ListView1_DblClick();
    // A request for the list's pop-up at `pos` (viewport coordinates): it
    // opens over a list with rows.
    void ListView1_MouseUp(const QPoint &pos);
    void Openie_Click();
    // The picked row's name, and its page address, onto the clipboard.
    void Copyname_Click();
    void Copyurl_Click();
    // The pop-up's items for a row whose file is known (see ExtractControls).
    void Openfile_Click();
    void Jieya_Click();
    void Openfolder_Click();

protected:
    // During a batch, asks before it closes.
    void closeEvent(QCloseEvent *event) override;
    // Shows the menu as a pop-up at `globalPos` and returns once an item
    // has run or the menu was dismissed.
    virtual void PopupMenu(QMenu *menu, const QPoint &globalPos);

private:
    void wireEvents();
    void Form_Load();
    void Form_Unload();
    void openHomePage();
    void listingEnded(const ListingResult &result);
    // The check boxes' rule for a click on one of them.
    void clickMarkBox(int box);
    // Opens a detail page in the browser (web addresses only); panel 2
    // tells when it cannot.
    void DownLoad(const QString &url);

    Session &m_session;
    const Config &m_config;
    Shell &m_shell;
    Form1Options m_options;
    BrowsingState m_state;
    // The session's rows.
    ResultModel *m_results;
    LaterPtr<ListingJob> m_listing;
    std::unique_ptr<WindowSettings> m_settings;
    BatchControls *m_batch = nullptr;
    IndexControls *m_index = nullptr;
    DetailsPanel *m_details = nullptr;
    ExtractControls *m_extract = nullptr;
    bool m_stopSignalled = false;
    // The hint in Label1, moved on by each tick of Timer2.
    std::optional<Marquee> m_marquee;
};
