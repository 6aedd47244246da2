// End to end: the sample sites as their own program, read and downloaded
// from by tarnwick-cli, as a user would try the project with no network.
#include "catalog/config.h"
#include "catalog/sitecatalog.h"
#include "jsonlines.h"
#include "samplecontent.h"
#include "testserver.h"
#include "web/pagetext.h"
#include "web/websession.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class SampleSitesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void listing_data();
    void listing();
    void download_data();
    void download();
    void demonstrationArchives_data();
    void demonstrationArchives();
    void preview_data();
    void preview();
    void crawlAndSearch();

private:
    // Runs tarnwick-cli against the sample sites; its JSON lines and stderr.
    QList<QVariantMap> runCli(const QStringList &args, int &code, QString *err = nullptr);
    // Runs the CLI in env for up to 60 s; stdout is parsed as JSON lines, one map per line. On a
    // time-out it returns no rows and leaves code untouched, which is why callers preset code to
    // -1. A crash sets code to -1.
    QList<QVariantMap> runCli(const QStringList &args, const QProcessEnvironment &env, int &code,
                              QString *err = nullptr);

    // The sample sites' data, used to predict what the CLI lists and downloads.
    SampleContent m_content;
    // The sample-sites process, running from initTestCase to cleanupTestCase.
    QProcess m_sites;
    // The system environment plus the sites' TARNWICK_ variables and XDG_DATA_HOME, used by every
    // runCli call that passes no other environment.
    QProcessEnvironment m_env;
    QTemporaryDir m_dataHome; // the download history's folder
};

void SampleSitesTest::initTestCase()
{
    // The program must print two NAME=value lines on stdout, each starting with TARNWICK_, which
    // become environment variables for every CLI run.
    m_sites.start(TARNWICK_SAMPLE_SITES, QStringList());
    QByteArray out;
    // Reads until two newlines have arrived, waiting up to 30 s each time; if the program stays
    // silent the loop ends and the line count check fails.
    while (out.count('\n') < 2 && m_sites.waitForReadyRead(30000))
        out += m_sites.readAllStandardOutput();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    m_env = QProcessEnvironment::systemEnvironment();
    // Points the download history at a temporary folder so runs do not share it with the user's
    // own.
    m_env.insert("XDG_DATA_HOME", m_dataHome.path());
    for (const QByteArray &line : lines) {
        const int eq = line.indexOf('=');
        QVERIFY(line.startsWith("TARNWICK_") && eq > 0);
        // Splits at the first =, so a value may itself contain =.
        m_env.insert(QString::fromLatin1(line.left(eq)), QString::fromLatin1(line.mid(eq + 1)));
    }
    QVERIFY(m_env.value("TARNWICK_CODEFANS_BASE") != m_env.value("TARNWICK_NEWXING_BASE"));
}

void SampleSitesTest::cleanupTestCase()
{
    // Exit code 0 after a normal exit shows the sample sites quit on request rather than crashing.
    m_sites.terminate();
    QVERIFY(m_sites.waitForFinished(10000));
    QCOMPARE(m_sites.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_sites.exitCode(), 0);
}

QList<QVariantMap> SampleSitesTest::runCli(const QStringList &args, int &code, QString *err)
{
    return runCli(args, m_env, code, err);
}

QList<QVariantMap> SampleSitesTest::runCli(const QStringList &args, const QProcessEnvironment &env, int &code,
                                           QString *err)
{
    QProcess cli;
    cli.setProcessEnvironment(env);
    cli.start(TARNWICK_CLI, args);
    if (!cli.waitForFinished(60000))
        return {};
    code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    if (err)
        *err = QString::fromUtf8(cli.readAllStandardError());
    return jsonLines(cli.readAllStandardOutput());
}

void SampleSitesTest::listing_data()
{
    QTest::addColumn<QString>("key");

    QTest::newRow("codefans VB, twelve pages") << "Codefans%vbCode";
    QTest::newRow("codefans jQuery, a three-number list address") << "Codefans%jQueryCode";
    QTest::newRow("newxing C#, pages after the first by index name") << "Newxing%CSharp";
    QTest::newRow("newxing e-books, empty") << "Newxing%txtCode";
}

// Runs list --verbose on one category and expects one JSON row per sample item, in order. Fields
// must match the sample entry with spaces dropped. updated is compared unchanged, pageUrl is the
// site base plus the item path, and Newxing rows carry a fixed category text instead of the
// caption.
void SampleSitesTest::listing()
{
    QFETCH(QString, key);
    const SampleCategory *category = m_content.category(key);
    QVERIFY(category);

    int code = -1;
    QString err;
    const QList<QVariantMap> rows = runCli({"list", key, "--verbose"}, code, &err);
    QCOMPARE(code, 0);
    QCOMPARE(rows.size(), category->items.size());
    const bool newxing = key.startsWith("Newxing");
    const QString base = m_env.value(newxing ? "TARNWICK_NEWXING_BASE" : "TARNWICK_CODEFANS_BASE");
    for (int i = 0; i < rows.size(); ++i) {
        const SampleItem &item = category->items.at(i);
        const QVariantMap &row = rows.at(i);
        // Both sites' lists lose their spaces on the way in.
        const auto shown = [](QString text) { return text.remove(' '); };
        QCOMPARE(row.value("name").toString(), shown(item.entry.name));
        QCOMPARE(row.value("category").toString(), newxing ? QString("新星网络提供") : shown(category->caption));
        QCOMPARE(row.value("size").toString(), shown(item.entry.size));
        QCOMPARE(row.value("runEnv").toString(), shown(item.entry.runEnv));
        QCOMPARE(row.value("updated").toString(), item.entry.updated);
        QCOMPARE(row.value("intro").toString(), shown(item.entry.intro));
        QCOMPARE(row.value("pageUrl").toString(), base + item.entry.path);
        QCOMPARE(row.value("fileId").toString(), QString::number(item.id));
    }
    // stderr must end with the two panel lines, the second giving the row count.
    QVERIFY2(err.endsWith(QString("panel1: 搜索结束\npanel2: 共找到：%1条资源\n").arg(rows.size())), qPrintable(err));
}

void SampleSitesTest::download_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QStringList>("files"); // one per matched row; empty: the row failed

    // The second of two rows with the same name is saved with (2) added before the extension.
    QTest::newRow("codefans, two entries of one name") << "Codefans%vbCode" << "同名条目演示"
                                                       << QStringList{"同名条目演示.rar", "同名条目演示(2).rar"};
    const QString name = m_content.category("Newxing%CSharp")->items.at(2).entry.name;
    QTest::newRow("newxing, through the address page") << "Newxing%CSharp" << name << QStringList{name + ".rar"};
    QTest::newRow("newxing, archive answers 404") << "Newxing%vbCode" << "失效链接演示" << QStringList{""};
    QTest::newRow("codefans, transfer cut short") << "Codefans%vbCode" << "断线下载演示" << QStringList{""};
}

void SampleSitesTest::download()
{
    QFETCH(QString, key);
    QFETCH(QString, match);
    QFETCH(QStringList, files);
    QTemporaryDir dir;
    // Built by the same substring test, so count and order can be compared with the CLI's rows by
    // index.
    QVector<const SampleItem *> matched;
    for (const SampleItem &item : m_content.category(key)->items) {
        if (item.entry.name.contains(match))
            matched << &item;
    }
    QCOMPARE(matched.size(), files.size());

    int code = -1;
    const QList<QVariantMap> rows = runCli({"download", key, dir.path(), "--match", match}, code);
    // Any failed row makes the CLI exit with 1.
    QCOMPARE(code, files.contains("") ? 1 : 0);
    QCOMPARE(rows.size(), files.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].value("status").toString(), files[i].isEmpty() ? QString("failed") : QString("downloaded"));
        if (files[i].isEmpty())
            continue;
        QCOMPARE(rows[i].value("file").toString(), dir.filePath(files[i]));
        QFile saved(dir.filePath(files[i]));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY(bytes.startsWith(QByteArray("Rar!\x1a\x07\x00", 7)));
        // A saved file must equal the sample archive byte for byte.
        QCOMPARE(bytes, matched[i]->archive);
    }
    // Nothing else: no partial file of a failed row.
    QStringList kept = files;
    kept.removeAll("");
    kept.sort();
    // Compares the folder's files, sorted by name, with the non-empty expected names, so any file
    // left by a failed row breaks the match.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), kept);
}

void SampleSitesTest::demonstrationArchives_data()
{
    // Each is in VB源码 on both sites; every file stays where it was
    // written, the ones that are no archive that opens marked failed.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("status");

    QTest::newRow("Chinese names") << "中文文件名演示" << "downloaded";
    QTest::newRow("damaged") << "损坏压缩包演示" << "failed";
    QTest::newRow("truncated") << "截断压缩包演示" << "failed";
    QTest::newRow("encrypted") << "加密压缩包演示" << "downloaded";
    QTest::newRow("a web page") << "网页冒充压缩包演示" << "failed";
    QTest::newRow("hostile paths") << "危险路径演示" << "downloaded";
}

void SampleSitesTest::demonstrationArchives()
{
    QFETCH(QString, name);
    QFETCH(QString, status);
    // Each name is downloaded from both sites' VB category. The file is expected at name.rar even
    // when the status is failed.
    for (const QString key : {"Codefans%vbCode", "Newxing%vbCode"}) {
        QVector<const SampleItem *> matched;
        for (const SampleItem &item : m_content.category(key)->items) {
            if (item.entry.name == name)
                matched << &item;
        }
        QCOMPARE(matched.size(), 1);
        QTemporaryDir dir;
        int code = -1;
        const QList<QVariantMap> rows = runCli({"download", key, dir.path(), "--match", name}, code);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("status").toString(), status);
        QCOMPARE(code, status == "failed" ? 1 : 0);
        QFile saved(dir.filePath(name + ".rar"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // Encryption draws a random header each time the archive is made.
        if (name == "加密压缩包演示")
            QCOMPARE(saved.size(), matched[0]->archive.size());
        else
            QCOMPARE(saved.readAll(), matched[0]->archive);
    }
}

void SampleSitesTest::preview_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("row");

    QTest::newRow("codefans, image after its heading") << "Codefans%phpCode" << 7;
    QTest::newRow("newxing, first element of the picture array") << "Newxing%VCCode" << 30;
}

void SampleSitesTest::preview()
{
    QFETCH(QString, key);
    QFETCH(int, row);
    const Config config = Config::fromEnvironment(m_env);
    const SiteCatalog catalog(config);
    // The catalog finds the Site for the key from the sample sites' bases in m_env.
    const Site &site = *catalog.siteOfCategory(key);
    const SampleItem &item = m_content.category(key)->items.at(row);
    WebSession web;

    // Fetches the item's page, decodes it, and cuts the picture path from the text; the path must
    // contain the item id.
    const QString path = site.cutPicturePath(SitePageText(fetchPage(web, site.base() + item.entry.path).body));
    QVERIFY(path.contains(QString::number(item.id)));
    const QByteArray picture = fetchPage(web, site.pictureAddress(path)).body;
    // The picture fetched from that path must begin with the PNG signature.
    QVERIFY(picture.startsWith("\x89PNG"));
}

void SampleSitesTest::crawlAndSearch()
{
    // An index of its own: the listings above went into the shared one.
    QTemporaryDir dataHome;
    QProcessEnvironment env = m_env;
    env.insert("XDG_DATA_HOME", dataHome.path());
    int code = -1;
    QString err;
    // crawl must report one row per category of every sample site, in the order the sample data
    // lists them.
    const QList<QVariantMap> crawled = runCli({"crawl"}, env, code, &err);
    QCOMPARE(code, 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QStringList keys;
    for (const SampleSite &site : m_content.sites()) {
        for (const SampleCategory &category : site.categories)
            keys << category.key;
    }
    QCOMPARE(crawled.size(), keys.size());
    const QList<QVariantMap> counts = runCli({"index"}, env, code);
    QCOMPARE(code, 0);
    // index lists one count per category and then one more row, whose entries is the total.
    QCOMPARE(counts.size(), keys.size() + 1);
    int total = 0;
    for (int i = 0; i < keys.size(); ++i) {
        const int entries = m_content.category(keys[i])->items.size();
        QCOMPARE(crawled[i].value("key").toString(), keys[i]);
        QCOMPARE(crawled[i].value("rows").toInt(), entries);
        // newRows equals rows because the index in this fresh folder starts empty.
        QCOMPARE(crawled[i].value("newRows").toInt(), entries);
        QCOMPARE(counts[i].value("key").toString(), keys[i]);
        QCOMPARE(counts[i].value("entries").toInt(), entries);
        total += entries;
    }
    QCOMPARE(counts.last().value("entries").toInt(), total);

    // Both sites answer one search.
    const QList<QVariantMap> found = runCli({"search", "串口"}, env, code);
    QCOMPARE(code, 0);
    QSet<QString> sites;
    for (const QVariantMap &row : found) {
        QVERIFY(row.value("name").toString().contains("串口") || row.value("intro").toString().contains("串口"));
        sites << row.value("site").toString();
    }
    QCOMPARE(sites, (QSet<QString>{"Codefans", "Newxing"}));
}

QTEST_GUILESS_MAIN(SampleSitesTest)
#include "tst_samplesites.moc"
