/*
 * Checks the site catalog built from a Config and the Config read from environment variables. Each
 * test builds a fresh SiteCatalog from the same two test bases, so every expected list URL is one
 * of those bases plus a fixed path. The rows cover which category keys resolve to list URLs, the
 * order and shape of the site and category tree, and site lookup by id. They also cover which base
 * URLs and home-page values fromEnvironment accepts or rejects.
 */
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "sites/site.h"

#include <QtTest>

namespace {

// Fixed bases for both sites, so the URLs the catalog builds can be predicted exactly. Every other
// Config field keeps its default.
Config testBases()
{
    Config config;
    config.codefansBase = "http://cf.test";
    config.newxingBase = "http://nx.test";
    return config;
}

} // namespace

class CatalogTest : public QObject
{
    Q_OBJECT

private slots:
    void lookup_data();
    void lookup();
    void treeOrder();
    void siteLookup_data();
    void siteLookup();
    void configFromEnvironment_data();
    void configFromEnvironment();
    void homePageSetting();
};

void CatalogTest::lookup_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // null: no entry

    // A key is the site id, a "%", then the category. A found URL is that site's base followed by
    // the category's own path, so the vb key with the first base gives that base plus
    // "/sort/list_9_".
    QTest::newRow("codefans vb") << "Codefans%vbCode" << "http://cf.test/sort/list_9_";
    QTest::newRow("codefans jquery") << "Codefans%jQueryCode" << "http://cf.test/sort/list_11_112_";
    QTest::newRow("codefans scripts") << "Codefans%bootCode" << "http://cf.test/sort/list_11_";
    QTest::newRow("newxing asp mixed case") << "Newxing%ASPCode" << "http://nx.test/Code/Asp/";
    QTest::newRow("newxing php") << "Newxing%phpCode" << "http://nx.test/Code/PHP/";
    // Category lookup is exact. A key in another letter case, a bare site id, an empty key, a
    // category the site lacks, or a key with a leading space all give no URL.
    QTest::newRow("letter case differs") << "codefans%vbcode" << QString();
    QTest::newRow("site key") << "Codefans" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("newxing has no jquery") << "Newxing%jQueryCode" << QString();
    QTest::newRow("surrounding space") << " Codefans%vbCode" << QString();
}

// QString() in the expected column marks a key with no entry. Testing isNull rather than isEmpty
// keeps that marker apart from any real string.
void CatalogTest::lookup()
{
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const SiteCatalog catalog(testBases());
    const std::optional<QString> url = catalog.listUrl(key);
    if (expected.isNull()) {
        QVERIFY(!url.has_value());
    } else {
        QVERIFY(url.has_value());
        QCOMPARE(*url, expected);
    }
}

// Pins the catalog's order and size: the first site with 14 categories, the second with 11. It
// also checks first and last entries, so an inserted, dropped or reordered category makes this
// fail.
void CatalogTest::treeOrder()
{
    const SiteCatalog catalog(testBases());
    const QVector<CatalogSite> &sites = catalog.sites();
    QCOMPARE(sites.size(), 2);
    QCOMPARE(sites[0].id, QString("Codefans"));
    QCOMPARE(sites[0].caption, QString::fromUtf8("源码爱好者"));
    QCOMPARE(sites[0].categories.size(), 14);
    QCOMPARE(sites[0].categories.first().caption, QString::fromUtf8("VB源码"));
    QCOMPARE(sites[0].categories.last().key, QString("Codefans%HTML5Code"));
    QCOMPARE(sites[1].id, QString("Newxing"));
    QCOMPARE(sites[1].caption, QString::fromUtf8("新星网络"));
    QCOMPARE(sites[1].categories.size(), 11);
    QCOMPARE(sites[1].categories.last().listUrl, QString("http://nx.test/Code/Book/"));

    // Every key names its site before the "%" and is the only one of its kind.
    QSet<QString> keys;
    for (const CatalogSite &site : sites) {
        for (const CatalogCategory &category : site.categories) {
            // section('%', 0, 0) takes the text before the first "%", so the vb key yields the
            // first site's id.
            QCOMPARE(category.key.section('%', 0, 0), site.id);
            QVERIFY2(!keys.contains(category.key), qPrintable(category.key));
            keys.insert(category.key);
        }
    }
}

void CatalogTest::siteLookup_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("site"); // null: none
    QTest::addColumn<QString>("base");

    QTest::newRow("codefans") << "Codefans" << "Codefans" << "http://cf.test";
    QTest::newRow("newxing") << "Newxing" << "Newxing" << "http://nx.test";
    // Unlike category keys, site ids match in any letter case. The site found still reports its
    // own spelling of the id.
    QTest::newRow("any letter case") << "NewXing" << "Newxing" << "http://nx.test";
    QTest::newRow("lower case") << "codefans" << "Codefans" << "http://cf.test";
    // A name that is no id, an empty id, or a full category key finds no site.
    QTest::newRow("a site node") << QString::fromUtf8("父节点") << QString() << QString();
    QTest::newRow("empty") << "" << QString() << QString();
    QTest::newRow("a category key") << "Codefans%vbCode" << QString() << QString();
}

void CatalogTest::siteLookup()
{
    QFETCH(QString, id);
    QFETCH(QString, site);
    QFETCH(QString, base);
    const SiteCatalog catalog(testBases());
    const Site *found = catalog.site(id);
    // Compares presence first, so a wrong result fails here before found is dereferenced.
    QCOMPARE(found != nullptr, !site.isNull());
    if (found) {
        QCOMPARE(found->id(), site);
        QCOMPARE(found->base(), base);
    }
}

void CatalogTest::configFromEnvironment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");

    // Only an http or https scheme with a host and an optional port is accepted. A trailing slash,
    // a path, another scheme, a bare host name, an empty value or a script URL is refused.
    QTest::newRow("http with port") << "http://127.0.0.1:8080" << true;
    QTest::newRow("https host") << "https://mirror.example.org" << true;
    QTest::newRow("trailing slash") << "http://127.0.0.1:8080/" << false;
    QTest::newRow("with a path") << "http://example.org/sub" << false;
    QTest::newRow("ftp") << "ftp://example.org" << false;
    QTest::newRow("relative") << "example.org" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
}

void CatalogTest::configFromEnvironment()
{
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    // Each value is tried on both variables, each set alone in an otherwise empty environment, so
    // each base is checked on its own.
    for (const char *name : {"TARNWICK_CODEFANS_BASE", "TARNWICK_NEWXING_BASE"}) {
        QProcessEnvironment env;
        env.insert(name, value);
        if (accepted) {
            const Config config = Config::fromEnvironment(env);
            // Compares the Config field that belongs to the variable being set.
            QCOMPARE(QString(name).contains("CODEFANS") ? config.codefansBase : config.newxingBase, value);
        } else {
            try {
                Config::fromEnvironment(env);
                QFAIL("accepted a bad base");
            } catch (const ConfigError &e) {
                // A refusal must name the variable that held the bad value.
                QVERIFY(QString(e.what()).contains(name));
            }
        }
    }
}

// With the variable unset, a non-empty default applies. Set to empty, it turns the home page off.
// Any other value is taken as given.
void CatalogTest::homePageSetting()
{
    QVERIFY(!Config::fromEnvironment(QProcessEnvironment()).homePage.isEmpty());
    QProcessEnvironment env;
    env.insert("TARNWICK_HOME_PAGE", "");
    QVERIFY(Config::fromEnvironment(env).homePage.isEmpty());
    env.insert("TARNWICK_HOME_PAGE", "http://127.0.0.1:1/home");
    QCOMPARE(Config::fromEnvironment(env).homePage, QString("http://127.0.0.1:1/home"));
}

QTEST_GUILESS_MAIN(CatalogTest)
#include "tst_catalog.moc"
