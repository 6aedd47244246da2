#include "app/sitetree.h"
#include "catalog/sitecatalog.h"
#include "recordingshell.h"

#include <QTreeWidget>
#include <QtTest>

class ShellAndTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void webAddressesOnly_data();
    void webAddressesOnly();
    void siteTree();
};

void ShellAndTreeTest::webAddressesOnly_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");

    QTest::newRow("http") << "http://www.example.org/soft/1.shtml" << true;
    QTest::newRow("https") << "HTTPS://example.org/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("relative") << "/soft/1.shtml" << false;
    QTest::newRow("local path") << "/usr/bin/xterm" << false;
    QTest::newRow("empty") << "" << false;
}

void ShellAndTreeTest::webAddressesOnly()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    RecordingShell shell;
    QCOMPARE(shell.openWebAddress(address), opened);
    QCOMPARE(shell.calls.size(), opened ? 1 : 0);
}

void ShellAndTreeTest::siteTree()
{
    QTreeWidget tree;
    BuildSiteTree(&tree, SiteCatalog("http://cf.test", "http://nx.test"));
    QCOMPARE(tree.topLevelItemCount(), 2);
    QTreeWidgetItem *codefans = tree.topLevelItem(0);
    QTreeWidgetItem *newxing = tree.topLevelItem(1);
    QCOMPARE(codefans->text(0), QString::fromUtf8("源码爱好者"));
    QCOMPARE(nodeKey(codefans), QString("Codefans"));
    QVERIFY(codefans->isExpanded());
    QCOMPARE(codefans->childCount(), 14);
    QCOMPARE(newxing->text(0), QString::fromUtf8("新星网络"));
    QVERIFY(!newxing->isExpanded());
    QCOMPARE(newxing->childCount(), 11);
    QCOMPARE(nodeKey(newxing->child(8)), QString("Newxing%ASPCode"));
    QCOMPARE(newxing->child(8)->text(0), QString::fromUtf8("ASP源码"));
    QCOMPARE(nodeKey(nullptr), QString());
}

QTEST_MAIN(ShellAndTreeTest)
#include "tst_shell.moc"
