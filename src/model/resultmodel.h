#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The fields of a result row, in column order.
enum class Field { Name = 0, Category, Size, RunEnv, Updated, Intro, PageUrl, FileId };
constexpr int FieldCount = 8;

// Who an entry is, whatever row it stands in: its site and its file id
// there.
struct EntryKey
{
    QString site;
    QString fileId;

    friend bool operator==(const EntryKey &a, const EntryKey &b) { return a.site == b.site && a.fileId == b.fileId; }
    friend bool operator!=(const EntryKey &a, const EntryKey &b) { return !(a == b); }
};

inline size_t qHash(const EntryKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.site, key.fileId);
}

// One entry found on a category's list pages.
struct ResultItem
{
    QString name;
    QString category;
    QString size;
    QString runEnv;
    QString updated;
    QString intro;
    QString pageUrl;
    QString fileId;
    // The identifier of the site the entry was listed from ("Codefans",
    // "Newxing"); not a column of the list.
    QString site;
    bool checked = false;
    // The last batch could not download it, for `failure` (English, the
    // web layer's or the site rule's words; may be empty), and
    // `failureNote`, the same for a person; both go when the mark does.
    bool failed = false;
    QString failure{};
    QString failureNote{};
    // A listing found it for the first time, in a category listed before.
    bool firstSeen = false;
    // Where the download history has its file; empty when it has none.
    QString downloadedTo{};
    // What the window says of a row that has not failed (an archive that
    // could not be verified, a file inside that a search matched).
    QString note{};
    // Its place among the rows in the order they came in; the model sets it
    // as it takes the row, and a list sorted by no column goes by it.
    int listed = 0;

    QString field(Field f) const;
    void setField(Field f, const QString &value);
    EntryKey key() const { return {site, fileId}; }
};
// Moved in memory as it stands when the rows grow.
Q_DECLARE_TYPEINFO(ResultItem, Q_RELOCATABLE_TYPE);

// The rows of the result list, shared by the window, the command line, the
// listing, the batch, the search and the selection commands. A row is
// known by its 0-based position; an entry by its key (rowsOf()), which is
// how work that outlives a refill of the list (a batch, the index) finds
// its rows again. A list may hold one entry in several rows (a site that
// lists it twice, rows given twice): what is written by its key goes to
// every row holding it. A row that is not there is answered by value:
// nothing, an empty text, false. Column 0 carries the check
// mark (Qt::CheckStateRole); FailedRole tells a row the last batch could not
// download, FailureRole why (in English), and Qt::ToolTipRole why for a
// person (the failure note when one is given, else the same English; for
// a row that has not failed, its note, above the downloaded note);
// FirstSeenRole a row a listing found for the first time, and
// DownloadedRole where the history has a row's file (the tool tip of a row
// that has not failed: the downloaded note of the path, see setTexts()). The
// column captions and that note are the view's texts, which the window
// passes in; without them the header shows column numbers and such a row
// no tool tip. The model also owns the one
// selection of the list, which a view shows by taking selectionModel().
//
// The rows stand in the order they came in, or sorted by one column (see
// sort() and SortedOrder()): positions are the order shown, which is the
// order the batch goes down. Rows appended to a sorted list come at the end
// first, so the caller's positions hold while it marks them, and move to
// their places from the event loop.
//
// Moves of the current row are the program's (selectRow(): a listing
// following its rows, a batch its row) or the user's picks (pickRow(): a
// click, a search; any move a view makes of itself, such as a key's).
// While a listing runs (beginListing() until endListing() or clear()), once
// the user has picked a row the program's moves, finishListing()'s too,
// leave the selection where the user put it.
class ResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role { FailedRole = Qt::UserRole + 1, FailureRole, FirstSeenRole, DownloadedRole };

    explicit ResultModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The column captions in column order, and the tool tip of a row whose
    // file the history knows, made from the file's path.
    void setTexts(const QStringList &columnCaptions, std::function<QString(const QString &path)> downloadedNote);

    // Sorts the rows by `column`; -1 puts them back in the order they came in.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }

    // Appends the rows in one insertion, keeping their marks.
    void appendRows(const QVector<ResultItem> &rows);
    // Removes every row; a listing, if any, is over.
    void clear();

    // A copy of the row's entry; none when the row is not there.
    std::optional<ResultItem> item(int row) const;
    // Empty for a row that is not there.
    QString field(int row, Field f) const;
    // False for a row that is not there.
    bool isChecked(int row) const;
    bool isFailed(int row) const;
    // Each setter returns false, changing nothing, for a row that is not
    // there.
    bool setField(int row, Field f, const QString &value);
    bool setChecked(int row, bool checked);
    bool setFailed(int row, bool failed, const QString &failure = QString());
    // Why a failed row failed, for a person; nothing for a row that is not
    // failed.
    bool setFailureNote(int row, const QString &note);
    bool setFirstSeen(int row, bool firstSeen);
    bool setDownloadedTo(int row, const QString &path);
    bool setNote(int row, const QString &note);

    // The rows holding the entry, first to last; none when no row does.
    QVector<int> rowsOf(const EntryKey &entry) const;

    QItemSelectionModel *selectionModel() { return &m_selection; }
    // The selected row, -1 when none is.
    int selectedRow() const;
    // Makes the row the current and only selected one, as the program's
    // move; views scroll to it. False for a row that is not there.
    bool selectRow(int row);
    // The same as the user's pick, also of the row already current
    // (rowPicked()).
    bool pickRow(int row);
    // Whether the user put the current row where it is: no program move
    // since.
    bool isCurrentPicked() const { return m_currentPicked; }

    // A listing begins filling the emptied list, and ends.
    void beginListing();
    void endListing();
    bool isListing() const { return m_listing; }

    // Ends a listing's rows: selects the last row (unless the user picked
    // one meanwhile) and tells the views, which then fit their columns to
    // the rows. Quietly does nothing on an empty list.
    void finishListing();

    const QVector<ResultItem> &rows() const { return m_rows; }

signals:
    void listingFinished();
    // endListing() was called.
    void listingEnded();
    // The user picked the row (pickRow()), after any move it made.
    void rowPicked(int row);

private:
    struct KeyRows
    {
        int first = -1;
        int last = -1;
    };

    // The row, null when it is not there.
    ResultItem *at(int row);
    void rowChanged(int row, int firstColumn, int lastColumn, const QList<int> &roles);
    // Brings the rows by key up to the rows: built when first asked, so a
    // listing that nobody asks by key pays nothing for it.
    void indexKeys() const;
    void forgetKeys();
    // Puts the rows in the chosen order, keeping selections and persistent
    // indexes on their rows.
    void reorder();
    void reorderLater();

    QVector<ResultItem> m_rows;
    QItemSelectionModel m_selection;
    QStringList m_captions;
    std::function<QString(const QString &path)> m_downloadedNote;
    // The rows indexed so far by the hash of their entry's key: the first
    // and the last row of each hash, and for each row the next one with its
    // hash (-1 after the last). Two entries whose hashes meet share a chain;
    // rowsOf() tells them apart by their keys.
    mutable QHash<size_t, KeyRows> m_keyRows;
    mutable QVector<int> m_nextOfKey;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_nextListed = 0;
    bool m_reorderPending = false;
    // Inside selectRow(): the move is the program's.
    bool m_moving = false;
    bool m_currentPicked = false;
    bool m_listing = false;
    // The user picked a row during the running listing.
    bool m_held = false;
};
