#include "rawserver.h"
#include "sitepages.h"
#include "testserver.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

class CliListTest : public QObject
{
    Q_OBJECT

private slots:
    void listsCategoryAsJson();
    void exitCodes_data();
    void exitCodes();
    void undecodableFirstPageFails();
    void incompleteListingExitsWith3();

private:
    struct Result
    {
        int code;
        QByteArray out;
        QByteArray err;
    };
    Result runCli(const QStringList &args, const QString &base);

    TestServer m_server;
    QTemporaryDir m_dataHome; // where the listings' index goes
};

CliListTest::Result CliListTest::runCli(const QStringList &args, const QString &base)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", base);
    env.insert("TARNWICK_NEWXING_BASE", base);
    env.insert("XDG_DATA_HOME", m_dataHome.path());
    process.setProcessEnvironment(env);
    process.start(TARNWICK_CLI, args);
    process.waitForFinished(20000);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

void CliListTest::listsCategoryAsJson()
{
    QVector<SampleEntry> entries = sampleEntries("Demo", 2, 7, false);
    entries[0].name = QStringLiteral("带\"引号\"的名字");
    m_server.serve("/sort/list_9_1.shtml", TestResponse::page(gbk(codefansListPage(m_server.base(), entries, 0, 2))));

    const Result r = runCli({"list", "Codefans%vbCode"}, m_server.base());
    QCOMPARE(r.code, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("{\"name\":\"带\\\"引号\\\"的名字\",\"category\":\"VB源码\",\"size\":\"56KB\","), lines[0]);
    const QJsonObject second = QJsonDocument::fromJson(lines[1]).object();
    QCOMPARE(second.keys().size(), 9);
    QCOMPARE(second.value("name").toString(), QString("Demo2"));
    QCOMPARE(second.value("pageUrl").toString(), m_server.base() + "/soft/8.shtml");
    QCOMPARE(second.value("fileId").toString(), QString("8"));
    QCOMPARE(second.value("checked").toBool(), true);
    QCOMPARE(QString::fromUtf8(r.err), QString::fromUtf8("panel1: 搜索结束\npanel2: 共找到：2条资源\n"));
}

void CliListTest::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("serverUp");
    QTest::addColumn<int>("code");

    QTest::newRow("unknown key") << QStringList({"list", "Codefans%nothing"}) << true << 2;
    QTest::newRow("site key") << QStringList({"list", "Codefans"}) << true << 2;
    QTest::newRow("no key") << QStringList({"list"}) << true << 2;
    QTest::newRow("crawl of a key that is none") << QStringList({"crawl", "Codefans%vbCode", "Codefans%nothing"})
                                                 << true << 2;
    QTest::newRow("first fetch fails") << QStringList({"list", "Newxing%vbCode"}) << false << 1;
    QTest::newRow("error page ends the run") << QStringList({"list", "Newxing%vbCode"}) << true << 0;
}

void CliListTest::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(bool, serverUp);
    QFETCH(int, code);
    QString base = m_server.base();
    if (!serverUp) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        base = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    const Result r = runCli(args, base);
    QCOMPARE(r.code, code);
    QVERIFY(r.out.isEmpty());
    QVERIFY(!r.err.isEmpty());
}

void CliListTest::undecodableFirstPageFails()
{
    RawServer server([](int, const QByteArray &) {
        return RawServer::Answer{RawServer::head(200, {"Content-Encoding: gzip", "Content-Length: 8"}) + "notgzip!"};
    });
    const Result r = runCli({"list", "Codefans%vbCode"}, server.base());
    QCOMPARE(r.code, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith("tarnwick-cli: "), r.err);
}

void CliListTest::incompleteListingExitsWith3()
{
    // Page 2 of 3 is not there: the rows of page 1 are listed, and one
    // line says which page is missing and why.
    TestServer server;
    server.serve("/sort/list_9_1.shtml",
                 TestResponse::page(gbk(codefansListPage(server.base(), sampleEntries("A", 20, 1, false), 3, 60))));
    const Result r = runCli({"list", "Codefans%vbCode"}, server.base());
    QCOMPARE(r.code, 3);
    QCOMPARE(r.out.trimmed().split('\n').size(), 20);
    const QList<QByteArray> told = r.err.trimmed().split('\n');
    QCOMPARE(std::count_if(told.begin(), told.end(), [](const QByteArray &l) { return l.startsWith("tarnwick-cli:"); }),
             1);
    QVERIFY2(told.last().startsWith("tarnwick-cli: the listing is incomplete: list page 2 could not be read (HTTP "
                                    "status 404)"),
             told.last());
}

QTEST_GUILESS_MAIN(CliListTest)
#include "tst_clilist.moc"
