#include "app/resultlistview.h"

#include <QHeaderView>
#include <QtTest>

class ResultListViewTest : public QObject
{
    Q_OBJECT

private slots:
    void columnsAtStart();
    void emptyList();
    void rowsAndMarks();
    void listDoneSizesToCellsOnly();
};

void ResultListViewTest::columnsAtStart()
{
    ResultListView list;
    list.SetUpColumns();
    QCOMPARE(list.columnCount(), 8);
    QCOMPARE(list.horizontalHeaderItem(0)->text(), QString("软件名称："));
    QCOMPARE(list.horizontalHeaderItem(6)->text(), QString("站点连接地址："));
    QCOMPARE(list.horizontalHeaderItem(7)->text(), QString("ID："));
    QCOMPARE(list.columnWidth(0), 147);
    QCOMPARE(list.columnWidth(3), list.horizontalHeader()->defaultSectionSize());
}

void ResultListViewTest::emptyList()
{
    ResultListView list;
    list.SetUpColumns();
    QVERIFY_THROWS_EXCEPTION(ListError, list.MarkLastRow());
    list.ListDone();
    QCOMPARE(list.columnWidth(0), 147);
    QCOMPARE(list.columnWidth(5), list.horizontalHeader()->defaultSectionSize());
    QCOMPARE(list.selectedRow(), 0);
}

void ResultListViewTest::rowsAndMarks()
{
    ResultListView list;
    list.SetUpColumns();
    list.resize(300, 120);
    list.show();
    for (int i = 1; i <= 50; ++i) {
        list.AppendRow(QString("名称%1").arg(i), "VB源码", "8KB", "WinXP", "2013-08-19", "简介", "http://cf.test/soft/1.shtml", "1");
        QVERIFY(!list.isChecked(i));
        list.MarkLastRow();
    }
    QVERIFY(list.isChecked(1) && list.isChecked(50));
    QCOMPARE(list.selectedRow(), 50);
    const QRect last = list.visualItemRect(list.QTableWidget::item(49, 0));
    QVERIFY(last.top() >= 0 && last.bottom() <= list.viewport()->height());

    list.setField(2, Field::Category, "下载完毕");
    QCOMPARE(list.field(2, Field::Category), QString("下载完毕"));
    QCOMPARE(static_cast<ResultList &>(list).item(2).Name, QString("名称2"));
    list.setChecked(2, false);
    QVERIFY(!list.isChecked(2));
    list.selectRow(1);
    QCOMPARE(list.selectedRow(), 1);
    QVERIFY_THROWS_EXCEPTION(ListError, list.field(51, Field::Name));
    list.clear();
    QCOMPARE(list.rowCount(), 0);
    QCOMPARE(list.columnCount(), 8);
}

void ResultListViewTest::listDoneSizesToCellsOnly()
{
    ResultListView list;
    list.SetUpColumns();
    list.show();
    const QString longIntro = QString("很长的简介").repeated(8);
    list.AppendRow("A", "VB源码", "8KB", "WinXP", "2013-08-19", longIntro, "u", "1");
    list.AppendRow("B", "VB源码", "12KB", "Win2000/XP", "2013-08-20", "短", "u", "22");
    list.ListDone();

    QCOMPARE(list.selectedRow(), 2);
    QVERIFY(!list.isChecked(2));
    const QFontMetrics fm(list.font());
    for (int column = 0; column < 8; ++column)
        QCOMPARE(list.columnWidth(column), static_cast<QAbstractItemView &>(list).sizeHintForColumn(column));
    // Short cells under a wide caption: narrower than the caption.
    const int captionWidth = list.horizontalHeader()->sectionSizeHint(6);
    QVERIFY2(list.columnWidth(6) < captionWidth, qPrintable(QString("%1 vs %2").arg(list.columnWidth(6)).arg(captionWidth)));
    QVERIFY(list.columnWidth(0) < 147);
    QVERIFY(list.columnWidth(5) >= fm.horizontalAdvance(longIntro));
}

QTEST_MAIN(ResultListViewTest)
#include "tst_resultlistview.moc"
