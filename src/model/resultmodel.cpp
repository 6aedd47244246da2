#include "model/resultmodel.h"

#include <string>

QString ResultItem::field(Field f) const
{
    switch (f) {
    case Field::Name: return name;
    case Field::Category: return category;
    case Field::Size: return size;
    case Field::RunEnv: return runEnv;
    case Field::Updated: return updated;
    case Field::Intro: return intro;
    case Field::PageUrl: return pageUrl;
    case Field::FileId: return fileId;
    }
    return QString();
}

void ResultItem::setField(Field f, const QString &value)
{
    switch (f) {
    case Field::Name: name = value; break;
    case Field::Category: category = value; break;
    case Field::Size: size = value; break;
    case Field::RunEnv: runEnv = value; break;
    case Field::Updated: updated = value; break;
    case Field::Intro: intro = value; break;
    case Field::PageUrl: pageUrl = value; break;
    case Field::FileId: fileId = value; break;
    }
}

ResultModel::ResultModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_selection(this)
{
}

int ResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : FieldCount;
}

QVariant ResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const ResultItem &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.field(Field(index.column()));
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return row.checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case FailedRole:
        return row.failed;
    case FailureRole:
        return row.failure;
    case FirstSeenRole:
        return row.firstSeen;
    case DownloadedRole:
        return row.downloadedTo;
    case Qt::ToolTipRole:
        // Why the last batch failed it, for a person when the window has
        // said it, else as the batch did; else where its file is.
        if (row.failed && !row.failureNote.isEmpty())
            return row.failureNote;
        if (row.failed && !row.failure.isEmpty())
            return row.failure;
        if (!row.downloadedTo.isEmpty())
            return QStringLiteral("已下载：") + row.downloadedTo;
        return QVariant();
    default:
        return QVariant();
    }
}

bool ResultModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= m_rows.size())
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QString captions[FieldCount] = {
        QStringLiteral("软件名称："), QStringLiteral("所属分类："), QStringLiteral("大小："),
        QStringLiteral("运行环境："), QStringLiteral("最后更新："), QStringLiteral("简介："),
        QStringLiteral("站点连接地址："), QStringLiteral("ID：")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= FieldCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return captions[section];
}

Qt::ItemFlags ResultModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

void ResultModel::appendRows(const QVector<ResultItem> &rows)
{
    if (rows.isEmpty())
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows += rows;
    endInsertRows();
}

void ResultModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

const ResultItem &ResultModel::item(int row) const
{
    if (row < 0 || row >= m_rows.size())
        throw ListError("no row " + std::to_string(row));
    return m_rows.at(row);
}

ResultItem &ResultModel::at(int row)
{
    if (row < 0 || row >= m_rows.size())
        throw ListError("no row " + std::to_string(row));
    return m_rows[row];
}

void ResultModel::rowChanged(int row, int firstColumn, int lastColumn, const QList<int> &roles)
{
    emit dataChanged(index(row, firstColumn), index(row, lastColumn), roles);
}

QString ResultModel::field(int row, Field f) const
{
    return item(row).field(f);
}

void ResultModel::setField(int row, Field f, const QString &value)
{
    ResultItem &r = at(row);
    if (r.field(f) == value)
        return;
    r.setField(f, value);
    rowChanged(row, int(f), int(f), {Qt::DisplayRole});
}

bool ResultModel::isChecked(int row) const
{
    return item(row).checked;
}

void ResultModel::setChecked(int row, bool checked)
{
    ResultItem &r = at(row);
    if (r.checked == checked)
        return;
    r.checked = checked;
    rowChanged(row, 0, 0, {Qt::CheckStateRole});
}

bool ResultModel::isFailed(int row) const
{
    return item(row).failed;
}

void ResultModel::setFailed(int row, bool failed, const QString &failure)
{
    ResultItem &r = at(row);
    const QString reason = failed ? failure : QString();
    if (r.failed == failed && r.failure == reason)
        return;
    r.failed = failed;
    r.failure = reason;
    r.failureNote.clear();
    rowChanged(row, 0, FieldCount - 1, {FailedRole, FailureRole, Qt::ToolTipRole});
}

void ResultModel::setFailureNote(int row, const QString &note)
{
    ResultItem &r = at(row);
    if (!r.failed || r.failureNote == note)
        return;
    r.failureNote = note;
    rowChanged(row, 0, FieldCount - 1, {Qt::ToolTipRole});
}

void ResultModel::setFirstSeen(int row, bool firstSeen)
{
    ResultItem &r = at(row);
    if (r.firstSeen == firstSeen)
        return;
    r.firstSeen = firstSeen;
    rowChanged(row, 0, FieldCount - 1, {FirstSeenRole});
}

void ResultModel::setDownloadedTo(int row, const QString &path)
{
    ResultItem &r = at(row);
    if (r.downloadedTo == path)
        return;
    r.downloadedTo = path;
    rowChanged(row, 0, FieldCount - 1, {DownloadedRole, Qt::ToolTipRole});
}

int ResultModel::selectedRow() const
{
    const QModelIndexList selected = m_selection.selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ResultModel::selectRow(int row)
{
    item(row);
    m_selection.setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ResultModel::finishListing()
{
    if (m_rows.isEmpty())
        return;
    selectRow(int(m_rows.size()) - 1);
    emit listingFinished();
}
