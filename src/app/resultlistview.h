#pragma once

#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>

class ResultModel;

// The result list on screen: a report view of a ResultModel, one column per
// field, a check box on every row, the rows the last batch could not
// download in red, rows whose entries were downloaded before in grey (the
// tool tip names the file), rows a listing found for the first time in
// bold. It shares the model's selection.
//
// A click on a row's check box flips that row's mark and does nothing else:
// it neither selects the row nor counts as a click on the list, and the
// double-click it may start is swallowed, so a quick double-click on the box
// flips the mark once, like one elsewhere on the row.
//
// While rows stream in, the view scrolls to the current row at most once
// per pass of the event loop and repaints at most about ten times a second;
// the columns are fitted to the rows (and their captions) when the model
// says a listing ended.
//
// A click on a column's caption sorts the rows by it (see ResultModel::sort),
// a second click reverses the order, a third puts the rows back in the
// order they came in.
//
// A click on a row is the user's pick (ResultModel::pickRow), also of the
// row already current.
//
// Keys: Tab and Shift+Tab go to the next and the previous control, never
// from cell to cell; Home and End (with or without Ctrl) go to the first
// and the last row; Space and Enter ask for the current row's mark to be
// flipped (markKeyPressed), selecting it first if it is not; the Menu key
// and Shift+F10 ask for the pop-up at the current row
// (customContextMenuRequested, with the view's context menu policy set to
// Qt::CustomContextMenu).
class ResultListView : public QTableView
{
    Q_OBJECT

public:
    explicit ResultListView(QWidget *parent = nullptr);

    // Shows `model` (which must outlive the view) with the first column
    // 2200 twips wide and the others at the list's default width.
    void setResultModel(ResultModel *model);
    ResultModel *resultModel() const { return m_model; }

    // Sizes `column` (every column when it is -1) to its widest cell text,
    // or to its caption when that is wider.
    void autoSizeColumn(int column);

    // The columns' widths in pixels, in column order; setColumnWidths()
    // takes as many as there are columns, and nothing else.
    QList<int> columnWidths() const;
    void setColumnWidths(const QList<int> &widths);

    // The row (0-based) whose check box is at `pos` (viewport coordinates),
    // -1 if none.
    int checkBoxRowAt(const QPoint &pos) const;

signals:
    void markKeyPressed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void scrollToCurrentSoon();
    // A cell text wider than its column (a mark the batch writes after the
    // listing sized the columns) widens the column to fit.
    void widenForTexts(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);
    void endRepaintHold();

    ResultModel *m_model = nullptr;
    bool m_scrollPending = false;
    // Repaints held back while rows arrive; released when it fires.
    QTimer m_repaintHold;
    // The row whose check box the left button went down on; NoBox when none,
    // SwallowRelease after a double-click on a box.
    int m_boxPressed = NoBox;
    static constexpr int NoBox = -1;
    static constexpr int SwallowRelease = -2;
};
