/*
 * Holds the listing's result rows as a Qt table model. Each row's text fields are shown as
 * columns, and its checked, failed, first-seen, downloaded and note state appear through roles and
 * the tool tip. Rows keep their listed order until a sort column is set; after that, appends queue
 * a reorder that carries persistent indexes along. A lazy hash index chains rows by site and file
 * id for rowsOf, and it is dropped whenever order or a file id changes. Selection goes through an
 * owned selection model, with flags that tell a user's pick from the model's own moves.
 */
#include "model/resultmodel.h"

#include "model/roworder.h"

namespace {

// Seeded per run, so that no list can be made to crowd one chain.
size_t keyHash(const QString &site, const QString &fileId)
{
    // Equal site and file id always hash equal within a run. Unequal pairs may still collide,
    // which rowsOf checks.
    return qHashMulti(QHashSeed::globalSeed(), site, fileId);
}

} // namespace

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
    // Reached only for a Field value outside the listed ones, such as a column beyond them.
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
    // Connected first, so that whoever hears of a move after it knows whose
    // it was.
    connect(&m_selection, &QItemSelectionModel::currentChanged, this, [this] {
        // m_moving is true only inside selectRow. Any other change of current row, including
        // pickRow's, counts as a pick.
        m_currentPicked = !m_moving;
        // A pick during a listing holds the row: selectRow then does nothing until the listing
        // ends or the model is cleared.
        if (m_currentPicked && m_listing)
            m_held = true;
    });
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
        // The column number is used as a Field directly, so column order follows the enum.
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
        // m_downloadedNote comes from setTexts; before that call no downloaded text appears.
        if (!row.downloadedTo.isEmpty() && m_downloadedNote) {
            const QString downloaded = m_downloadedNote(row.downloadedTo);
            // A row with both a note and a download shows two lines, the note first.
            return row.note.isEmpty() ? downloaded : row.note + QLatin1Char('\n') + downloaded;
        }
        if (!row.note.isEmpty())
            return row.note;
        return QVariant();
    default:
        return QVariant();
    }
}

bool ResultModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole || index.row() >= m_rows.size())
        return false;
    // Any state but Checked, partial included, unchecks the row.
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Other roles, the vertical header and sections without a caption fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_captions.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_captions.at(section);
}

void ResultModel::setTexts(const QStringList &columnCaptions, std::function<QString(const QString &path)> downloadedNote)
{
    m_captions = columnCaptions;
    m_downloadedNote = std::move(downloadedNote);
    emit headerDataChanged(Qt::Horizontal, 0, FieldCount - 1);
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
    // Each appended row gets the next listing number, so listed keeps arrival order across sorts
    // until clear resets it.
    for (int row = first; row < m_rows.size(); ++row)
        m_rows[row].listed = m_nextListed++;
    endInsertRows();
    // Queued, so a run of appends costs one sort; until it runs, new rows sit at the end.
    if (m_sortColumn >= 0)
        reorderLater();
}

void ResultModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_nextListed = 0;
    m_listing = false;
    m_held = false;
    forgetKeys();
    endResetModel();
}

void ResultModel::sort(int column, Qt::SortOrder order)
{
    // Any column outside the fields, such as -1, is stored as -1 and passed to SortedOrder as
    // such.
    const int sortColumn = column >= 0 && column < FieldCount ? column : -1;
    // An unchanged request does nothing, so a view that repeats its sort causes no reorder.
    if (sortColumn == m_sortColumn && order == m_sortOrder)
        return;
    m_sortColumn = sortColumn;
    m_sortOrder = order;
    reorder();
}

void ResultModel::reorderLater()
{
    if (m_reorderPending)
        return;
    m_reorderPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_reorderPending = false;
            reorder();
        },
        Qt::QueuedConnection);
}

void ResultModel::reorder()
{
    if (m_rows.size() < 2)
        return;
    // order[place] is the old row at that place, and placeOf inverts it. For example, order
    // {2,0,1} gives placeOf {1,2,0}, so old row 0 moves to place 1.
    const QVector<int> order = SortedOrder(m_rows, m_sortColumn, m_sortOrder);
    QVector<int> placeOf(order.size());
    bool moved = false;
    for (int place = 0; place < order.size(); ++place) {
        placeOf[order[place]] = place;
        moved = moved || order[place] != place;
    }
    // Already in order: no layout signals are sent, and the key index stays valid.
    if (!moved)
        return;
    // Persistent indexes, such as the selection's, are remapped between the two layout signals so
    // that they follow their rows.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QVector<ResultItem> sorted;
    sorted.reserve(m_rows.size());
    for (const int from : order)
        sorted.append(std::move(m_rows[from]));
    m_rows = std::move(sorted);
    // Row numbers changed, so the key chains are rebuilt on the next rowsOf.
    forgetKeys();
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex &index : from)
        to.append(index.isValid() ? this->index(placeOf[index.row()], index.column()) : index);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

std::optional<ResultItem> ResultModel::item(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    // Returns a copy; at() instead returns a pointer into the rows.
    return m_rows.at(row);
}

ResultItem *ResultModel::at(int row)
{
    // The pointer lasts only until rows are added, cleared or reordered.
    return row < 0 || row >= m_rows.size() ? nullptr : &m_rows[row];
}

void ResultModel::rowChanged(int row, int firstColumn, int lastColumn, const QList<int> &roles)
{
    emit dataChanged(index(row, firstColumn), index(row, lastColumn), roles);
}

QString ResultModel::field(int row, Field f) const
{
    return row < 0 || row >= m_rows.size() ? QString() : m_rows.at(row).field(f);
}

bool ResultModel::setField(int row, Field f, const QString &value)
{
    ResultItem *r = at(row);
    if (!r)
        return false;
    // An equal value returns true without a change signal.
    if (r->field(f) == value)
        return true;
    r->setField(f, value);
    // The row holds another entry now.
    if (f == Field::FileId)
        forgetKeys();
    rowChanged(row, int(f), int(f), {Qt::DisplayRole});
    return true;
}

bool ResultModel::isChecked(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).checked;
}

bool ResultModel::setChecked(int row, bool checked)
{
    ResultItem *r = at(row);
    if (!r)
        return false;
    if (r->checked != checked) {
        r->checked = checked;
        rowChanged(row, 0, 0, {Qt::CheckStateRole});
    }
    return true;
}

bool ResultModel::isFailed(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).failed;
}

bool ResultModel::setFailed(int row, bool failed, const QString &failure)
{
    ResultItem *r = at(row);
    if (!r)
        return false;
    // Clearing failed also clears its reason, so a later failure does not inherit an old one.
    const QString reason = failed ? failure : QString();
    if (r->failed == failed && r->failure == reason)
        return true;
    r->failed = failed;
    r->failure = reason;
    // Any change of failure drops the note, which was written for the old reason.
    r->failureNote.clear();
    // The whole row is announced, since these roles apply to every column.
    rowChanged(row, 0, FieldCount - 1, {FailedRole, FailureRole, Qt::ToolTipRole});
    return true;
}

bool ResultModel::setFailureNote(int row, const QString &note)
{
    ResultItem *r = at(row);
    if (!r)
        return false;
    // Only a failed row takes a note; on any other row the note is ignored, but the call still
    // returns true.
    if (r->failed && r->failureNote != note) {
        r->failureNote = note;
        rowChanged(row, 0, FieldCount - 1, {Qt::ToolTipRole});
    }
    return true;
}

bool ResultModel::setFirstSeen(int row, bool firstSeen)
{
    ResultItem *r = at(row);
    if (!r)
        return false;
    if (r->firstSeen != firstSeen) {
        r->firstSeen = firstSeen;
        rowChanged(row, 0, FieldCount - 1, {FirstSeenRole});
    }
    return true;
}

bool ResultModel::setDownloadedTo(int row, const QString &path)
{
    ResultItem *r = at(row);
    if (!r)
        return false;
    if (r->downloadedTo != path) {
        r->downloadedTo = path;
        rowChanged(row, 0, FieldCount - 1, {DownloadedRole, Qt::ToolTipRole});
    }
    return true;
}

bool ResultModel::setNote(int row, const QString &note)
{
    ResultItem *r = at(row);
    if (!r)
        return false;
    if (r->note != note) {
        r->note = note;
        rowChanged(row, 0, FieldCount - 1, {Qt::ToolTipRole});
    }
    return true;
}

QVector<int> ResultModel::rowsOf(const EntryKey &entry) const
{
    indexKeys();
    QVector<int> rows;
    // Walks the chain for the pair's hash. Each step re-checks site and file id, since other pairs
    // can share a hash.
    for (int row = m_keyRows.value(keyHash(entry.site, entry.fileId)).first; row >= 0; row = m_nextOfKey.at(row)) {
        const ResultItem &item = m_rows.at(row);
        if (item.fileId == entry.fileId && item.site == entry.site)
            rows << row;
    }
    return rows;
}

void ResultModel::indexKeys() const
{
    // Incremental: only rows past those already indexed are linked. With 3 rows indexed and 2
    // appended, only rows 3 and 4 are added. The const method fills mutable caches.
    const int indexed = int(m_nextOfKey.size());
    if (indexed == m_rows.size())
        return;
    m_nextOfKey.resize(m_rows.size());
    m_keyRows.reserve(m_rows.size());
    for (int row = indexed; row < m_rows.size(); ++row) {
        m_nextOfKey[row] = -1;
        const ResultItem &item = m_rows.at(row);
        KeyRows &rows = m_keyRows[keyHash(item.site, item.fileId)];
        // Linking at the chain's tail keeps rowsOf's result in row order.
        if (rows.last >= 0)
            m_nextOfKey[rows.last] = row;
        else
            rows.first = row;
        rows.last = row;
    }
}

void ResultModel::forgetKeys()
{
    m_keyRows.clear();
    m_nextOfKey.clear();
}

int ResultModel::selectedRow() const
{
    const QModelIndexList selected = m_selection.selectedRows();
    // With several rows selected, the first in the selection model's list is taken.
    return selected.isEmpty() ? -1 : selected.first().row();
}

bool ResultModel::selectRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    // The user's row stays while the listing runs.
    if (m_listing && m_held)
        return true;
    // m_moving marks this change as the model's own, so the currentChanged handler records no
    // pick.
    m_moving = true;
    m_selection.setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_moving = false;
    return true;
}

bool ResultModel::pickRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    // Unlike selectRow, this ignores the hold, so an explicit pick always moves the selection.
    m_selection.setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // A pick also when the row was current already and nothing moved.
    m_currentPicked = true;
    if (m_listing)
        m_held = true;
    emit rowPicked(row);
    return true;
}

void ResultModel::beginListing()
{
    m_listing = true;
    // A new listing starts unheld, so its rows can move the selection until the user picks one.
    m_held = false;
}

void ResultModel::endListing()
{
    m_listing = false;
    m_held = false;
    emit listingEnded();
}

void ResultModel::finishListing()
{
    // An empty result selects nothing and sends no listingFinished.
    if (m_rows.isEmpty())
        return;
    // Goes through selectRow, so a row the user held stays selected while the listing is still
    // marked running.
    selectRow(int(m_rows.size()) - 1);
    emit listingFinished();
}
