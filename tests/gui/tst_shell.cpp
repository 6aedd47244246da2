/*
 * Checks the desktop side of the program: which addresses the shell will hand to the desktop, how
 * the site tree mirrors the site catalog, that Qt's own dialog texts load translated, and where
 * the folder picker starts. RecordingShell records each call in its calls list instead of acting
 * on it. The address test reads that list. The picker test moves the home and configuration
 * variables into a temporary folder and puts them back afterwards.
 */
#include "app/qttranslations.h"
#include "app/sitetree.h"
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "recordingshell.h"

#include <QTemporaryDir>
#include <QTranslator>
#include <QTreeWidget>
#include <QtTest>

class ShellAndTreeTest : public QObject
{
    Q_OBJECT

private slots:
    void webAddressesOnly_data();
    void webAddressesOnly();
    void siteTree();
    void qtTexts_data();
    void qtTexts();
    void pickerStartsOnDesktop();
};

// Only http and https are accepted, with the scheme in any case. Other schemes, bare paths and the
// empty string are refused.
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
    // A refused address never reaches the shell's call list; an accepted one is recorded exactly
    // once.
    QCOMPARE(shell.calls.size(), opened ? 1 : 0);
}

void ShellAndTreeTest::siteTree()
{
    // The tree is the catalog node for node, in its order: captions shown,
    // keys kept. What the catalog holds is the catalog test's business.
    const SiteCatalog catalog{Config()};
    QTreeWidget tree;
    BuildSiteTree(&tree, catalog);
    QCOMPARE(tree.topLevelItemCount(), catalog.sites().size());
    for (int s = 0; s < catalog.sites().size(); ++s) {
        const CatalogSite &site = catalog.sites()[s];
        const QTreeWidgetItem *siteNode = tree.topLevelItem(s);
        QCOMPARE(siteNode->text(0), site.caption);
        QCOMPARE(nodeKey(siteNode), site.id);
        // Only the first site starts expanded.
        QCOMPARE(siteNode->isExpanded(), s == 0);
        QCOMPARE(siteNode->childCount(), site.categories.size());
        for (int c = 0; c < site.categories.size(); ++c) {
            const QTreeWidgetItem *node = siteNode->child(c);
            QCOMPARE(node->text(0), site.categories[c].caption);
            QCOMPARE(nodeKey(node), site.categories[c].key);
            QCOMPARE(node->childCount(), 0);
        }
    }
    // A null node has an empty key.
    QCOMPARE(nodeKey(nullptr), QString());
}

void ShellAndTreeTest::qtTexts_data()
{
    // Qt's texts around the program's own, in Chinese whatever the desktop's
    // language is.
    QTest::addColumn<QString>("context");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("shown");

    QTest::newRow("box button") << "QPlatformTheme" << "OK" << "确定";
    QTest::newRow("cancel button") << "QPlatformTheme" << "Cancel" << "取消";
    QTest::newRow("folder dialog, place") << "QFileDialog" << "Look in:" << "查找范围：";
    QTest::newRow("folder dialog, choice") << "QFileDialog" << "&Choose" << "选择(&C)";
}

void ShellAndTreeTest::qtTexts()
{
    QFETCH(QString, context);
    QFETCH(QString, source);
    QFETCH(QString, shown);
    QTranslator translator;
    QVERIFY(LoadQtTranslations(translator));
    QVERIFY(qApp->installTranslator(&translator));
    // translate takes C strings. The contexts and sources here are all ASCII, so toLatin1 keeps
    // them intact.
    const QString text = QCoreApplication::translate(context.toLatin1(), source.toLatin1());
    // The translator is removed before QCOMPARE, which returns from the slot when it fails. That
    // way the translator is never left installed into the next row.
    qApp->removeTranslator(&translator);
    QCOMPARE(text, shown);
}

void ShellAndTreeTest::pickerStartsOnDesktop()
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Both variables point into the temporary folder, so the answer depends on nothing outside it.
    // The .config folder is never created.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));

    // With no Desktop folder, the picker falls back to the home folder itself.
    QCOMPARE(DesktopShell::pickerStartFolder(), home.path());
    QVERIFY(QDir(home.path()).mkdir("Desktop"));
    QCOMPARE(DesktopShell::pickerStartFolder(), home.filePath("Desktop"));

    qputenv("HOME", oldHome);
    // qgetenv reads an empty variable and an unset one the same way, so an empty old value is
    // restored as unset.
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

QTEST_MAIN(ShellAndTreeTest)
#include "tst_shell.moc"
