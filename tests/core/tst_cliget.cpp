/*
 * Runs the built CLI's "get" command as a child process against a loopback TestServer and checks
 * its exit code, standard error, saved file and timing. The data-driven cases build the expected
 * stderr from DownloadStateText and RetryText, so the tests follow the program's own wording
 * rather than fixed strings. options() measures wall time and counts server requests to show that
 * flags override the defaults. terminalKinds() sends stderr to a TestTerminal and uses a gate to
 * hold the body halfway, so the progress line can be seen before the transfer ends.
 */
#include "jobs/statustexts.h"
#include "testserver.h"
#include "testterminal.h"

#include <QElapsedTimer>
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
    void options_data();
    void options();
    void terminalKinds_data();
    void terminalKinds();
};

void CliGetTest::transfers_data()
{
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("reason"); // the last line when it failed; %1 is the address

    using State = FileTransfer::State;
    // Turns a list of states into the lines the program prints for them, in the same order.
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
    // A 404 stops after NoAnswer, with no ResponseStarted line, and exits with 1.
    QTest::newRow("not found") << TestResponse::page("gone", 404) << 1
                               << states({State::Started, State::Ready, State::NoAnswer})
                               << "tarnwick-cli: HTTP status 404 for %1";
    // A body that breaks off is tried twice more before it counts as failed.
    TestResponse shortBody = TestResponse::page(TestResponse::generatedBytes(1000));
    shortBody.mode = TestResponse::Mode::Short;
    shortBody.declaredLength = 5000;
    // Expected stderr for the short body: four state lines, then the retry lines for attempts 2
    // and 3, then DataEnded with no Finished line. transfers() appends the reason as the last
    // line.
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
    // The target is a fresh path inside an empty temporary folder, so the "file exists" refusal
    // tested in badArguments cannot trigger here.
    cli.start(TARNWICK_CLI, {"get", server.base() + "/a.rar", file, "--verbose"});
    QVERIFY(cli.waitForFinished(20000));

    // A failed transfer ends with its own reason, never "下载完成".
    QCOMPARE(cli.exitCode(), code);
    // %1 is replaced with the full URL, for example base + "/a.rar". Successful rows have an empty
    // reason and add no line.
    if (!reason.isEmpty())
        lines << reason.arg(server.base() + "/a.rar");
    // The whole stream is compared exactly, so any extra, missing or reordered line fails, and the
    // output must end with a newline.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()), lines.join('\n') + '\n');
    QFile saved(file);
    if (code == 0) {
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), response.body);
    } else {
        // A failed transfer must not leave even the partial 1000 bytes at the target.
        QVERIFY(!saved.exists());
    }
}

void CliGetTest::badArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no file") << QStringList{"get", "http://127.0.0.1:1/a.rar"};
    QTest::newRow("one too many") << QStringList{"get", "http://127.0.0.1:1/a.rar", "a.rar", "b.rar"};
    // The test binary's own path is used because it is certain to exist. Every argument error here
    // must exit with 2.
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
    // The argument goes through a shell because printf can emit the raw 0377 byte, which a
    // QStringList cannot carry. TARNWICK_CLI is passed as $0 after the script.
    cli.start("/bin/sh", {"-c", "exec \"$0\" get http://127.0.0.1:1/a.rar \"$(printf 'a\\377.rar')\"", TARNWICK_CLI});
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 2);
    QVERIFY(cli.readAllStandardError().contains("not valid UTF-8"));
    // The working folder starts empty and must stay empty, so no file was created under any name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void CliGetTest::options_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<TestResponse>("response");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("atLeastMs"); // the least time it may take
    QTest::addColumn<int>("atMostMs");  // well below what the defaults would take

    TestResponse shortBody = TestResponse::page(TestResponse::generatedBytes(1000));
    shortBody.mode = TestResponse::Mode::Short;
    shortBody.declaredLength = 5000;
    // With a short body every attempt fails, so the request count equals the --tries value and the
    // exit code is 1 in both rows.
    QTest::newRow("--tries 1") << QStringList{"--tries", "1"} << shortBody << 1 << 1 << 0 << 20000;
    QTest::newRow("--tries 2") << QStringList{"--tries", "2"} << shortBody << 1 << 2 << 0 << 20000;
    // A server that never answers: the default would wait 30 s.
    TestResponse silent = TestResponse::page("late");
    // The gate is never opened, so the server stays silent. The 900 ms lower bound leaves timer
    // slack just under the 1 s timeout.
    silent.gate = std::make_shared<TestGate>();
    QTest::newRow("--timeout 1") << QStringList{"--timeout", "1", "--tries", "1"} << silent << 1 << 1 << 900
                                 << 10000;
    // 192 KiB at 64 KiB a second: the first second's worth may come at once.
    TestResponse big = TestResponse::page(TestResponse::generatedBytes(192 * 1024));
    // 192 KiB at 64 KiB/s: if the first 64 KiB arrive at once, the other 128 KiB still take 2 s.
    // The 1800 ms bound allows for slack.
    QTest::newRow("--limit-rate 64K") << QStringList{"--limit-rate", "64K"} << big << 0 << 1 << 1800 << 20000;
}

void CliGetTest::options()
{
    QFETCH(QStringList, options);
    QFETCH(TestResponse, response);
    QFETCH(int, code);
    QFETCH(int, requests);
    QFETCH(int, atLeastMs);
    QFETCH(int, atMostMs);
    TestServer server;
    server.serve("/a.rar", response);
    QTemporaryDir dir;

    QElapsedTimer clock;
    clock.start();
    QProcess cli;
    cli.start(TARNWICK_CLI, QStringList{"get", server.base() + "/a.rar", dir.filePath("a.rar")} + options);
    // The wait is longer than any row's atMostMs, so a slow run fails on the time check rather
    // than here.
    QVERIFY(cli.waitForFinished(30000));
    const qint64 took = clock.elapsed();

    QVERIFY2(cli.exitCode() == code, cli.readAllStandardError().constData());
    QCOMPARE(server.requests().size(), requests);
    // On failure, the measured milliseconds are printed.
    QVERIFY2(took >= atLeastMs && took <= atMostMs, qPrintable(QString::number(took)));
    // The file must exist exactly when the run succeeded.
    QCOMPARE(QFileInfo::exists(dir.filePath("a.rar")), code == 0);
}

void CliGetTest::terminalKinds_data()
{
    QTest::addColumn<QString>("term"); // empty: unset
    QTest::addColumn<bool>("redrawn");

    QTest::newRow("xterm") << "xterm" << true;
    QTest::newRow("dumb") << "dumb" << false;
    QTest::newRow("unset") << "" << false;
}

void CliGetTest::terminalKinds()
{
    QFETCH(QString, term);
    QFETCH(bool, redrawn);
    TestServer server;
    const auto gate = std::make_shared<TestGate>();
    TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    held.gate = gate;
    // The server sends 32 KiB and then holds, which keeps the program in Receiving until
    // gate->open().
    held.gateAfter = 32 * 1024;
    server.serve("/a.rar", held);
    QTemporaryDir dir;

    TestTerminal terminal;
    QVERIFY(terminal.isOpen());
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // TERM is removed first so an inherited value cannot leak into the "unset" row.
    env.remove("TERM");
    if (!term.isEmpty())
        env.insert("TERM", term);
    cli.setProcessEnvironment(env);
    terminal.attachStderr(cli);
    cli.start(TARNWICK_CLI, {"get", server.base() + "/a.rar", dir.filePath("a.rar")});
    // The state lines come on any terminal; the line redrawn in place only
    // where the terminal can take it.
    QVERIFY(terminal.readUntil(DownloadStateText(FileTransfer::State::Receiving).toUtf8()));
    if (redrawn)
        QVERIFY(terminal.readUntil("\r\x1b[K"));
    // The gate opens only after the redraw has been seen; otherwise the transfer could finish
    // before any progress output.
    gate->open();
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), 0);
    QVERIFY(terminal.readUntil(DownloadStateText(FileTransfer::State::Finished).toUtf8()));
    // On dumb or unset terminals no escape byte may appear anywhere in the output.
    QCOMPARE(terminal.received().contains('\x1b'), redrawn);
}

QTEST_GUILESS_MAIN(CliGetTest)
#include "tst_cliget.moc"
