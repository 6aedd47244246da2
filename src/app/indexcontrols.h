#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class EntryIndex;
class ListingIndexer;
class ListingJob;
class Session;
struct EntryKey;
struct Form1Ui;

// The window's side of the index. A listing hands its pages to it, and its
// rows are marked as they come: grey when the download history has their
// entry's file, bold when the index did not know them and their category
// was listed before. The menu item "资源库搜索" fills the list with the
// indexed entries, of both sites, that hold the words of the search box;
// while another program holds the index, panel 2 says so and the search is
// asked again shortly, the window staying live. An index that fails, or
// that was found damaged and moved aside, is told once in panel 2, after the
// row count of a listing that runs.
class IndexControls : public QObject
{
    Q_OBJECT

public:
    // Every reference must outlive the controls.
    IndexControls(Session &session, Form1Ui &ui, QObject *parent = nullptr);
    ~IndexControls() override;

    // A listing of the category at `listUrl` on `site` starts with `job`;
    // the controls hear of its end themselves.
    void follow(ListingJob &job, const QString &site, const QString &listUrl);

    // "资源库搜索": an empty search box shows a hint and takes the focus.
    void search();

    // A batch found or wrote the entry's file at `path`.
    void markDownloaded(const EntryKey &entry, const QString &path);

signals:
    // The list is about to be filled from the index: a listing must stop.
    void aboutToFill();

private:
    // Fills the list with the entries that hold `m_searchWords`, or asks
    // again shortly while the index is busy.
    void answerSearch();
    // The files of the download history by entry (site, file id).
    void loadDownloads();
    void markRows(int first, int count);
    void indexFailed(const QString &path, const QString &error);
    // Whether the listing followed last still runs (a dropped one does not).
    bool listing() const;
    // Shows a failure held back while a listing ran.
    void tellHeldFailure();
    // Shows an index message in panel 2 after what it holds, or holds it
    // for the end of the listing.
    void tell(const QString &text);
    // Whether `index` was found damaged and moved aside, and not told yet
    // (this tells it on standard error; the caller tells it in panel 2).
    bool setAsideNow(const EntryIndex &index);

    Session &m_session;
    Form1Ui &m_ui;
    std::unique_ptr<ListingIndexer> m_indexer;
    QHash<QPair<QString, QString>, QString> m_downloaded;
    QPointer<ListingJob> m_listing;
    // A failure during a listing is told after the listing's own end texts.
    QString m_failureToTell;
    bool m_setAsideTold = false;
    // The words of the search asked again while the index is busy.
    QString m_searchWords;
    QTimer m_searchAgain;
};
