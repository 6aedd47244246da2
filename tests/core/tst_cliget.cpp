#include "jobs/statustexts.h"
#include "testserver.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class CliGetTest : public QObject
{
    Q_OBJECT

private slots:
    void transfers_data();
    void transfers();
    void badArguments_data();
    void badArguments();
    void nameThatIsNoText();
};

void CliGetTest::transfers_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason"); // the last line when it failed; %1 is the address

    using State = FileTransfer::State;
    const auto states = [](const QList<State> &states) {
        QStringList out;
        for (State state : states)
            out << DownloadStateText(state);
        return out;
    };
    QTest::newRow("complete") << TestResponse::page(TestResponse::generatedBytes(100000)) << 0
                              << states({State::Started, State::Ready, State::ResponseStarted, State::Receiving,
                                         State::DataEnded, State::Finished})
                              << QString();
    QTest::newRow("not found") << TestResponse::page("gone", 404) << 1
                               << states({State::Started, State::Ready, State::NoAnswer})
                               << "tarnwick-cli: HTTP status 404 for %1";
    // A body that breaks off is tried twice more before it counts as failed.
    TestResponse shortBody = TestResponse::page(TestResponse::generatedBytes(1000));
    shortBody.mode = TestResponse::Mode::Short;
    shortBody.declaredLength = 5000;
    QTest::newRow("shorter than its length")
        << shortBody << 1
        << states({State::Started, State::Ready, State::ResponseStarted, State::Receiving})
               + QStringList{RetryText(2), RetryText(3)} + states({State::DataEnded})
        << "tarnwick-cli: %1: Transferred a partial file";
}

void CliGetTest::transfers()
{
    QFETCH(TestResponse, response);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    QFETCH(QString, reason);

    TestServer server;
    server.serve("/a.rar", response);
    QTemporaryDir dir;
    const QString file = dir.filePath("a.rar");
    QProcess cli;
    cli.start(TARNWICK_CLI, {"get", server.base() + "/a.rar", file, "--verbose"});
    QVERIFY(cli.waitForFinished(20000));

    // A failed transfer ends with its own reason, never "下载完成".
    QCOMPARE(cli.exitCode(), code);
    if (!reason.isEmpty())
        lines << reason.arg(server.base() + "/a.rar");
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), lines.join('\n') + '\n');
    QFile saved(file);
    if (code == 0) {
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), response.body);
    } else {
        QVERIFY(!saved.exists());
    }
}

void CliGetTest::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{"get", "http://127.0.0.1:1/a.rar"};
    QTest::newRow("one too many") << QStringList{"get", "http://127.0.0.1:1/a.rar", "a.rar", "b.rar"};
    QTest::newRow("file exists") << QStringList{"get", "http://127.0.0.1:1/a.rar", TARNWICK_CLI};
}

void CliGetTest::badArguments()
{
    QFETCH(QStringList, args);
    QProcess cli;
    cli.start(TARNWICK_CLI, args);
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 2);
}

void CliGetTest::nameThatIsNoText()
{
    // The byte FF is no UTF-8: the file would go to another name.
    QTemporaryDir dir;
    QProcess cli;
    cli.setWorkingDirectory(dir.path());
    cli.start("/bin/sh", {"-c", "exec \"$0\" get http://127.0.0.1:1/a.rar \"$(printf 'a\\377.rar')\"", TARNWICK_CLI});
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 2);
    QVERIFY(cli.readAllStandardError().contains("not valid UTF-8"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(CliGetTest)
#include "tst_cliget.moc"
