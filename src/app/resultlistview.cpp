#include "app/resultlistview.h"

#include "app/twips.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// The list's delegate, which also says where it draws a cell's check box.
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
};

} // namespace

ResultListView::ResultListView(QWidget *parent)
    : QTableWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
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
}

void ResultListView::SetUpColumns()
{
    setColumnCount(FieldCount);
    setHorizontalHeaderLabels({QStringLiteral("软件名称："), QStringLiteral("所属分类："), QStringLiteral("大小："),
                               QStringLiteral("运行环境："), QStringLiteral("最后更新："), QStringLiteral("简介："),
                               QStringLiteral("站点连接地址："), QStringLiteral("ID：")});
    setColumnWidth(0, twipsToPixels(2200));
}

void ResultListView::AutoSizeColumn(QTableWidget *list, int column)
{
    QCoreApplication::processEvents();
    // The view's content hint for a column covers its cells (check box
    // included) and not the header.
    const QAbstractItemView *view = list;
    const auto sizeOne = [list, view](int c) { list->setColumnWidth(c, view->sizeHintForColumn(c)); };
    if (column < 0) {
        for (int c = 0; c < list->columnCount(); ++c)
            sizeOne(c);
    } else {
        sizeOne(column);
    }
    list->viewport()->update();
}

int ResultListView::rowCount() const
{
    return QTableWidget::rowCount();
}

void ResultListView::AppendRow(const QString &name, const QString &category, const QString &size,
                               const QString &runEnv, const QString &updated, const QString &intro,
                               const QString &pageUrl, const QString &fileId)
{
    const int position = rowCount();
    insertRow(position);
    const QString texts[FieldCount] = {name, category, size, runEnv, updated, intro, pageUrl, fileId};
    for (int column = 0; column < FieldCount; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (column == 0) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        setItem(position, column, item);
    }
}

void ResultListView::MarkLastRow()
{
    if (rowCount() == 0)
        throw ListError("MarkLastRow: the list is empty");
    QTableWidgetItem *last = QTableWidget::item(rowCount() - 1, 0);
    setCurrentItem(last);
    last->setCheckState(Qt::Checked);
    scrollToItem(last);
}

void ResultListView::ListDone()
{
    if (rowCount() == 0)
        return;
    selectRow(rowCount());
    for (int column = 0; column < columnCount(); ++column)
        AutoSizeColumn(this, column);
}

void ResultListView::clear()
{
    setRowCount(0);
}

QTableWidgetItem *ResultListView::row(int position) const
{
    QTableWidgetItem *cell = position >= 1 && position <= rowCount() ? QTableWidget::item(position - 1, 0) : nullptr;
    if (!cell)
        throw ListError("no row " + std::to_string(position));
    return cell;
}

QString ResultListView::field(int position, Field f) const
{
    row(position);
    return QTableWidget::item(position - 1, int(f))->text();
}

void ResultListView::setField(int position, Field f, const QString &value)
{
    row(position);
    QTableWidgetItem *cell = QTableWidget::item(position - 1, int(f));
    cell->setText(value);
    const int needed = sizeHintForIndex(indexFromItem(cell)).width();
    if (needed > columnWidth(int(f)))
        setColumnWidth(int(f), needed);
}

void ResultListView::setRowColour(int position, const QColor &colour)
{
    row(position);
    const QVariant foreground = colour.isValid() ? QVariant(colour) : QVariant();
    for (int column = 0; column < columnCount(); ++column)
        QTableWidget::item(position - 1, column)->setData(Qt::ForegroundRole, foreground);
}

bool ResultListView::isChecked(int position) const
{
    return row(position)->checkState() == Qt::Checked;
}

void ResultListView::setChecked(int position, bool checked)
{
    row(position)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int ResultListView::selectedRow() const
{
    const QModelIndexList selected = selectionModel()->selectedRows();
    return selected.isEmpty() ? 0 : selected.first().row() + 1;
}

void ResultListView::selectRow(int position)
{
    QTableWidgetItem *cell = row(position);
    setCurrentItem(cell);
    scrollToItem(cell);
}

int ResultListView::checkBoxRowAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid() || index.column() != 0)
        return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    const auto *delegate = static_cast<const MarkDelegate *>(itemDelegate());
    return delegate->checkBoxRect(option, index).contains(pos) ? index.row() + 1 : 0;
}

void ResultListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_boxPressed = checkBoxRowAt(event->position().toPoint());
        if (m_boxPressed != 0)
            return;
    }
    QTableWidget::mousePressEvent(event);
}

void ResultListView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag that began on a check box must not select the rows it crosses.
    if (m_boxPressed == 0)
        QTableWidget::mouseMoveEvent(event);
}

void ResultListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_boxPressed == 0) {
        QTableWidget::mouseReleaseEvent(event);
        return;
    }
    const int pressed = m_boxPressed;
    m_boxPressed = 0;
    if (pressed > 0 && checkBoxRowAt(event->position().toPoint()) == pressed)
        setChecked(pressed, !isChecked(pressed));
}

void ResultListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && checkBoxRowAt(event->position().toPoint()) != 0) {
        m_boxPressed = -1;
        return;
    }
    QTableWidget::mouseDoubleClickEvent(event);
}
