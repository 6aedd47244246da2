#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QString>
#include <QVector>

#include <stdexcept>

// The fields of a result row, in column order.
enum class Field { Name = 0, Category, Size, RunEnv, Updated, Intro, PageUrl, FileId };
constexpr int FieldCount = 8;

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

    QString field(Field f) const;
    void setField(Field f, const QString &value);
};
// Moved in memory as it stands when the rows grow.
Q_DECLARE_TYPEINFO(ResultItem, Q_RELOCATABLE_TYPE);

// A row that is not there.
class ListError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The rows of the result list, shared by the window, the command line, the
// listing, the batch, the search and the selection commands. Rows have no
// key and are known by their 0-based position. Column 0 carries the check
// mark (Qt::CheckStateRole); FailedRole tells a row the last batch could not
// download, FailureRole why (in English), and Qt::ToolTipRole why for a
// person (the failure note when one is given, else the same English);
// FirstSeenRole a row a listing found for the first time, and
// DownloadedRole where the history has a row's file (the tool tip of a row
// that has not failed: "已下载：" and the path). The model also owns the one
// selection of the list, which a view shows by taking selectionModel().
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

    // Appends the rows in one insertion, keeping their marks.
    void appendRows(const QVector<ResultItem> &rows);
    // Removes every row.
    void clear();

    // Each throws ListError for a row that is not there.
    const ResultItem &item(int row) const;
    QString field(int row, Field f) const;
    void setField(int row, Field f, const QString &value);
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);
    bool isFailed(int row) const;
    void setFailed(int row, bool failed, const QString &failure = QString());
    // Why a failed row failed, for a person; nothing for a row that is not
    // failed.
    void setFailureNote(int row, const QString &note);
    void setFirstSeen(int row, bool firstSeen);
    void setDownloadedTo(int row, const QString &path);

    QItemSelectionModel *selectionModel() { return &m_selection; }
    // The selected row, -1 when none is.
    int selectedRow() const;
    // Makes the row the current and only selected one; views scroll to it.
    void selectRow(int row);

    // Ends a listing: selects the last row and tells the views, which then
    // fit their columns to the rows. Quietly does nothing on an empty list.
    void finishListing();

    const QVector<ResultItem> &rows() const { return m_rows; }

signals:
    void listingFinished();

private:
    ResultItem &at(int row);
    void rowChanged(int row, int firstColumn, int lastColumn, const QList<int> &roles);

    QVector<ResultItem> m_rows;
    QItemSelectionModel m_selection;
};
