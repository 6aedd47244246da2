// tarnwick-cli's contents and extract commands on made-up archives, with
// the archive tool built beside the program (and its stand-in, for an
// extraction that never ends).
#include "jsonlines.h"
#include "samplearchives.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>

// Runs the built command-line program as a child process against archives written into a per-test
// temporary folder. It then checks the program's JSON lines, its exit code, its standard error,
// and exactly what the folder holds afterwards.
class CliArchiveTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void contents_data();
    void contents();
    void extract_data();
    void extract();
    void stoppedExtractLeavesNothing();

private:
    // One run's outcome. code stays -1 when the run timed out or ended abnormally, so any row
    // expecting a real exit code fails.
    struct Run
    {
        int code = -1;
        QList<QVariantMap> lines;
        QString err;
    };
    Run run(const QStringList &args, const QByteArray &tool = QByteArray());
    QString save(const QString &name, const QByteArray &bytes);
    // Everything in the test's folder, hidden entries too, folders with a
    // trailing slash.
    QStringList folderTree() const;

    // A folder of each test's own.
    std::unique_ptr<QTemporaryDir> m_folder;
};

// A new temporary folder before each test function and each data row, so one row's leftovers never
// reach the next.
void CliArchiveTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
}

// An empty tool leaves the inherited archive-tool variable as it is; a name overrides it for this
// run only. After 30 seconds, or on an abnormal exit, it returns a default Run with code -1 and no
// lines.
CliArchiveTest::Run CliArchiveTest::run(const QStringList &args, const QByteArray &tool)
{
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!tool.isEmpty())
        env.insert("TARNWICK_ARCHIVE_TOOL", QString::fromUtf8(tool));
    cli.setProcessEnvironment(env);
    cli.start(TARNWICK_CLI, args);
    if (!cli.waitForFinished(30000) || cli.exitStatus() != QProcess::NormalExit)
        return {};
    return {cli.exitCode(), jsonLines(cli.readAllStandardOutput()), QString::fromUtf8(cli.readAllStandardError())};
}

// Returns an empty path when the file cannot be opened or is not written in full.
QString CliArchiveTest::save(const QString &name, const QByteArray &bytes)
{
    QFile file(m_folder->filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

QStringList CliArchiveTest::folderTree() const
{
    QStringList found;
    // Hidden and system entries are listed too, so a leftover work folder from an extraction shows
    // up in the comparison.
    QDirIterator it(m_folder->path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found << QDir(m_folder->path()).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
    }
    // Sorted so the comparison does not depend on the order the directory is walked in.
    found.sort();
    return found;
}

void CliArchiveTest::contents_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("told"); // on standard error, when it failed

    // Both name encodings must list the same paths. Each failure must exit with 1 and say why on
    // standard error.
    QTest::newRow("GBK names") << GbkNamesZip() << 0 << ChineseSampleNames() << "";
    QTest::newRow("UTF-8 names") << Utf8NamesZip() << 0 << ChineseSampleNames() << "";
    QTest::newRow("a web page") << HtmlPageAsRar() << 1 << QStringList{} << "not an archive";
    QTest::newRow("cut short") << TruncatedZip() << 1 << QStringList{} << "the archive is damaged";
}

void CliArchiveTest::contents()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, code);
    QFETCH(QStringList, paths);
    QFETCH(QString, told);

    const Run r = run({"contents", save("a.zip", archive)});
    QCOMPARE(r.code, code);
    // An empty told string is contained in any text, so this check passes on its own for
    // successful rows.
    QVERIFY2(r.err.contains(told), qPrintable(r.err));
    if (code != 0)
        return;
    QStringList listed;
    for (const QVariantMap &line : r.lines)
        listed << line.value("path").toString();
    QCOMPARE(listed, paths);
    // The second line of the sample is a file; its size must be positive and its date must read
    // back as the stamp the samples were built with.
    QCOMPARE(r.lines.value(1).value("type").toString(), QString("file"));
    QVERIFY(r.lines.value(1).value("size").toLongLong() > 0);
    QCOMPARE(QDateTime::fromString(r.lines.value(1).value("date").toString(), Qt::ISODate), SampleArchiveStamp());
}

void CliArchiveTest::extract_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("tree"); // the test's folder afterwards, the archive "a.zip" too
    QTest::addColumn<QString>("error");

    // The archive saved as "a.zip" extracts into a folder named "a" beside it.
    const QStringList project{"a/", "a/串口调试/", "a/串口调试/主窗体.frm", "a/串口调试/说明.txt"};
    QTest::newRow("into a new folder") << GbkNamesZip() << 1 << 0 << QStringList{project + QStringList{"a.zip"}}
                                       << "";
    // A second extraction goes beside the first. Replacing the first character of each path turns
    // "a/" into "a(2)/", and likewise for every path below it.
    QStringList twice = project;
    for (const QString &path : project)
        twice << QString(path).replace(0, 1, "a(2)");
    twice << "a.zip";
    QTest::newRow("twice, beside the first") << GbkNamesZip() << 2 << 0 << twice << "";
    // Refused or damaged archives leave only "a.zip" behind, with nothing partly extracted.
    QTest::newRow("paths out of the folder") << HostileTar() << 1 << 1 << QStringList{"a.zip"} << "refused: ";
    // The size passed to BombZip is 64 << 20 bytes, that is 64 MiB.
    QTest::newRow("a bomb") << BombZip(qint64(64) << 20) << 1 << 1 << QStringList{"a.zip"} << "refused: ";
    QTest::newRow("cut short") << TruncatedZip() << 1 << 1 << QStringList{"a.zip"} << "the archive is damaged";
}

void CliArchiveTest::extract()
{
    QFETCH(QByteArray, archive);
    QFETCH(int, times);
    QFETCH(int, code);
    QFETCH(QStringList, tree);
    QFETCH(QString, error);
    tree.sort();
    const QString file = save("a.zip", archive);

    Run r;
    // Only the last run's result is kept; the earlier run exists only to take the name "a" first.
    for (int i = 0; i < times; ++i)
        r = run({"extract", file});
    QCOMPARE(r.code, code);
    QCOMPARE(r.lines.size(), 1);
    const QVariantMap line = r.lines.first();
    QCOMPARE(line.value("status").toString(), QString(code == 0 ? "extracted" : "failed"));
    if (error.isEmpty())
        QVERIFY(!line.contains("error"));
    else
        QVERIFY2(line.value("error").toString().startsWith(error), qPrintable(line.value("error").toString()));
    if (code == 0)
        QCOMPARE(line.value("folder").toString(), m_folder->filePath(times == 1 ? "a" : "a(2)"));
    QCOMPARE(folderTree(), tree);
}

void CliArchiveTest::stoppedExtractLeavesNothing()
{
    // The stand-in writes a file into its folder, tells of progress, and
    // never ends.
    const QString file = save("a.zip", "partial\n");
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TARNWICK_ARCHIVE_TOOL", TARNWICK_ARCHIVE_STANDIN);
    cli.setProcessEnvironment(env);
    cli.start(TARNWICK_CLI, {"extract", file});
    // Its hidden folder holds the file the stand-in wrote.
    QTRY_VERIFY_WITH_TIMEOUT(folderTree().filter(QRegularExpression("^\\.tarnwick-[^/]+/.+[^/]$")).size() == 1, 20000);
    ::kill(pid_t(cli.processId()), SIGINT);
    QVERIFY(cli.waitForFinished(20000));

    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // 128 + SIGINT as a normal exit code means the program caught the interrupt and ended by
    // itself.
    QCOMPARE(cli.exitCode(), 128 + SIGINT);
    QCOMPARE(folderTree(), QStringList{"a.zip"});
}

QTEST_GUILESS_MAIN(CliArchiveTest)
#include "tst_cliarchive.moc"
