#include "app/resultlistview.h"

#include "app/texts.h"
#include "app/twips.h"
#include "model/resultmodel.h"

#include <QHeaderView>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>
#include <vector>

namespace {

// Repaints while rows arrive are at least this far apart.
constexpr int RepaintIntervalMs = 100;

// How many cells of a column are measured when it is fitted to its rows.
constexpr int MeasuredCells = 64;

// A text's width in half-width characters: wide (CJK) characters count two.
int roughWidth(const QString &text)
{
    int width = 0;
    for (const QChar c : text)
        width += c.unicode() >= 0x1100 ? 2 : 1;
    return width;
}

// The list's delegate: failed rows in red, rows already downloaded in grey,
// rows found for the first time in bold, and where a cell's check box is.
class MarkDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QRect checkBoxRect(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyleOptionViewItem cell(option);
        initStyleOption(&cell, index);
        if (!(cell.features & QStyleOptionViewItem::HasCheckIndicator))
            return QRect();
        const QWidget *view = option.widget;
        return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &cell, view);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(ResultModel::FailedRole).toBool())
            option->palette.setColor(QPalette::Text, Qt::red);
        else if (!index.data(ResultModel::DownloadedRole).toString().isEmpty())
            option->palette.setColor(QPalette::Text, Qt::gray);
        if (index.data(ResultModel::FirstSeenRole).toBool()) {
            option->font.setBold(true);
            // Sizes are measured with these, set before from the plain font.
            option->fontMetrics = QFontMetrics(option->font);
        }
    }
};

} // namespace

ResultListView::ResultListView(QWidget *parent)
    : QTableView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab leaves the list for the next control instead of walking its cells.
    setTabKeyNavigation(false);
    // The view scrolls to the current row itself, once per pass, rather
    // than on every change of a listing that selects each row it adds.
    setAutoScroll(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // Size columns from every row, not just the visible ones.
    verticalHeader()->setResizeContentsPrecision(-1);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setHighlightSections(false);
    // A column sized to short cells may end up narrower than the style's
    // usual minimum.
    horizontalHeader()->setMinimumSectionSize(1);
    setItemDelegate(new MarkDelegate(this));

    m_repaintHold.setSingleShot(true);
    connect(&m_repaintHold, &QTimer::timeout, this, &ResultListView::endRepaintHold);
}

void ResultListView::setResultModel(ResultModel *model)
{
    QItemSelectionModel *own = selectionModel();
    m_model = model;
    model->setTexts(ResultColumnCaptions(), DownloadedNote);
    setModel(model);
    setSelectionModel(model->selectionModel());
    if (own && own != model->selectionModel())
        own->deleteLater();
    connect(model->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ResultListView::scrollToCurrentSoon);
    // A sort keeps the current row in sight.
    connect(model, &QAbstractItemModel::layoutChanged, this, &ResultListView::scrollToCurrentSoon);
    connect(model, &QAbstractItemModel::dataChanged, this, &ResultListView::widenForTexts);
    connect(model, &ResultModel::listingFinished, this, [this] { autoSizeColumn(-1); });
    setColumnWidth(0, twipsToPixels(2200));
    // No column is sorted by until the user clicks one; a third click on it
    // puts the rows back in the order they came in.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorClearable(true);
    setSortingEnabled(true);
}

QList<int> ResultListView::columnWidths() const
{
    QList<int> widths;
    for (int c = 0; c < horizontalHeader()->count(); ++c)
        widths << columnWidth(c);
    return widths;
}

void ResultListView::setColumnWidths(const QList<int> &widths)
{
    if (widths.size() != horizontalHeader()->count())
        return;
    for (int c = 0; c < widths.size(); ++c)
        setColumnWidth(c, widths[c]);
}

void ResultListView::scrollToCurrentSoon()
{
    if (m_scrollPending)
        return;
    m_scrollPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scrollPending = false;
            const QModelIndex current = currentIndex();
            if (current.isValid())
                scrollTo(current);
        },
        Qt::QueuedConnection);
}

void ResultListView::autoSizeColumn(int column)
{
    // The view's content hint for a cell covers its text and check box, and
    // a column takes the widest of its cells, leaving the header out of
    // account. Measuring every cell of thousands of rows takes longer than
    // the listing itself, so only the cells whose texts are the widest by a
    // quick count (a CJK character counting twice) are measured.
    const auto sizeOne = [this](int c) {
        const int rows = model() ? model()->rowCount() : 0;
        if (rows <= MeasuredCells) {
            setColumnWidth(c, sizeHintForColumn(c));
            return;
        }
        std::vector<std::pair<int, int>> estimates; // (estimate, row)
        estimates.reserve(rows);
        for (int row = 0; row < rows; ++row)
            estimates.emplace_back(roughWidth(model()->index(row, c).data().toString()), row);
        std::partial_sort(estimates.begin(), estimates.begin() + MeasuredCells, estimates.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first; });
        int width = 0;
        for (int i = 0; i < MeasuredCells; ++i)
            width = std::max(width, sizeHintForIndex(model()->index(estimates[i].second, c)).width());
        setColumnWidth(c, width);
    };
    // A caption wider than every cell of its column is never cut.
    const auto fitCaption = [this](int c) {
        setColumnWidth(c, std::max(columnWidth(c), horizontalHeader()->sectionSizeHint(c)));
    };
    if (column < 0) {
        for (int c = 0; c < horizontalHeader()->count(); ++c) {
            sizeOne(c);
            fitCaption(c);
        }
    } else {
        sizeOne(column);
        fitCaption(column);
    }
    viewport()->update();
}

void ResultListView::widenForTexts(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                   const QList<int> &roles)
{
    if (!roles.isEmpty() && !roles.contains(Qt::DisplayRole))
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        for (int column = topLeft.column(); column <= bottomRight.column(); ++column) {
            const int needed = sizeHintForIndex(m_model->index(row, column)).width();
            if (needed > columnWidth(column))
                setColumnWidth(column, needed);
        }
    }
}

bool ResultListView::event(QEvent *event)
{
    // The desktop's own context menu for the Menu key comes at the mouse
    // pointer; the key press opens the pop-up at the current row instead.
    if (event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        event->accept();
        return true;
    }
    return QTableView::event(event);
}

void ResultListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
        const QModelIndex current = currentIndex();
        if (current.isValid()) {
            if (!selectionModel()->isRowSelected(current.row(), QModelIndex()))
                selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            emit markKeyPressed();
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
        const QModelIndex current = currentIndex();
        if (current.isValid())
            scrollTo(current);
        const QRect cell = current.isValid() ? visualRect(current) : QRect();
        emit customContextMenuRequested(cell.isValid() ? cell.center() : QPoint(0, 0));
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex ResultListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    // Home and End go along the rows, not across the columns.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model() && model()->rowCount() > 0) {
        const int row = cursorAction == MoveHome ? 0 : model()->rowCount() - 1;
        return model()->index(row, std::max(0, currentIndex().column()));
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void ResultListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTableView::rowsInserted(parent, start, end);
    // The first rows after a quiet spell show at once; later ones wait for
    // the hold to end, so a fast listing repaints a few times a second
    // rather than after every page.
    if (m_repaintHold.isActive())
        setUpdatesEnabled(false);
    else
        m_repaintHold.start(RepaintIntervalMs);
}

void ResultListView::endRepaintHold()
{
    if (updatesEnabled())
        return;
    setUpdatesEnabled(true);
    // Rows may still be coming: keep the pace for the next ones.
    m_repaintHold.start(RepaintIntervalMs);
}

int ResultListView::checkBoxRowAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() != 0)
        return NoBox;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const auto *delegate = static_cast<const MarkDelegate *>(itemDelegate());
    return delegate->checkBoxRect(option, index).contains(pos) ? index.row() : NoBox;
}

void ResultListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        m_boxPressed = checkBoxRowAt(at);
        if (m_boxPressed != NoBox)
            return;
    }
    QTableView::mousePressEvent(event);
    const QModelIndex row = indexAt(at);
    if (m_model && row.isValid())
        m_model->pickRow(row.row());
}

void ResultListView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag that began on a check box must not select the rows it crosses.
    if (m_boxPressed == NoBox)
        QTableView::mouseMoveEvent(event);
}

void ResultListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_boxPressed == NoBox) {
        QTableView::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_boxPressed;
    m_boxPressed = NoBox;
    if (pressed >= 0 && m_model && checkBoxRowAt(event->position().toPoint()) == pressed)
        m_model->setChecked(pressed, !m_model->isChecked(pressed));
}

void ResultListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && checkBoxRowAt(event->position().toPoint()) != NoBox) {
        m_boxPressed = SwallowRelease;
        return;
    }
    QTableView::mouseDoubleClickEvent(event);
}
