/*
 * Tests ArchiveCheck, the job that runs an archive tool over a file and reports an
 * ArchiveCheckResult with a kind, a reason text and the entries it saw. Each test writes sample
 * bytes into the one shared temporary folder through save(), then blocks in runCheck until the
 * job's finished signal, and compares the result. Tests that hold a ToolSwap run the
 * TARNWICK_ARCHIVE_STANDIN program in place of the default tool; the saved file then holds a
 * single word such as "crash" or "sleep", and each test pairs that word with the outcome it
 * expects.
 */
#include "jobs/archivecheck.h"
#include "runtoend.h"
#include "samplearchives.h"
#include "util/laterptr.h"

#include <QFile>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <array>

namespace {

using Kind = ArchiveCheckResult::Kind;
using Type = ArchiveEntry::Type;

// Keeps the job on the stack and waits in RunToEnd for finished; if nothing arrives within 60000
// ms, the prefilled result comes back instead, so a hung check fails its test with a readable
// reason rather than stalling the whole run.
ArchiveCheckResult runCheck(const QString &path, ArchiveCheck::Mode mode = ArchiveCheck::Mode::Check,
                            const ArchiveLimits &limits = ArchiveLimits())
{
    ArchiveCheck job(path, mode, limits);
    ArchiveCheckResult unended;
    unended.reason = QStringLiteral("no end within 60 s");
    return RunToEnd(job, &ArchiveCheck::finished, unended, 60000);
}

// Collects the entry names in the order the result holds them, so whole listings can be compared
// as one QStringList.
QStringList namesOf(const ArchiveCheckResult &result)
{
    QStringList names;
    for (const ArchiveEntry &entry : result.entries)
        names << entry.name;
    return names;
}

// The tool, for as long as it lives, is `program`.
class ToolSwap
{
public:
    // The environment variable is set for the whole process, so every job started while this
    // object lives uses the given program.
    explicit ToolSwap(const QByteArray &program = TARNWICK_ARCHIVE_STANDIN)
    {
        qputenv("TARNWICK_ARCHIVE_TOOL", program);
    }
    // The variable is removed, not restored, so the next test runs with no tool override at all.
    ~ToolSwap() { qunsetenv("TARNWICK_ARCHIVE_TOOL"); }
};

// Produces GBK bytes for a name, so a tar can be built whose stored names are not UTF-8.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

} // namespace

class ArchiveCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void entriesAsStored();
    void listing();
    void names_data();
    void names();
    void failedChecks_data();
    void failedChecks();
    void sandboxHolds();
    void severalAtOnceEachDroppedInItsSlot();
    void cancelled();

private:
    QString save(const QString &name, const QByteArray &bytes);

    // Lives as long as the test object and is shared by every test; save() opens with WriteOnly,
    // which truncates, so reusing a name overwrites the earlier sample.
    QTemporaryDir m_dir;
};

QString ArchiveCheckTest::save(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // A short or failed write aborts the whole run, because every later assertion would be
    // checking the wrong bytes.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void ArchiveCheckTest::kinds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("entries");

    // Two stored members with the fixed sample stamp, so the row expects exactly 2 entries.
    const QByteArray rar = StoredRarArchive({{"readme.txt", "hello\r\n"}, {"main.frm", "VERSION 5.00\r\n"}},
                                            SampleArchiveStamp());
    QTest::newRow("stored RAR") << "good.rar" << rar << Kind::Checked << "" << 2;
    QTest::newRow("ZIP") << "good.zip" << GbkNamesZip() << Kind::Checked << "" << 3;
    QTest::newRow("tar") << "good.tar" << TarArchive({{"a.txt", TarMember::Type::File, "a\n", {}, 0644}})
                         << Kind::Checked << "" << 1;
    // The reason column is matched as a substring, so "CRC" only needs to appear somewhere in the
    // tool's message.
    QTest::newRow("RAR with a bad CRC") << "damaged.rar" << DamagedRar() << Kind::Damaged << "CRC" << 2;
    // "runcated" matches both "Truncated" and "truncated", so the row passes whichever
    // capitalisation the message uses.
    QTest::newRow("truncated ZIP") << "cut.zip" << TruncatedZip() << Kind::Damaged << "runcated" << 2;
    // An encrypted ZIP is still listed (1 entry), but its data is not verified, so the kind is
    // Unchecked rather than Damaged.
    QTest::newRow("encrypted ZIP") << "secret.zip" << EncryptedZip() << Kind::Unchecked << "encrypted" << 1;
    QTest::newRow("web page named .rar") << "page.rar" << HtmlPageAsRar() << Kind::NotArchive << "format" << 0;
    QTest::newRow("empty file") << "empty.rar" << QByteArray() << Kind::NotArchive << "empty" << 0;
}

void ArchiveCheckTest::kinds()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(Kind, kind);
    QFETCH(QString, reason);
    QFETCH(int, entries);

    const ArchiveCheckResult result = runCheck(save(file, bytes));
    QVERIFY2(result.kind == kind, qPrintable(result.reason));
    QVERIFY2(result.reason.contains(reason), qPrintable(result.reason));
    QCOMPARE(result.entries.size(), entries);
    // Every row expects fewerLimits to stay false.
    QVERIFY(!result.fewerLimits);
}

void ArchiveCheckTest::entriesAsStored()
{
    // Checks the per-entry encrypted flag, and not just the overall kind.
    const QByteArray secret = EncryptedZip();
    const ArchiveCheckResult encrypted = runCheck(save("secret.zip", secret));
    QCOMPARE(encrypted.entries.size(), 1);
    QCOMPARE(encrypted.entries[0].name, QStringLiteral("secret.txt"));
    QVERIFY(encrypted.entries[0].encrypted);

    const ArchiveCheckResult tar = runCheck(save("kinds.tar",
                                                 TarArchive({
                                                     {"dir", TarMember::Type::Folder, {}, {}, 0755},
                                                     {"dir/file", TarMember::Type::File, "12345", {}, 0644},
                                                     {"dir/link", TarMember::Type::Symlink, {}, "file", 0777},
                                                     {"dir/hard", TarMember::Type::Hardlink, {}, "dir/file", 0644},
                                                     {"dir/fifo", TarMember::Type::Fifo, {}, {}, 0644},
                                                 })));
    QCOMPARE(tar.kind, Kind::Checked);
    // The folder stored as "dir" is reported as "dir/", and the members keep the order in which
    // they were stored.
    QCOMPARE(namesOf(tar), QStringList({"dir/", "dir/file", "dir/link", "dir/hard", "dir/fifo"}));
    // A fifo has no dedicated type and is expected as Type::Other.
    const QVector<Type> types{Type::Directory, Type::File, Type::Symlink, Type::Hardlink, Type::Other};
    for (int i = 0; i < types.size(); ++i)
        QCOMPARE(tar.entries[i].type, types[i]);
    // "12345" is 5 bytes, so the size comes from the stored data length; the time is compared with
    // SampleArchiveStamp().
    QCOMPARE(tar.entries[1].size, 5);
    QCOMPARE(tar.entries[1].modified, SampleArchiveStamp());
    QVERIFY(!tar.entries[1].encrypted);
}

void ArchiveCheckTest::listing()
{
    // List mode gives Kind::Listed rather than Checked, and it still decodes the names.
    const ArchiveCheckResult result = runCheck(save("list.zip", Utf8NamesZip()), ArchiveCheck::Mode::List);
    QCOMPARE(result.kind, Kind::Listed);
    QCOMPARE(namesOf(result), ChineseSampleNames());
    // A listing reads no data, so it finds no bad CRC either.
    QCOMPARE(runCheck(save("damaged.rar", DamagedRar()), ArchiveCheck::Mode::List).kind, Kind::Listed);
}

void ArchiveCheckTest::names_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("escaped");

    const QStringList chinese = ChineseSampleNames();
    // GBK and UTF-8 ZIPs must both decode to the same Unicode names; the flag bit decides which
    // decoding applies.
    QTest::newRow("GBK, bit 11 clear") << GbkNamesZip() << chinese << false;
    QTest::newRow("UTF-8, bit 11 set") << Utf8NamesZip() << chinese << false;
    // Bytes that are valid UTF-8 are still GBK in a ZIP whose bit 11 is
    // clear: "测试" in UTF-8 reads as "娴嬭瘯" in GBK.
    QTest::newRow("UTF-8 bytes, bit 11 clear") << StoredZipArchive({{QStringLiteral("测试").toUtf8(), "x"}}, false)
                                               << QStringList{QStringLiteral("娴嬭瘯")} << false;
    // A tar has no encoding flag, so its UTF-8 and GBK rows must both come out as the same Unicode
    // name.
    QTest::newRow("tar of UTF-8 names") << TarArchive(
        {{QStringLiteral("源码/说明.txt").toUtf8(), TarMember::Type::File, "x", {}, 0644}})
                                        << QStringList{QStringLiteral("源码/说明.txt")} << false;
    QTest::newRow("tar of GBK names") << TarArchive(
        {{gbk(QStringLiteral("源码/说明.txt")), TarMember::Type::File, "x", {}, 0644}})
                                      << QStringList{QStringLiteral("源码/说明.txt")} << false;
    // Bytes that decode under neither encoding appear as literal \x escapes, and the entry is
    // marked nameEscaped.
    QTest::newRow("neither UTF-8 nor GBK") << StoredZipArchive({{"bad\x80\xff.txt", "x"}}, false)
                                           << QStringList{QStringLiteral("bad\\x80\\xff.txt")} << true;
    // A control byte is escaped the same way (\a becomes \x07) even though the rest of the name is
    // plain ASCII.
    QTest::newRow("a control character") << StoredZipArchive({{"bell\a.txt", "x"}}, false)
                                         << QStringList{QStringLiteral("bell\\x07.txt")} << true;
}

void ArchiveCheckTest::names()
{
    QFETCH(QByteArray, archive);
    QFETCH(QStringList, names);
    QFETCH(bool, escaped);

    const ArchiveCheckResult result = runCheck(save("names", archive));
    QVERIFY2(result.kind == Kind::Checked, qPrintable(result.reason));
    QCOMPARE(namesOf(result), names);
    // Every entry in the archive must carry the row's nameEscaped value, not just the first one.
    for (const ArchiveEntry &entry : result.entries)
        QCOMPARE(entry.nameEscaped, escaped);
}

void ArchiveCheckTest::failedChecks_data()
{
    QTest::addColumn<QByteArray>("tool");
    QTest::addColumn<QByteArray>("act");
    QTest::addColumn<ArchiveLimits>("limits");
    QTest::addColumn<QString>("reason");

    const QByteArray standIn = TARNWICK_ARCHIVE_STANDIN;
    ArchiveLimits limits;
    // The reason text is compared in full here, including the signal number the tool died of.
    QTest::newRow("crash") << standIn << QByteArray("crash") << limits << "the check crashed (signal 11)";
    QTest::newRow("no result") << standIn << QByteArray("quit") << limits
                               << "the check ended without a result (exit status 3)";
    ArchiveLimits memory;
    // 256 << 20 is 268435456 bytes, the memory ceiling the "hog" run must hit.
    memory.memoryBytes = 256 << 20;
    QTest::newRow("memory") << standIn << QByteArray("hog") << memory << "the check ran out of memory";
    ArchiveLimits processor;
    processor.cpuSeconds = 1;
    QTest::newRow("processor time") << standIn << QByteArray("spin") << processor
                                    << "the check used up its 1 s of processor time";
    ArchiveLimits wall;
    wall.wallSeconds = 1;
    QTest::newRow("never ends") << standIn << QByteArray("sleep") << wall << "the check did not finish in 1 s";
    ArchiveLimits output;
    // 1 << 20 is 1048576, the same number that appears in the expected reason text.
    output.outputBytes = 1 << 20;
    QTest::newRow("too much output") << standIn << QByteArray("flood") << output
                                     << "the check wrote more than 1048576 bytes";
    // A missing program fails at start-up, and the reason carries the path and the system error
    // text.
    QTest::newRow("no tool") << QByteArray("/nonexistent/tarnwick-archive") << QByteArray() << limits
                             << "cannot start /nonexistent/tarnwick-archive: No such file or directory";
}

void ArchiveCheckTest::failedChecks()
{
    QFETCH(QByteArray, tool);
    QFETCH(QByteArray, act);
    QFETCH(ArchiveLimits, limits);
    QFETCH(QString, reason);

    const ToolSwap swap(tool);
    // The file holds the word and a newline; the "no tool" row therefore saves just "\n".
    const ArchiveCheckResult result = runCheck(save("act", act + '\n'), ArchiveCheck::Mode::Check, limits);
    QCOMPARE(result.kind, Kind::Failed);
    QCOMPARE(result.reason, reason);
}

void ArchiveCheckTest::sandboxHolds()
{
    const ToolSwap swap;
    // Each entry name is an action the tool attempted, together with its outcome; all eight must
    // read "refused".
    const ArchiveCheckResult result = runCheck(save("escape", "escape\n"));
    QCOMPARE(result.kind, Kind::Checked);
    QVERIFY(!result.fewerLimits);
    QCOMPARE(namesOf(result),
             QStringList({"socket inet: refused", "socket unix: refused", "write outside: refused",
                          "write tmp: refused", "read passwd: refused", "fork: refused", "exec: refused",
                          "signal parent: refused"}));
    // Along with the reported refusals, checks that nothing was written one level above the
    // working folder and that no files the tool left behind remain in /tmp.
    QVERIFY(!QFile::exists(QDir::current().absoluteFilePath("../outside.txt")));
    QVERIFY(QDir("/tmp").entryList({"tarnwick-standin-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

void ArchiveCheckTest::severalAtOnceEachDroppedInItsSlot()
{
    const QString path = save("several.zip", GbkNamesZip());
    // Each handler captures its own array slot by reference and resets it while the job is
    // emitting finished; the test then requires every slot to be empty.
    std::array<LaterPtr<ArchiveCheck>, 3> jobs;
    int checked = 0;
    for (LaterPtr<ArchiveCheck> &job : jobs) {
        job = makeLater<ArchiveCheck>(path);
        connect(job.get(), &ArchiveCheck::finished, this, [&job, &checked](const ArchiveCheckResult &result) {
            // The bool adds 0 or 1, so checked reaches 3 only if all three jobs ended as Checked.
            checked += result.kind == Kind::Checked;
            job.reset();
        });
    }
    for (LaterPtr<ArchiveCheck> &job : jobs)
        job->start();
    // QTRY_COMPARE runs the event loop until all three jobs have reported or the timeout expires.
    QTRY_COMPARE(checked, 3);
    for (const LaterPtr<ArchiveCheck> &job : jobs)
        QVERIFY(!job);
}

void ArchiveCheckTest::cancelled()
{
    const ToolSwap swap;
    ArchiveCheck hanging(save("sleep", "sleep\n"));
    QSignalSpy ended(&hanging, &ArchiveCheck::finished);
    hanging.start();
    // cancel() right after start(); isRunning() must already be false when cancel returns.
    hanging.cancel();
    QVERIFY(!hanging.isRunning());
    // A check after it ends, and the cancelled one has told nothing by then.
    ArchiveCheck next(save("next", "quit\n"));
    QSignalSpy nextEnded(&next, &ArchiveCheck::finished);
    // Running a second check to its end gives the event loop time to deliver any late finished
    // signal from the cancelled job; none may arrive.
    next.start();
    QVERIFY(nextEnded.wait(10000));
    QCOMPARE(ended.size(), 0);
}

QTEST_MAIN(ArchiveCheckTest)
#include "tst_archivecheck.moc"
