#pragma once

#include "scrape/resultlist.h"

#include <QTableWidget>

// The result list on screen: a report view with a check box on every row and
// one column per field. A click on a row's check box flips that row's mark
// and does nothing else: it neither selects the row nor counts as a click on
// the list, and the double-click it may start is swallowed, so a quick
// double-click on the box flips the mark once, like one elsewhere on the row.
class ResultListView : public QTableWidget, public ResultList
{
    Q_OBJECT

public:
    explicit ResultListView(QWidget *parent = nullptr);

    // Adds the eight captioned columns; the first is 2200 twips wide, the
    // others keep the list's default width.
    void SetUpColumns();

    // Lets pending events run once, then sizes `column` (every column when
    // it is -1) to its widest cell text, leaving the caption out of account.
    static void AutoSizeColumn(QTableWidget *list, int column);

    int rowCount() const override;
    void AppendRow(const QString &name, const QString &category, const QString &size, const QString &runEnv,
                   const QString &updated, const QString &intro, const QString &pageUrl,
                   const QString &fileId) override;
    void MarkLastRow() override;
    void ListDone() override;
    void clear() override;
    QString field(int row, Field f) const override;
    // A text wider than its column widens the column to fit, so marks the
    // batch writes after the listing has sized the columns can be read.
    void setField(int row, Field f, const QString &value) override;
    bool isChecked(int row) const override;
    void setChecked(int row, bool checked) override;
    int selectedRow() const override;
    void selectRow(int row) override;

    // Draws the row's texts in `colour`; an invalid colour gives back the
    // list's own. Rows added later start in the list's own colour.
    void setRowColour(int row, const QColor &colour);

    // The row whose check box is at `pos` (viewport coordinates), 0 if none.
    int checkBoxRowAt(const QPoint &pos) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QTableWidgetItem *row(int position) const;

    // The row whose check box the left button went down on; -1 after a
    // double-click on a box, whose release must not flip it again.
    int m_boxPressed = 0;
};
