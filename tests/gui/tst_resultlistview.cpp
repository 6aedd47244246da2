/*
 * Checks ResultModel and ResultListView together: column captions and starting widths, check
 * marks, selection and scrolling, looking rows up by site and file id, and column sizing when a
 * listing finishes. Each slot builds its own model and binds the view through setResultModel
 * before asserting anything. Binding makes the view share the model's selection model, so
 * selecting through the model moves the view.
 */
#include "app/resultlistview.h"
#include "model/resultmodel.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Fixes every field except the name, intro and file id. The ninth value is the site that an
// EntryKey pairs with the file id. The final false leaves the row unchecked, which is why row 0
// reads as unmarked in rowsAndMarks.
ResultItem entry(const QString &name, const QString &intro = "简介", const QString &fileId = "1")
{
    return {name, "VB源码", "8KB", "WinXP", "2013-08-19", intro, "http://cf.test/soft/1.shtml", fileId, "Codefans", false};
}

} // namespace

class ResultListViewTest : public QObject
{
    Q_OBJECT

private slots:
    void columnsAtStart();
    void emptyList();
    void rowsAndMarks();
    void rowsByEntry();
    void listingFinishedFitsCellsAndCaptions();
};

void ResultListViewTest::columnsAtStart()
{
    ResultModel model;
    ResultListView list;
    list.setResultModel(&model);
    QCOMPARE(model.columnCount(), 8);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("软件名称："));
    QCOMPARE(model.headerData(6, Qt::Horizontal).toString(), QString("站点连接地址："));
    QCOMPARE(model.headerData(7, Qt::Horizontal).toString(), QString("ID："));
    // Column 0 starts at 147 pixels, while the other columns keep the header's default width.
    QCOMPARE(list.columnWidth(0), 147);
    QCOMPARE(list.columnWidth(3), list.horizontalHeader()->defaultSectionSize());
    QCOMPARE(list.selectionModel(), model.selectionModel());
}

void ResultListViewTest::emptyList()
{
    ResultModel model;
    ResultListView list;
    list.setResultModel(&model);
    QSignalSpy finished(&model, &ResultModel::listingFinished);
    model.finishListing();
    // With no rows, finishListing emits nothing, resizes no column and selects no row.
    QCOMPARE(finished.size(), 0);
    QCOMPARE(list.columnWidth(0), 147);
    QCOMPARE(list.columnWidth(5), list.horizontalHeader()->defaultSectionSize());
    QCOMPARE(model.selectedRow(), -1);
}

void ResultListViewTest::rowsAndMarks()
{
    ResultModel model;
    ResultListView list;
    list.setResultModel(&model);
    // A viewport 120 pixels high cannot show 50 rows, so row 49 is visible only if the view
    // scrolled to it.
    list.resize(300, 120);
    list.show();
    // Five pages of ten rows, each page's last row selected as a listing does.
    for (int page = 0; page < 5; ++page) {
        QVector<ResultItem> rows;
        for (int i = 1; i <= 10; ++i)
            rows << entry(QString("名称%1").arg(page * 10 + i));
        model.appendRows(rows);
        // Marks rows 9, 19, 29, 39 and 49. Each selectRow replaces the one before, which leaves 49
        // selected.
        model.setChecked(model.rowCount() - 1, true);
        model.selectRow(model.rowCount() - 1);
    }
    QCOMPARE(model.rowCount(), 50);
    QVERIFY(!model.isChecked(0) && model.isChecked(49));
    QCOMPARE(model.selectedRow(), 49);
    // The view scrolls to the selected row once the rows have come in.
    QTRY_VERIFY(list.viewport()->rect().contains(list.visualRect(model.index(49, 0))));

    model.setField(1, Field::Category, "下载完毕");
    QCOMPARE(model.index(1, 1).data().toString(), QString("下载完毕"));
    QCOMPARE(model.item(1)->name, QString("名称2"));
    QVERIFY(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.isChecked(1));
    // Only column 0 carries the check box: the same role set on column 1 is refused, and that
    // column is not user-checkable.
    QVERIFY(!model.setData(model.index(1, 1), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(model.flags(model.index(1, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(!(model.flags(model.index(1, 1)) & Qt::ItemIsUserCheckable));
    model.setFailed(1, true);
    QVERIFY(model.index(1, 7).data(ResultModel::FailedRole).toBool());
    model.selectRow(0);
    QCOMPARE(model.selectedRow(), 0);
    QCOMPARE(list.currentIndex().row(), 0);
    // A row that is not there is told by value.
    QVERIFY(!model.item(50));
    QVERIFY(model.field(50, Field::Name).isNull());
    QVERIFY(!model.setChecked(-1, true));
    model.clear();
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.selectedRow(), -1);
}

void ResultListViewTest::rowsByEntry()
{
    // An entry's rows as the list changes between lookups: more rows, the
    // entry twice, a row given its file id, a refill.
    ResultModel model;
    const EntryKey one{"Codefans", "1"};
    model.appendRows({entry("甲", "", "1"), entry("乙", "", "2")});
    QCOMPARE(model.rowsOf(one), QVector<int>{0});
    model.appendRows({entry("丙", "", "3"), entry("甲", "", "1")});
    // Duplicates are all found, in ascending row order: rows 0 and 3 both carry id 1.
    QCOMPARE(model.rowsOf(one), (QVector<int>{0, 3}));
    QVERIFY(model.rowsOf({"Newxing", "1"}).isEmpty());
    // Changing a file id moves the row in the lookup: row 1 joins id 1, and id 2 is no longer
    // found.
    QVERIFY(model.setField(1, Field::FileId, "1"));
    QCOMPARE(model.rowsOf(one), (QVector<int>{0, 1, 3}));
    QVERIFY(model.rowsOf({"Codefans", "2"}).isEmpty());
    model.clear();
    QVERIFY(model.rowsOf(one).isEmpty());
    // Rows are numbered again from 0 after clear, so the refilled row with id 1 is now row 1.
    model.appendRows({entry("乙", "", "2"), entry("甲", "", "1")});
    QCOMPARE(model.rowsOf(one), QVector<int>{1});
}

void ResultListViewTest::listingFinishedFitsCellsAndCaptions()
{
    ResultModel model;
    ResultListView list;
    list.setResultModel(&model);
    list.show();
    // Forty characters, far wider than the column's default width, so the intro column has to
    // grow.
    const QString longIntro = QString("很长的简介").repeated(8);
    QVector<ResultItem> rows{entry("A", longIntro), entry("B", "短", "22")};
    for (ResultItem &row : rows)
        row.pageUrl = "u";
    model.appendRows(rows);
    model.finishListing();

    // Finishing selects the last row without checking it.
    QCOMPARE(model.selectedRow(), 1);
    QVERIFY(!model.isChecked(1));
    const QFontMetrics fm(list.font());
    // Each column as wide as its widest cell, or as its caption when that
    // is wider: no caption is cut.
    for (int column = 0; column < 8; ++column) {
        // Calls sizeHintForColumn through QAbstractItemView, where it is public. The call is still
        // virtual, so the view's own class supplies the hint.
        QCOMPARE(list.columnWidth(column),
                 std::max(static_cast<QAbstractItemView &>(list).sizeHintForColumn(column),
                          list.horizontalHeader()->sectionSizeHint(column)));
    }
    QCOMPARE(list.columnWidth(6), list.horizontalHeader()->sectionSizeHint(6));
    QVERIFY(list.columnWidth(0) < 147);
    QVERIFY(list.columnWidth(5) >= fm.horizontalAdvance(longIntro));

    // A mark wider than its column, written after the sizing, widens it.
    const int before = list.columnWidth(1);
    model.setField(0, Field::Category, QString("正在下载").repeated(6));
    QVERIFY(list.columnWidth(1) > before);
}

QTEST_MAIN(ResultListViewTest)
#include "tst_resultlistview.moc"
