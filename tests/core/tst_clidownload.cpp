#include "jsonlines.h"
#include "sitepages.h"
#include "testserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class CliDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rows_data();
    void rows();
    void interruptStopsTheBatch();
    void controlCharactersEscaped();
    void historyIsKeptAndShown();
    void damagedHistoryIsToldOnce();

private:
    void start(QProcess &cli, const QStringList &args, const QString &command = "download");

    TestServer m_server;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_dataHome; // the download history's folder
};

void CliDownloadTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_dataHome = std::make_unique<QTemporaryDir>();
    m_server.serve("/sort/list_9_1.shtml",
                   TestResponse::page(gbk(codefansListPage(m_server.base(), sampleEntries("Demo", 3, 7, false), 0, 3))));
    for (int id : {7, 8, 9})
        m_server.serve(QString("/download.php?softid=%1&type=dx").arg(id), TestResponse::page("archive " + QByteArray::number(id)));
}

void CliDownloadTest::start(QProcess &cli, const QStringList &args, const QString &command)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", m_server.base());
    env.insert("XDG_DATA_HOME", m_dataHome->path());
    cli.setProcessEnvironment(env);
    if (command == "download")
        cli.start(TARNWICK_CLI, QStringList{"download", "Codefans%vbCode", m_dir->path()} + args);
    else
        cli.start(TARNWICK_CLI, QStringList{command} + args);
}

void CliDownloadTest::rows_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("summary"); // the last line on standard error

    QTest::newRow("all rows") << QStringList{} << QStringList{"downloaded", "failed", "skipped"} << 1
                              << "downloaded 1, skipped 1, failed 1";
    QTest::newRow("match ignores case") << QStringList{"--match", "DEMO3"} << QStringList{"skipped"} << 0
                                        << "downloaded 0, skipped 1, failed 0";
    QTest::newRow("no match") << QStringList{"--match", "nothing"} << QStringList{} << 0
                              << "downloaded 0, skipped 0, failed 0";
}

void CliDownloadTest::rows()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, statuses);
    QFETCH(int, code);
    QFETCH(QString, summary);
    m_server.serve("/download.php?softid=8&type=dx", TestResponse::page("gone", 404));
    QFile existing(m_dir->filePath("Demo3.rar"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    QProcess cli;
    start(cli, args);
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), code);
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()).trimmed().split('\n').last(), summary);
    const QList<QVariantMap> rows = jsonLines(cli.readAllStandardOutput());
    QCOMPARE(rows.size(), statuses.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].value("status").toString(), statuses[i]);
        const QString name = rows[i].value("name").toString();
        const QString file = statuses[i] == "failed" ? QString() : m_dir->filePath(name + ".rar");
        QCOMPARE(rows[i].value("file").toString(), file);
        // A failed row says why.
        QCOMPARE(rows[i].value("error").toString().contains("404"), statuses[i] == "failed");
    }
    if (statuses.contains("downloaded")) {
        QFile saved(m_dir->filePath("Demo1.rar"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("archive 7"));
    }
}

void CliDownloadTest::interruptStopsTheBatch()
{
    // The archive stops after its first kilobyte, for good: the interrupt
    // comes while it is on its way.
    TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    held.gate = std::make_shared<TestGate>();
    held.gateAfter = 1024;
    m_server.serve("/download.php?softid=7&type=dx", held);

    QProcess cli;
    start(cli, {});
    cli.setReadChannel(QProcess::StandardError);
    QByteArray err;
    while (!err.contains("正在下载[ Demo1") && cli.waitForReadyRead(20000))
        err += cli.readAllStandardError();
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(20000));

    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli.exitCode(), 1);
    const QList<QVariantMap> rows = jsonLines(cli.readAllStandardOutput());
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value("status").toString(), QString("stopped"));
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(QString::fromUtf8(err + cli.readAllStandardError()).contains(QString::fromUtf8("panel2: 取消下载！")));
}

void CliDownloadTest::controlCharactersEscaped()
{
    QVector<SampleEntry> entries = sampleEntries("Demo", 1, 7, false);
    entries[0].name = "Red\x1b[31mBell\x07" "Del\x7f";
    m_server.serve("/sort/list_9_1.shtml", TestResponse::page(gbk(codefansListPage(m_server.base(), entries, 0, 1))));

    QProcess cli;
    start(cli, {});
    QVERIFY(cli.waitForFinished(20000));
    const QByteArray err = cli.readAllStandardError();
    QVERIFY2(err.contains("Red\\u001b[31mBell\\u0007Del\\u007f"), err.constData());
    for (const char c : err)
        QVERIFY2((uchar(c) >= 0x20 && c != 0x7f) || c == '\n', err.constData());
    QCOMPARE(jsonLines(cli.readAllStandardOutput()).value(0).value("name").toString(),
             QString("Red\x1b[31mBell\x07" "Del\x7f"));
}

void CliDownloadTest::historyIsKeptAndShown()
{
    for (const char *match : {"Demo1", "Demo2"}) {
        QProcess cli;
        start(cli, {"--match", match});
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 0);
    }
    // Run again, the first two rows have their files: only the third is fetched.
    m_server.clearRequests();
    QProcess again;
    start(again, {"--match", "Demo"});
    QVERIFY(again.waitForFinished(20000));
    const QList<QVariantMap> rows = jsonLines(again.readAllStandardOutput());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].value("status").toString(), QString("skipped"));
    QCOMPARE(rows[1].value("status").toString(), QString("skipped"));
    QCOMPARE(m_server.requests().filter("download.php").size(), 1);

    QProcess history;
    start(history, {}, "history");
    QVERIFY(history.waitForFinished(20000));
    QCOMPARE(history.exitCode(), 0);
    const QList<QVariantMap> lines = jsonLines(history.readAllStandardOutput());
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].value("file").toString(), m_dir->filePath("Demo3.rar"));
    QCOMPARE(lines[2].value("file").toString(), m_dir->filePath("Demo1.rar"));
    QCOMPARE(lines[2].value("site").toString(), QString("Codefans"));
    QCOMPARE(lines[2].value("fileId").toString(), QString("7"));
    QCOMPARE(lines[2].value("pageUrl").toString(), m_server.base() + "/soft/7.shtml");
    QCOMPARE(lines[2].value("size").toInt(), 9);
    QCOMPARE(lines[2].value("sha256").toString(),
             QString(QCryptographicHash::hash("archive 7", QCryptographicHash::Sha256).toHex()));
    QVERIFY(QDateTime::fromString(lines[2].value("time").toString(), Qt::ISODateWithMs).isValid());
}

void CliDownloadTest::damagedHistoryIsToldOnce()
{
    QVERIFY(QDir(m_dataHome->path()).mkpath("tarnwick"));
    QFile damaged(m_dataHome->filePath("tarnwick/history.sqlite"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(TestResponse::generatedBytes(4096));
    damaged.close();

    QProcess cli;
    start(cli, {"--match", "Demo1"});
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(jsonLines(cli.readAllStandardOutput()).value(0).value("status").toString(), QString("downloaded"));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(err.count("download history"), 1);
    QVERIFY(err.contains(damaged.fileName()));

    QProcess history;
    start(history, {}, "history");
    QVERIFY(history.waitForFinished(20000));
    QCOMPARE(history.exitCode(), 1);
}

QTEST_GUILESS_MAIN(CliDownloadTest)
#include "tst_clidownload.moc"
