/*
 * Runs the command-line program's download, list, search, history and contents commands as child
 * processes against a local test server. The server serves a category's list pages and its
 * archives, and the download history lives in a per-test data folder. init serves a three-entry
 * list page and the archives for ids 7 to 9. Tests then override single paths, hold transfers part
 * way with gates, or serve a whole category through serveCategory. Each run is judged by its JSON
 * lines, standard error, exit code, the files in the target folder, the history and the requests
 * the server saw.
 */
#include "jsonlines.h"
#include "samplearchives.h"
#include "sitepages.h"
#include "store/downloadhistory.h"
#include "testserver.h"
#include "testterminal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// How one entry of a category answers for its archive.
struct Archive
{
    QString name;
    // Whole serves the archive at once. Slow delays its headers by 300 ms. Missing answers 404.
    // BusyFirst answers 503 once before the archive.
    enum class Answer { Whole, Slow, Missing, BusyFirst } answer = Answer::Whole;
};
// Registers the vector so it can be a QTest data column.
Q_DECLARE_METATYPE(QVector<Archive>)

// An archive of 64 KiB that stops after its first half until `gate` opens.
static TestResponse halfHeld(const std::shared_ptr<TestGate> &gate)
{
    TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
    held.contentType = "application/octet-stream";
    held.gate = gate;
    // 32 KiB is half of the 64 KiB body, which the terminal tests read back as "32.0 KB" and "50.0
    // %".
    held.gateAfter = 32 * 1024;
    return held;
}

// Each test function, and each data row, gets a fresh server, target folder and data home from
// init.
class CliDownloadTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void rows_data();
    void rows();
    void sameResultWhateverTheJobs_data();
    void sameResultWhateverTheJobs();
    void connectionsPerHost_data();
    void connectionsPerHost();
    void stopWithFourInFlight();
    void progressOnATerminal();
    void notesStayVisibleOnATerminal();
    void pipedRowsFeedDownload_data();
    void pipedRowsFeedDownload();
    void repeatedRowIsWorkedOnce();
    void dryRun();
    void archivesChecked();
    void extractedAndSearchedInside();
    void rowsFromInput_data();
    void rowsFromInput();
    void historyIsKeptAndShown();
    void unusableHistoryIsToldOnce_data();
    void unusableHistoryIsToldOnce();

private:
    struct Run
    {
        // -1 after a timeout or an abnormal exit.
        int code = -1;
        QByteArray out;
        QByteArray err;
    };

    void start(QProcess &cli, const QStringList &args, const QString &command = "download");
    // Runs tarnwick-cli to its end with `input` on standard input and the
    // download history in `dataHome`.
    Run run(const QStringList &args, const QString &dataHome, const QByteArray &input = {});
    // Serves the Codefans category "Codefans%vbCode" of these entries, ids
    // from 1, 20 to a list page.
    void serveCategory(const QVector<Archive> &archives);

    // A server of each test's own, with its own requests and connections.
    std::unique_ptr<TestServer> m_server;
    // The target folder that downloads are written into.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_dataHome; // the download history's folder
};

void CliDownloadTest::init()
{
    // The served "archives" are plain text: the archive tool's stand-in
    // gives no verdict on them, so each row ends as downloaded, unchecked.
    qputenv("TARNWICK_ARCHIVE_TOOL", TARNWICK_ARCHIVE_STANDIN);
    m_server = std::make_unique<TestServer>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_dataHome = std::make_unique<QTemporaryDir>();
    // Three entries named Demo1 to Demo3 with file ids 7, 8 and 9, so Demo1's archive holds
    // "archive 7". Each test can rely on this mapping.
    m_server->serve("/sort/list_9_1.shtml",
                   TestResponse::page(gbk(codefansListPage(m_server->base(), sampleEntries("Demo", 3, 7, false), 0, 3))));
    for (int id : {7, 8, 9})
        m_server->serve(QString("/download.php?softid=%1&type=dx").arg(id), TestResponse::page("archive " + QByteArray::number(id)));
}

// Redirects only the first site's base to the server. The download command gets the category key
// and the target folder put before args. Other commands get args as given.
void CliDownloadTest::start(QProcess &cli, const QStringList &args, const QString &command)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", m_server->base());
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

    // Demo2's archive answers 404 and Demo3.rar already exists, so the rows end downloaded, failed
    // and skipped. The one failure makes the exit code 1.
    QTest::newRow("all rows") << QStringList{} << QStringList{"downloaded", "failed", "skipped"} << 1
                              << "downloaded 1 (1 unchecked), skipped 1, failed 1";
    // --match compares names in any letter case. When nothing matches, the run still exits 0 with
    // an all-zero summary.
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
    // Overrides the archive for id 8, Demo2's, with a 404 for this test only.
    m_server->serve("/download.php?softid=8&type=dx", TestResponse::page("gone", 404));
    QFile existing(m_dir->filePath("Demo3.rar"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    QProcess cli;
    start(cli, args);
    QVERIFY(cli.waitForFinished(20000));
    QCOMPARE(cli.exitCode(), code);
    // Only the last line of standard error is the summary; lines before it carry the failures'
    // reasons.
    QCOMPARE(QString::fromUtf8(cli.readAllStandardError()).trimmed().split('\n').last(), summary);
    const QList<QVariantMap> rows = jsonLines(cli.readAllStandardOutput());
    QCOMPARE(rows.size(), statuses.size());
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].value("status").toString(), statuses[i]);
        const QString name = rows[i].value("name").toString();
        // A failed row names no file. Downloaded and skipped rows both name the archive's path in
        // the target folder.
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

// Points both sites at the one server and takes the data home per call, so a test can give each
// run its own history. Input is written and the channel closed before waiting, so a command
// reading rows sees the end of its input. A run still going after 60 seconds returns code -1 and
// no output.
CliDownloadTest::Run CliDownloadTest::run(const QStringList &args, const QString &dataHome, const QByteArray &input)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", m_server->base());
    env.insert("TARNWICK_NEWXING_BASE", m_server->base());
    env.insert("XDG_DATA_HOME", dataHome);
    cli.setProcessEnvironment(env);
    cli.start(TARNWICK_CLI, args);
    cli.write(input);
    cli.closeWriteChannel();
    Run result;
    if (!cli.waitForFinished(60000))
        return result;
    result.code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    result.out = cli.readAllStandardOutput();
    result.err = cli.readAllStandardError();
    return result;
}

void CliDownloadTest::serveCategory(const QVector<Archive> &archives)
{
    constexpr int PerPage = 20;
    // Pages round up: 21 archives give (21 + 19) / 20 = 2 pages, and 20 give 1.
    const int pages = int((archives.size() + PerPage - 1) / PerPage);
    QVector<SampleEntry> entries = sampleEntries("Entry", int(archives.size()), 1, false);
    for (int i = 0; i < archives.size(); ++i)
        entries[i].name = archives[i].name;
    // The page after the last is empty.
    for (int page = 1; page <= pages + 1; ++page) {
        // Each page gets its slice of up to 20 entries, along with the page count, the entry count
        // and its own page number. Entry ids run from 1 in row order.
        m_server->serve(QString("/sort/list_9_%1.shtml").arg(page),
                       TestResponse::page(gbk(codefansListPage(m_server->base(), entries.mid((page - 1) * PerPage, PerPage),
                                                               pages, int(archives.size()), page))));
    }
    for (int i = 0; i < archives.size(); ++i) {
        const QString target = QString("/download.php?softid=%1&type=dx").arg(i + 1);
        TestResponse archive = TestResponse::page("archive " + QByteArray::number(i + 1));
        archive.contentType = "application/octet-stream";
        switch (archives[i].answer) {
        case Archive::Answer::Whole: break;
        case Archive::Answer::Slow: archive.headerDelayMs = 300; break;
        case Archive::Answer::Missing: archive = TestResponse::page("gone", 404); break;
        // The archive stays the standing answer, with a single 503 ahead of it. The row only ends
        // with its file if the program asks again.
        case Archive::Answer::BusyFirst: m_server->serveFirst(target, TestResponse::page("busy", 503)); break;
        }
        m_server->serve(target, archive);
    }
}

void CliDownloadTest::sameResultWhateverTheJobs_data()
{
    using A = Archive::Answer;
    QTest::addColumn<QVector<Archive>>("archives");
    QTest::addColumn<QString>("present"); // a file in the folder before, "" for none
    QTest::addColumn<QStringList>("files"); // the folder afterwards, with the rows' archive numbers

    // Six jobs let the slow first "A" finish last, yet it must still get the plain name. Names
    // follow row order, not finish order, so the rows get A.rar, A(2).rar, A(3).rar.
    QTest::newRow("same names, the first slowest")
        << QVector<Archive>{{"A", A::Slow}, {"A"}, {"A-"}, {"Other"}} << ""
        << QStringList{"A.rar=1", "A(2).rar=2", "A(3).rar=3", "Other.rar=4"};
    // The missing first B gives up "B.rar", so the slow second B takes it and the third gets
    // B(2).rar.
    QTest::newRow("a failed row leaves its name to the next")
        << QVector<Archive>{{"B", A::Missing}, {"B", A::Slow}, {"B"}} << ""
        << QStringList{"B.rar=2", "B(2).rar=3"};
    // C's first request gets a 503, yet it still keeps C.rar ahead of the later C. E fails and
    // writes nothing.
    QTest::newRow("a retry among them")
        << QVector<Archive>{{"C", A::BusyFirst}, {"D"}, {"C"}, {"E", A::Missing}} << ""
        << QStringList{"C.rar=1", "C(2).rar=3", "D.rar=2"};
    // The first F finds F.rar present and is skipped, leaving its content alone; the second F gets
    // F(2).rar.
    QTest::newRow("a file already there") << QVector<Archive>{{"F", A::Slow}, {"F"}} << "F.rar"
                                          << QStringList{"F.rar=old", "F(2).rar=2"};
}

void CliDownloadTest::sameResultWhateverTheJobs()
{
    QFETCH(QVector<Archive>, archives);
    QFETCH(QString, present);
    QFETCH(QStringList, files);

    QList<Run> runs;
    QList<QStringList> folders;
    QList<QStringList> histories;
    // The same category runs once with one job and once with six. Output, standard error, exit
    // code, the folder and the history must all come out the same.
    for (const char *jobs : {"1", "6"}) {
        // Served anew on each pass, so both runs start from the same responses, including any
        // single busy answer.
        serveCategory(archives);
        QTemporaryDir folder;
        QTemporaryDir dataHome;
        if (!present.isEmpty()) {
            QFile old(folder.filePath(present));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        Run download = run({"download", "Codefans%vbCode", folder.path(), "--jobs", jobs}, dataHome.path());
        // The folder's own path is the one difference the runs may have.
        download.out.replace(folder.path().toUtf8(), "DIR");
        runs << download;

        QStringList found;
        for (const QFileInfo &file : QDir(folder.path()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Name)) {
            QFile f(file.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Records each file as its name, "=", and its content less "archive ". "A(2).rar"
            // holding "archive 2" becomes "A(2).rar=2", and a file there before becomes "=old".
            found << file.fileName() + "=" + QString::fromUtf8(f.readAll()).remove("archive ");
        }
        folders << found;

        // The history's records, less the times they were made at.
        const Run history = run({"history"}, dataHome.path());
        QCOMPARE(history.code, 0);
        QStringList records;
        for (QVariantMap record : jsonLines(history.out)) {
            record.remove("time");
            // The folder's path differs between the two runs, so it is replaced here as it was in
            // the output.
            record["file"] = record["file"].toString().replace(folder.path(), "DIR");
            // Records are written compactly and sorted, so the order rows finished in does not
            // matter.
            records << QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(record)).toJson(QJsonDocument::Compact));
        }
        records.sort();
        histories << records;
    }

    QStringList expected = files;
    expected.sort();
    QCOMPARE(folders[0], expected);
    QCOMPARE(folders[1], folders[0]);
    QCOMPARE(runs[1].code, runs[0].code);
    QCOMPARE(runs[1].out, runs[0].out);
    QCOMPARE(runs[1].err, runs[0].err);
    QCOMPARE(histories[1], histories[0]);
    // No panel lines when standard error is no terminal: each failed row's
    // reason on a line of its own, then the summary.
    const QStringList err = QString::fromUtf8(runs[1].err).trimmed().split('\n');
    QCOMPARE(err.filter(QRegularExpression("^tarnwick-cli: .+: .+")).size(), err.size() - 1);
    QVERIFY(err.last().startsWith("downloaded "));
}

void CliDownloadTest::connectionsPerHost_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
    QTest::newRow("six") << 6;
}

void CliDownloadTest::connectionsPerHost()
{
    QFETCH(int, jobs);
    // Archives that keep their connections a while.
    QVector<Archive> archives;
    // Eight slow archives keep enough transfers open at once for the server's peak connection
    // count to reach the job count. The check demands exactly that count, neither fewer nor more.
    for (int i = 1; i <= 8; ++i)
        archives.append({QString("Row%1").arg(i), Archive::Answer::Slow});
    serveCategory(archives);
    QTemporaryDir dataHome;

    const Run download =
        run({"download", "Codefans%vbCode", m_dir->path(), "--jobs", QString::number(jobs)}, dataHome.path());

    QCOMPARE(download.code, 0);
    QCOMPARE(jsonLines(download.out).size(), 8);
    QCOMPARE(m_server->mostConnections(), jobs);
}

void CliDownloadTest::stopWithFourInFlight()
{
    QVector<Archive> archives;
    for (int i = 1; i <= 6; ++i)
        archives.append({QString("Held%1").arg(i)});
    serveCategory(archives);
    // Every archive stops after its first kilobyte until the test ends.
    const auto gate = std::make_shared<TestGate>();
    for (int id = 1; id <= 6; ++id) {
        TestResponse held = TestResponse::page(TestResponse::generatedBytes(64 * 1024));
        held.contentType = "application/octet-stream";
        held.gate = gate;
        held.gateAfter = 1024;
        m_server->serve(QString("/download.php?softid=%1&type=dx").arg(id), held);
    }

    QProcess cli;
    start(cli, {"--jobs", "4"});
    // Waits until four transfers are held at the gate, so exactly four are in flight when the
    // interrupt comes.
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 4, 20000);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(20000));

    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // 128 + SIGINT as a normal exit code shows the program caught the interrupt and chose that
    // code itself.
    QCOMPARE(cli.exitCode(), 128 + SIGINT);
    const QList<QVariantMap> rows = jsonLines(cli.readAllStandardOutput());
    // All six rows are reported, the four in flight and the two not yet started, each as stopped
    // with no file. Held6 still comes last.
    QCOMPARE(rows.size(), 6);
    for (const QVariantMap &row : rows) {
        QCOMPARE(row.value("status").toString(), QString("stopped"));
        QCOMPARE(row.value("file").toString(), QString());
    }
    QCOMPARE(rows[5].value("name").toString(), QString("Held6"));
    // Partial downloads, hidden ones too, must be removed from the target folder.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // With four jobs the fifth archive had not started, and after the stop it is never requested.
    QVERIFY(!m_server->requests().contains("/download.php?softid=5&type=dx"));
    const QStringList err = QString::fromUtf8(cli.readAllStandardError()).trimmed().split('\n');
    // Stopped rows count as none of downloaded, skipped or failed, so the summary after the stop
    // line reads all zeros.
    QCOMPARE(err.mid(err.size() - 2), QStringList({"tarnwick-cli: stopped", "downloaded 0, skipped 0, failed 0"}));
}

void CliDownloadTest::progressOnATerminal()
{
    // A name that would move the cursor and colour the terminal.
    const QString name = "Red\x1b[31mBell\x07" "Del\x7f";
    serveCategory({{name}});
    const auto gate = std::make_shared<TestGate>();
    m_server->serve("/download.php?softid=1&type=dx", halfHeld(gate));

    // Standard error on a terminal of the test's own.
    TestTerminal terminal;
    QVERIFY(terminal.isOpen());
    QProcess cli;
    terminal.attachStderr(cli);
    start(cli, {});
    // A reference to the terminal's buffer, so shown grows as readUntil reads more.
    const QByteArray &shown = terminal.received();
    const auto readUntil = [&](const QByteArray &text) { return terminal.readUntil(text); };

    // The transfer's line (half the archive is in) above the total line.
    QVERIFY2(readUntil("32.0 KB"), shown.constData());
    QVERIFY(shown.contains("50.0 %"));
    // Nothing is finished yet while the only row is held at its gate.
    QVERIFY(shown.contains("0 of 1 rows"));
    QVERIFY(shown.contains("Red\\u001b[31mBell\\u0007Del\\u007f"));
    gate->open();
    QVERIFY(cli.waitForFinished(20000));
    // The terminal ends lines with CR LF.
    QVERIFY2(readUntil("downloaded 1 (1 unchecked), skipped 0, failed 0\r\n"), shown.constData());

    QVERIFY(!shown.contains("\x1b[31m"));
    // The lines are taken away before the summary is written.
    QVERIFY(shown.contains("\r\x1b[Jdownloaded 1"));
    // Standard output still carries the name exactly as served; only the terminal display escapes
    // it.
    QCOMPARE(jsonLines(cli.readAllStandardOutput()).value(0).value("name").toString(), name);
}

void CliDownloadTest::notesStayVisibleOnATerminal()
{
    // Both transfers are held: the first at half, the second's 404 until its gate opens. The
    // failure therefore arrives while the progress block is drawn.
    serveCategory({{"Held"}, {"Gone"}});
    const auto held = std::make_shared<TestGate>();
    m_server->serve("/download.php?softid=1&type=dx", halfHeld(held));
    const auto refused = std::make_shared<TestGate>();
    TestResponse second = TestResponse::page("gone", 404);
    second.gate = refused;
    m_server->serve("/download.php?softid=2&type=dx", second);

    TestTerminal terminal;
    QVERIFY(terminal.isOpen());
    QProcess cli;
    terminal.attachStderr(cli);
    start(cli, {});
    // The failure's line comes while the progress block is drawn.
    QVERIFY2(terminal.readUntil("32.0 KB"), terminal.received().constData());
    refused->open();
    QVERIFY2(terminal.readUntil("HTTP status 404"), terminal.received().constData());
    held->open();
    QVERIFY(cli.waitForFinished(20000));
    QVERIFY2(terminal.readUntil("failed 1\r\n"), terminal.received().constData());

    // What stays on the screen below the listing's lines: the failure's
    // line, then the summary.
    const QStringList screen = terminal.screen();
    // The failure line must sit between the listing's last line and the summary. That shows the
    // progress block was taken away, not left or written over the note.
    QVERIFY2(screen.size() >= 3 && screen[screen.size() - 3] == "panel2: 共找到：2条资源", qPrintable(screen.join('\n')));
    QVERIFY2(screen[screen.size() - 2].startsWith("tarnwick-cli: Gone: HTTP status 404"), qPrintable(screen.join('\n')));
    QCOMPARE(screen.last(), QString("downloaded 1 (1 unchecked), skipped 0, failed 1"));
}

void CliDownloadTest::pipedRowsFeedDownload_data()
{
    QTest::addColumn<QStringList>("before"); // a command run first, into the test's folder
    QTest::addColumn<QStringList>("producer");
    QTest::addColumn<QStringList>("files"); // what download --from - writes into a new folder

    const QStringList all{"Demo1.rar", "Demo2.rar", "Demo3.rar"};
    QTest::newRow("list") << QStringList{} << QStringList{"list", "Codefans%vbCode"} << all;
    QTest::newRow("search") << QStringList{"list", "Codefans%vbCode"} << QStringList{"search", "Demo"} << all;
    // The empty argument stands for the test's target folder and is filled in before the run.
    QTest::newRow("history") << QStringList{"download", "Codefans%vbCode", "", "--match", "Demo2"}
                             << QStringList{"history"} << QStringList{"Demo2.rar"};
}

void CliDownloadTest::pipedRowsFeedDownload()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, producer);
    QFETCH(QStringList, files);
    if (!before.isEmpty()) {
        // The pattern ^$ matches only an empty element, so only that one becomes the folder path.
        before.replaceInStrings(QRegularExpression("^$"), m_dir->path());
        QCOMPARE(run(before, m_dataHome->path()).code, 0);
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_CODEFANS_BASE", m_server->base());
    env.insert("XDG_DATA_HOME", m_dataHome->path());
    QProcess from;
    QProcess download;
    from.setProcessEnvironment(env);
    download.setProcessEnvironment(env);
    // The producer's standard output feeds download's standard input, as a shell pipe would.
    from.setStandardOutputProcess(&download);
    QTemporaryDir into;
    from.start(TARNWICK_CLI, producer);
    download.start(TARNWICK_CLI, {"download", "--from", "-", into.path()});
    QVERIFY(from.waitForFinished(20000));
    QVERIFY(download.waitForFinished(20000));

    QCOMPARE(from.exitCode(), 0);
    QVERIFY2(download.exitCode() == 0, download.readAllStandardError().constData());
    QStringList statuses;
    for (const QVariantMap &row : jsonLines(download.readAllStandardOutput()))
        statuses << row.value("status").toString();
    // Every row piped in is downloaded again into the new folder, even one already downloaded for
    // the history producer.
    QCOMPARE(statuses, QStringList(files.size(), "downloaded"));
    QCOMPARE(QDir(into.path()).entryList(QDir::Files, QDir::Name), files);
}

void CliDownloadTest::repeatedRowIsWorkedOnce()
{
    const QByteArray row = R"({"name":"源码甲","fileId":"7","site":"Codefans"})";
    // The same row twice on input.
    const Run download = run({"download", "--from", "-", m_dir->path()}, m_dataHome->path(), row + "\n" + row + "\n");

    QCOMPARE(download.code, 0);
    const QList<QVariantMap> rows = jsonLines(download.out);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value("status").toString(), QString("downloaded"));
    QCOMPARE(rows[1].value("status").toString(), QString("skipped"));
    // The repeat is skipped and points at the first row's file. The server sees one archive
    // request and the history keeps one record.
    QCOMPARE(rows[1].value("file").toString(), rows[0].value("file").toString());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"源码甲.rar"});
    QCOMPARE(m_server->requests().filter("download.php").size(), 1);
    QCOMPARE(jsonLines(run({"history"}, m_dataHome->path()).out).size(), 1);
}

void CliDownloadTest::dryRun()
{
    // Demo3.rar is made empty beforehand so the dry run shows a skip beside two planned rows.
    QFile existing(m_dir->filePath("Demo3.rar"));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.close();

    const Run download = run({"download", "Codefans%vbCode", m_dir->path(), "--dry-run"}, m_dataHome->path());

    QCOMPARE(download.code, 0);
    QStringList rows;
    for (const QVariantMap &row : jsonLines(download.out))
        rows << QFileInfo(row.value("file").toString()).fileName() + " " + row.value("status").toString();
    QCOMPARE(rows, QStringList({"Demo1.rar planned", "Demo2.rar planned", "Demo3.rar skipped"}));
    // A dry run's summary says "would download". It makes no archive request, writes no file, and
    // records nothing in the history.
    QCOMPARE(QString::fromUtf8(download.err).trimmed(), QString("would download 2, skipped 1"));
    QVERIFY(m_server->requests().filter("download.php").isEmpty());
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Demo3.rar"});
    QCOMPARE(jsonLines(run({"history"}, m_dataHome->path()).out).size(), 0);
    // Nor is a folder made for it.
    const QString unmade = m_dir->filePath("unmade");
    QCOMPARE(run({"download", "Codefans%vbCode", unmade, "--dry-run"}, m_dataHome->path()).code, 0);
    QVERIFY(!QFileInfo::exists(unmade));
}

// Four entries whose archives are: sound, damaged, a web page, encrypted.
static void serveArchiveKinds(TestServer &server, const QVector<QByteArray> &bodies)
{
    // The body at index i is served as id i + 1, matching serveCategory's numbering.
    for (int i = 0; i < bodies.size(); ++i) {
        TestResponse archive = TestResponse::page(bodies[i]);
        archive.contentType = "application/octet-stream";
        server.serve(QString("/download.php?softid=%1&type=dx").arg(i + 1), archive);
    }
}

void CliDownloadTest::archivesChecked()
{
    // The archive tool itself, built beside the program.
    qunsetenv("TARNWICK_ARCHIVE_TOOL");
    serveCategory({{"Sound"}, {"Damaged"}, {"Page"}, {"Locked"}});
    serveArchiveKinds(*m_server, {GbkNamesZip(), DamagedRar(), HtmlPageAsRar(), EncryptedZip()});

    const Run download = run({"download", "Codefans%vbCode", m_dir->path()}, m_dataHome->path());

    // A damaged file, or one that is no archive, fails its row and the run.
    QCOMPARE(download.code, 1);
    QStringList rows;
    for (const QVariantMap &row : jsonLines(download.out)) {
        // Each row is reduced to its status, check verdict, entry count, whether a checkReason is
        // given, and file name.
        rows << QStringList{row.value("status").toString(), row.value("check").toString(),
                            row.value("entries").toString(), QString::number(row.contains("checkReason")),
                            QFileInfo(row.value("file").toString()).fileName()}
                    .join(' ');
    }
    // An encrypted archive still counts as downloaded, but unchecked and with a reason.
    QCOMPARE(rows, QStringList({"downloaded checked 3 0 Sound.rar", "failed damaged 2 0 Damaged.rar",
                                "failed notArchive 0 0 Page.rar", "downloaded unchecked 1 1 Locked.rar"}));
    // A failure's line comes as its row ends, whichever check ends first.
    QStringList err = QString::fromUtf8(download.err).trimmed().split('\n');
    QCOMPARE(err.size(), 3);
    // Sorting all lines but the last puts the two failure lines in a fixed order whichever check
    // ended first; the summary stays last.
    std::sort(err.begin(), err.end() - 1);
    QVERIFY2(err[0].startsWith("tarnwick-cli: Damaged: the archive is damaged: "), qPrintable(err[0]));
    QVERIFY2(err[1].startsWith("tarnwick-cli: Page: not an archive: "), qPrintable(err[1]));
    QCOMPARE(err[2], QString("downloaded 2 (1 unchecked), skipped 0, failed 2"));
    // The damaged files stay for the user to look at.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files, QDir::Name),
             QStringList({"Damaged.rar", "Locked.rar", "Page.rar", "Sound.rar"}));
}

void CliDownloadTest::extractedAndSearchedInside()
{
    qunsetenv("TARNWICK_ARCHIVE_TOOL");
    serveCategory({{"Sound"}, {"Damaged"}});
    serveArchiveKinds(*m_server, {GbkNamesZip(), DamagedRar()});

    const Run download = run({"download", "Codefans%vbCode", m_dir->path(), "--extract"}, m_dataHome->path());

    QCOMPARE(download.code, 1);
    const QList<QVariantMap> rows = jsonLines(download.out);
    QCOMPARE(rows.size(), 2);
    // The extracted folder is named after the archive without its extension.
    QCOMPARE(rows[0].value("extracted").toString(), m_dir->filePath("Sound"));
    QVERIFY(QFileInfo(m_dir->filePath("Sound/串口调试/主窗体.frm")).isFile());
    // A damaged archive is not unpacked at all.
    QVERIFY(!rows[1].contains("extracted"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("Damaged")));

    // The index knows what the sound archive holds: a search finds the
    // entry by a file inside, and contents lists it without reading it.
    const Run search = run({"search", "主窗体"}, m_dataHome->path());
    QCOMPARE(search.code, 0);
    const QList<QVariantMap> found = jsonLines(search.out);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].value("name").toString(), QString("Sound"));
    QCOMPARE(found[0].value("inside").toString(), QString("串口调试/主窗体.frm"));
    const Run contents = run({"contents", m_dir->filePath("Sound.rar")}, m_dataHome->path());
    QCOMPARE(contents.code, 0);
    QStringList paths;
    for (const QVariantMap &line : jsonLines(contents.out))
        paths << line.value("path").toString();
    QCOMPARE(paths, QStringList({"串口调试/主窗体.frm", "串口调试/说明.txt"}));
}

void CliDownloadTest::rowsFromInput_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("files"); // the rows' files, in output order
    QTest::addColumn<QString>("error");     // what standard error says, for a refused input

    const QByteArray codefans = R"({"name":"源码甲","fileId":"7","pageUrl":"x","site":"Codefans"})";
    const QByteArray newxing = R"({"name":"源码乙","category":"VB源码","fileId":"5","site":"Newxing"})";
    // A blank line between rows is passed over.
    QTest::newRow("both sites") << QStringList{} << codefans + "\n\n" + newxing << 0
                                << QStringList{"源码甲.rar", "源码乙.rar"} << "";
    QTest::newRow("matched") << QStringList{"--match", "乙"} << codefans + "\n" + newxing + "\n" << 0
                             << QStringList{"源码乙.rar"} << "";
    // One bad line refuses the whole input with exit code 2 and no files, even after a good line.
    QTest::newRow("not JSON") << QStringList{} << codefans + "\n{\"name\":" << 2 << QStringList{}
                              << "the rows of standard input cannot be used: line 2: ";
    QTest::newRow("unknown site") << QStringList{} << QByteArray(R"({"name":"a","fileId":"1","site":"Other"})") << 2
                                  << QStringList{} << "line 1: \"site\" names no site";
    QTest::newRow("no file id") << QStringList{} << QByteArray(R"({"name":"a","site":"Newxing"})") << 2
                                << QStringList{} << "line 1: a row needs";
}

void CliDownloadTest::rowsFromInput()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QStringList, files);
    QFETCH(QString, error);
    // Rows for the second site get their archive through an address page. The one for id 5 points
    // at /down/5.rar.
    m_server->serve("/Code/downaddress.asp?id=5",
                   TestResponse::page(gbk(QString::fromUtf8("ShowDown('下载地址1','/down/5.rar',0,8)"))));
    m_server->serve("/down/5.rar", TestResponse::page("archive 5"));

    const Run download = run(QStringList{"download", "--from", "-", m_dir->path()} + args, m_dataHome->path(), input);

    QCOMPARE(download.code, code);
    QStringList written;
    for (const QVariantMap &row : jsonLines(download.out))
        written << QFileInfo(row.value("file").toString()).fileName();
    QCOMPARE(written, files);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), files.size());
    QVERIFY2(QString::fromUtf8(download.err).contains(error), download.err.constData());
    // Nothing is listed when the rows come from the input.
    QVERIFY(m_server->requests().filter("/sort/").isEmpty());
}

void CliDownloadTest::historyIsKeptAndShown()
{
    // Two runs fetch Demo1 and then Demo2, each adding to the same history.
    for (const char *match : {"Demo1", "Demo2"}) {
        QProcess cli;
        start(cli, {"--match", match});
        QVERIFY(cli.waitForFinished(20000));
        QCOMPARE(cli.exitCode(), 0);
    }
    // Run again, the first two rows have their files: only the third is fetched.
    m_server->clearRequests();
    QProcess again;
    start(again, {"--match", "Demo"});
    QVERIFY(again.waitForFinished(20000));
    const QList<QVariantMap> rows = jsonLines(again.readAllStandardOutput());
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0].value("status").toString(), QString("skipped"));
    QCOMPARE(rows[1].value("status").toString(), QString("skipped"));
    // Only Demo3's archive is requested in the third run.
    QCOMPARE(m_server->requests().filter("download.php").size(), 1);

    QProcess history;
    start(history, {}, "history");
    QVERIFY(history.waitForFinished(20000));
    QCOMPARE(history.exitCode(), 0);
    const QList<QVariantMap> lines = jsonLines(history.readAllStandardOutput());
    // The history is listed newest first: Demo3 from the last run, then Demo1 from the first.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].value("file").toString(), m_dir->filePath("Demo3.rar"));
    QCOMPARE(lines[2].value("file").toString(), m_dir->filePath("Demo1.rar"));
    QCOMPARE(lines[2].value("site").toString(), QString("Codefans"));
    QCOMPARE(lines[2].value("fileId").toString(), QString("7"));
    QCOMPARE(lines[2].value("pageUrl").toString(), m_server->base() + "/soft/7.shtml");
    // "archive 7" is 9 bytes, and the record keeps its SHA-256 in hex.
    QCOMPARE(lines[2].value("size").toInt(), 9);
    QCOMPARE(lines[2].value("sha256").toString(),
             QString(QCryptographicHash::hash("archive 7", QCryptographicHash::Sha256).toHex()));
    QVERIFY(QDateTime::fromString(lines[2].value("time").toString(), Qt::ISODateWithMs).isValid());
}

void CliDownloadTest::unusableHistoryIsToldOnce_data()
{
    QTest::addColumn<bool>("newer"); // else damaged

    QTest::newRow("damaged") << false;
    QTest::newRow("made by a newer program") << true;
}

void CliDownloadTest::unusableHistoryIsToldOnce()
{
    QFETCH(bool, newer);
    // Makes the folder where the program keeps its history under XDG_DATA_HOME.
    QVERIFY(QDir(m_dataHome->path()).mkpath("tarnwick"));
    QFile damaged(m_dataHome->filePath("tarnwick/history.sqlite"));
    if (newer) {
        {
            // A valid database whose user_version is one above the program's SchemaVersion, which
            // the program must not use.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer");
            db.setDatabaseName(damaged.fileName());
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE downloads (id INTEGER PRIMARY KEY AUTOINCREMENT, site TEXT NOT NULL, "
                               "file_id TEXT NOT NULL, page_url TEXT NOT NULL, path TEXT NOT NULL, "
                               "size INTEGER NOT NULL, sha256 TEXT NOT NULL, time TEXT NOT NULL, device INTEGER, "
                               "inode INTEGER)"));
            QVERIFY(query.exec(QString("PRAGMA user_version = %1").arg(DownloadHistory::SchemaVersion + 1)));
            db.close();
        }
        // Called after the inner scope ends, once no QSqlDatabase handle to the connection is
        // left.
        QSqlDatabase::removeDatabase("newer");
    } else {
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // 4096 generated bytes that are no database.
        damaged.write(TestResponse::generatedBytes(4096));
        damaged.close();
    }
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    const QByteArray before = damaged.readAll();
    damaged.close();

    QProcess cli;
    start(cli, {"--match", "Demo1"});
    QVERIFY(cli.waitForFinished(20000));
    // An unusable history does not stop the download. The run succeeds and says so once on
    // standard error, naming the file.
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(jsonLines(cli.readAllStandardOutput()).value(0).value("status").toString(), QString("downloaded"));
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(err.count("download history"), 1);
    QVERIFY(err.contains(damaged.fileName()));
    // Left as it was.
    QVERIFY(damaged.open(QIODevice::ReadOnly));
    QCOMPARE(damaged.readAll(), before);
    damaged.close();

    QProcess history;
    start(history, {}, "history");
    QVERIFY(history.waitForFinished(20000));
    // The history command itself fails with exit code 1 on such a file.
    QCOMPARE(history.exitCode(), 1);
}

QTEST_GUILESS_MAIN(CliDownloadTest)
#include "tst_clidownload.moc"
