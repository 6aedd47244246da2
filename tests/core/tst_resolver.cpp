/*
 * Checks how the two sites turn a result row into download addresses, without any network.
 * CutNewxingAddress cuts the archive path out of Newxing address-page text. The site classes build
 * address-page and archive URLs from a row's fileId and their configured base. NewxingSite keeps
 * only archive addresses that stay on its own host.
 */
#include "catalog/config.h"
#include "model/resultmodel.h"
#include "sites/codefans/codefanssite.h"
#include "sites/newxing/newxingaddress.h"
#include "sites/newxing/newxingsite.h"

#include <QtTest>

class ResolverTest : public QObject
{
    Q_OBJECT

private slots:
    void newxingCut_data();
    void newxingCut();
    void workedExamples();
    void addressesStayOnTheSite_data();
    void addressesStayOnTheSite();
};

// Each row pairs address-page text with the path the cut must return, including malformed pages
// where the cut still returns something.
void ResolverTest::newxingCut_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("path");

    QTest::newRow("script call in a link")
        << QString::fromUtf8("<a href=\"javascript:ShowDown('下载地址1','/down/code/678.rar?n=1&amp;t=2',0,8)\">下载</a>")
        << "/down/code/678.rar?n=1&t=2";
    // Only the first occurrence of the marker counts, even outside the ShowDown call, so the
    // result is taken from the bold label.
    QTest::newRow("first marker decides")
        << QString::fromUtf8("<b>下载地址1 mirror)</b> ShowDown('下载地址1','/down/a.rar',0,8)")
        << QString::fromUtf8("载地址1 mirror");
    QTest::newRow("no marker: cut from the top") << "<p>/down/b.rar',0,8)</p>" << "<p>/down/b.rar";
    QTest::newRow("no bracket: the rest of the page")
        << QString::fromUtf8("x下载地址1','/down/c.rar',0,8 end") << "/down/c.rar end";
    // Removing each amp; from aamp;mp; joins the leftovers a and mp; into a new amp;, which is not
    // searched again.
    QTest::newRow("removals do not rescan what they join")
        << QString::fromUtf8("下载地址1','/d.rar?q=aamp;mp;',0,8)") << "/d.rar?q=amp;";
    QTest::newRow("empty page") << "" << "";
}

void ResolverTest::newxingCut()
{
    QFETCH(QString, page);
    QFETCH(QString, path);
    QCOMPARE(CutNewxingAddress(page), path);
}

// Codefans has no address page, and its archive URL comes from fileId alone. Newxing names an
// address page by id and needs that page's text to find the archive path, which is appended to its
// base with &amp; turned into &.
void ResolverTest::workedExamples()
{
    Config config;
    config.newxingBase = "http://nx.test";
    config.codefansBase = "http://codefans.invalid";
    const CodefansSite codefans(config.codefansBase);
    const NewxingSite newxing(config.newxingBase);
    ResultItem row;

    row.fileId = "12345";
    QCOMPARE(codefans.addressPage(row), std::nullopt);
    QCOMPARE(codefans.archiveAddress(row, QString()), "http://codefans.invalid/download.php?softid=12345&type=dx");

    row.fileId = "678";
    QCOMPARE(newxing.addressPage(row), "http://nx.test/Code/downaddress.asp?id=678");
    const QString page = QString::fromUtf8(
        "<html><a href=\"#\" onclick=\"ShowDown('下载地址1','/down/code/678.rar?n=1&amp;t=2',0,8)\">"
        "下载地址1</a></html>");
    QCOMPARE(newxing.archiveAddress(row, page), "http://nx.test/down/code/678.rar?n=1&t=2");
    // Without the text of its address page an entry has no archive.
    QCOMPARE(newxing.archiveAddress(row, QString()), std::nullopt);
}

// The archive address is the base with the path appended as text. A leading slash, even //, leaves
// nx.test as the host, while @, . or : right after it would change the host or port.
void ResolverTest::addressesStayOnTheSite_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("onSite");

    QTest::newRow("a path of the site") << "/down/a.rar" << true;
    QTest::newRow("double slash stays on the host") << "//other.example/a.rar" << true;
    QTest::newRow("user info names another host") << "@other.example/a.rar" << false;
    QTest::newRow("host continued") << ".other.example/a.rar" << false;
    QTest::newRow("port changed") << ":81/a.rar" << false;
    QTest::newRow("no leading slash") << "down/a.rar" << false;
    QTest::newRow("empty") << "" << false;
}

void ResolverTest::addressesStayOnTheSite()
{
    QFETCH(QString, path);
    QFETCH(bool, onSite);
    const NewxingSite newxing("http://nx.test");
    const QString page = QString::fromUtf8("ShowDown('下载地址1','") + path + "',0,8)";
    ResultItem row;
    QCOMPARE(newxing.archiveAddress(row, page),
             onSite ? std::optional<QString>("http://nx.test" + path) : std::nullopt);
}

QTEST_GUILESS_MAIN(ResolverTest)
#include "tst_resolver.moc"
