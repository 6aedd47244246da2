/*
 * Tests ArchiveExtract, the job that unpacks an archive into a folder and reports an
 * ArchiveExtractResult with a kind, a reason, the folder it made and the entries. init() gives
 * each test run a fresh temporary folder containing an empty "out", and everything() lists a tree
 * recursively (hidden and special files included), so any leftover fails a comparison. The tests
 * cover choosing the target name, decoding stored names, refusing listed members, dropping mode
 * bits, keeping links that stay inside, size and count limits, and cleaning up after stopped,
 * failed or damaged runs.
 */
#include "jobs/archiveextract.h"
#include "runtoend.h"
#include "samplearchives.h"
#include "util/laterptr.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

using Kind = ArchiveExtractResult::Kind;

// The tool, for as long as it lives, is the stand-in.
class StandIn
{
public:
    // Points TARNWICK_ARCHIVE_TOOL at TARNWICK_ARCHIVE_STANDIN while the object lives; the
    // destructor removes the variable.
    StandIn() { qputenv("TARNWICK_ARCHIVE_TOOL", TARNWICK_ARCHIVE_STANDIN); }
    ~StandIn() { qunsetenv("TARNWICK_ARCHIVE_TOOL"); }
};

// QDir::System also picks up fifos and broken links; the paths are relative and sorted, so the
// order of directory iteration does not matter.
QStringList everything(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    found.sort();
    return found;
}

// A missing file yields "(missing)", which keeps it distinct from a file that exists but is empty.
QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class ArchiveExtractTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void extracts_data();
    void extracts();
    void besideTheArchiveUnderAFreeName();
    void hostile_data();
    void hostile();
    void setUidDropped();
    void linksInsideStay();
    void limits_data();
    void limits();
    void stopMidExtractLeavesNothing();
    void failedToolLeavesNothing();
    void sandboxHolds();

private:
    QString save(const QString &name, const QByteArray &bytes);
    ArchiveExtractResult extract(const QString &archive, const QString &into,
                                 const ArchiveLimits &limits = ArchiveLimits());

    // Held by pointer so init() can replace it; the old QTemporaryDir removes its folder when
    // destroyed, which by default it does.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_out;
};

// QtTest calls this before each test function runs, so no test sees files from an earlier one.
void ArchiveExtractTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(m_dir->path()).mkdir("out"));
    m_out = m_dir->filePath("out");
}

QString ArchiveExtractTest::save(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

ArchiveExtractResult ArchiveExtractTest::extract(const QString &archive, const QString &into,
                                                 const ArchiveLimits &limits)
{
    ArchiveExtract job(archive, into, limits);
    ArchiveExtractResult unended;
    unended.reason = QStringLiteral("no end within 60 s");
    return RunToEnd(job, &ArchiveExtract::finished, unended, 60000);
}

void ArchiveExtractTest::extracts_data()
{
    QTest::addColumn<QByteArray>("archive");

    QTest::newRow("GBK names") << GbkNamesZip();
    QTest::newRow("UTF-8 names") << Utf8NamesZip();
}

void ArchiveExtractTest::extracts()
{
    QFETCH(QByteArray, archive);

    // The result folder takes the archive's base name, so "串口调试.zip" unpacks into out/串口调试.
    const ArchiveExtractResult result = extract(save("串口调试.zip", archive), m_out);
    QVERIFY2(result.kind == Kind::Extracted, qPrintable(result.reason));
    QCOMPARE(result.folder, m_out + QStringLiteral("/串口调试"));
    QCOMPARE(result.entries.size(), 3);
    // The names as the desktop reads them, whatever the archive stored.
    QCOMPARE(everything(m_out),
             QStringList(
                 {"串口调试", "串口调试/串口调试", "串口调试/串口调试/主窗体.frm", "串口调试/串口调试/说明.txt"}));
    QVERIFY(contents(result.folder + QStringLiteral("/串口调试/主窗体.frm")).startsWith("VERSION 5.00"));
    const QDateTime stamp = QFileInfo(result.folder + QStringLiteral("/串口调试/说明.txt")).lastModified();
    // The stored modification time must survive extraction.
    QCOMPARE(stamp, SampleArchiveStamp());
}

void ArchiveExtractTest::besideTheArchiveUnderAFreeName()
{
    // The ".tar.gz" name holds a plain tar; the folder name drops both suffixes and starts from
    // "sample".
    const QString archive = save("sample.tar.gz", TarArchive({{"a.txt", TarMember::Type::File, "a\n", {}, 0644}}));
    QVERIFY(QDir(m_dir->path()).mkdir("sample"));
    QVERIFY(QFile(m_dir->filePath("sample(2)")).open(QIODevice::WriteOnly));

    // An empty target puts the folder beside the archive: "sample" is a folder and "sample(2)" is
    // a file, so "sample(3)" is the first free name.
    const ArchiveExtractResult result = extract(archive, QString());
    QVERIFY2(result.kind == Kind::Extracted, qPrintable(result.reason));
    QCOMPARE(result.folder, m_dir->filePath("sample(3)"));
    QCOMPARE(contents(result.folder + "/a.txt"), QByteArray("a\n"));
    // The existing "sample" folder must remain empty, untouched by the extraction.
    QVERIFY(everything(m_dir->filePath("sample")).isEmpty());
}

void ArchiveExtractTest::hostile_data()
{
    QTest::addColumn<TarMember>("member");
    QTest::addColumn<QString>("reason");

    const QVector<TarMember> members = HostileMembers();
    // Seven reasons for members 1 to size-2, so HostileMembers() must hold 9: the first is reused
    // as the harmless lead member, and the last is the set-id file that setUidDropped uses.
    const QStringList reasons{"a path with \"..\"",
                              "an absolute path",
                              "a path with \"..\"",
                              "a symbolic link to an absolute path",
                              "a symbolic link that points outside the folder",
                              "a hard link to outside the folder",
                              "a device file"};
    for (int i = 1; i < members.size() - 1; ++i)
        QTest::newRow(members[i].name.constData()) << members[i] << members[i].name + ": " + reasons[i - 1];
    QTest::newRow("fifo") << TarMember{"pipe", TarMember::Type::Fifo, {}, {}, 0644} << "pipe: a named pipe";
    // A link to "." is inside, but ".." after it would climb from there.
    QTest::newRow("climb through a link") << TarMember{"sub/up", TarMember::Type::Symlink, {}, "../x/..", 0777}
                                          << "sub/up: a symbolic link with \"..\" inside its path";
}

void ArchiveExtractTest::hostile()
{
    QFETCH(TarMember, member);
    QFETCH(QString, reason);

    // The harmless first member comes before the refused one, so the check below proves that even
    // the accepted member was never written.
    const QString archive = save("hostile.tar", TarArchive({HostileMembers().first(), member}));
    const ArchiveExtractResult result = extract(archive, m_out);
    QCOMPARE(result.kind, Kind::Refused);
    QCOMPARE(result.reason, reason);
    QCOMPARE(everything(m_out), QStringList());
    // Only the archive and the empty "out" may remain in the whole temporary folder.
    QCOMPARE(everything(m_dir->path()), QStringList({"hostile.tar", "out"}));
}

void ArchiveExtractTest::setUidDropped()
{
    const QString archive = save("setuid.tar", TarArchive({HostileMembers().last()}));
    const ArchiveExtractResult result = extract(archive, m_out);
    QVERIFY2(result.kind == Kind::Extracted, qPrintable(result.reason));
    struct stat info
    {
    };
    QCOMPARE(stat(QFile::encodeName(result.folder + "/setuid").constData(), &info), 0);
    // Masking with 07777 keeps the set-id and sticky bits, so an exact 0755 shows they were all
    // dropped while the permission bits remained.
    QCOMPARE(info.st_mode & 07777, mode_t(0755));
}

void ArchiveExtractTest::linksInsideStay()
{
    const QString archive = save("links.tar",
                                 TarArchive({
                                     {"sub/file", TarMember::Type::File, "inside\n", {}, 0644},
                                     {"sub/deeper/up", TarMember::Type::Symlink, {}, "../file", 0777},
                                     {"top", TarMember::Type::Symlink, {}, "sub/deeper", 0777},
                                     {"again", TarMember::Type::Hardlink, {}, "sub/file", 0644},
                                 }));
    // "top" leads to sub/deeper, and "up" there points to ../file, which resolves to sub/file; the
    // hard link "again" names the same file.
    const ArchiveExtractResult result = extract(archive, m_out);
    QVERIFY2(result.kind == Kind::Extracted, qPrintable(result.reason));
    QCOMPARE(contents(result.folder + "/top/up"), QByteArray("inside\n"));
    QCOMPARE(contents(result.folder + "/again"), QByteArray("inside\n"));
}

void ArchiveExtractTest::limits_data()
{
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<ArchiveLimits>("limits");
    QTest::addColumn<QString>("reason");

    ArchiveLimits ratio;
    // BombZip(8 << 20) unpacks to 8388608 bytes; graceBytes is set to 1 << 20 and the ratio
    // refusal must still happen.
    ratio.graceBytes = 1 << 20;
    QTest::newRow("bomb by ratio") << BombZip(8 << 20) << ratio
                                   << "zeros.bin: the archive unpacks to more than 100 times its size";
    ArchiveLimits total;
    // 2 << 20 is 2097152; after "1" and "2" the total is exactly 2097152, so it is member "3" that
    // goes over and is named in the reason.
    total.totalBytes = 2 << 20;
    const QByteArray megabyte(1 << 20, 'm');
    QTest::newRow("bomb by total") << TarArchive({{"1", TarMember::Type::File, megabyte, {}, 0644},
                                                  {"2", TarMember::Type::File, megabyte, {}, 0644},
                                                  {"3", TarMember::Type::File, megabyte, {}, 0644}})
                                   << total << "3: the archive unpacks to more than 2097152 bytes";
    ArchiveLimits entries;
    // With a cap of 2 entries, the reason names the entry that goes beyond it.
    entries.entries = 2;
    QTest::newRow("too many entries") << GbkNamesZip() << entries
                                      << QStringLiteral("串口调试/说明.txt: more than 2 entries");
}

void ArchiveExtractTest::limits()
{
    QFETCH(QByteArray, archive);
    QFETCH(ArchiveLimits, limits);
    QFETCH(QString, reason);

    const ArchiveExtractResult result = extract(save("limits.zip", archive), m_out, limits);
    QCOMPARE(result.kind, Kind::Refused);
    QCOMPARE(result.reason, reason);
    // A refused archive leaves "out" empty, whichever limit tripped.
    QCOMPARE(everything(m_out), QStringList());
}

void ArchiveExtractTest::stopMidExtractLeavesNothing()
{
    // The stand-in writes a file, tells of progress and waits: the stop
    // comes while the folder is half filled.
    const StandIn standIn;
    auto job = makeLater<ArchiveExtract>(save("partial.rar", "partial\n"), m_out);
    QSignalSpy finished(job.get(), &ArchiveExtract::finished);
    QSignalSpy progress(job.get(), &ArchiveExtract::progress);
    job->start();
    // Waits for the first progress signal, which is the point at which the folder is half filled.
    QVERIFY(progress.wait(10000));
    QCOMPARE(everything(m_out).size(), 2); // the hidden folder and the file in it
    // Destroying the running job is the stop; the half-filled folder must then disappear, and
    // finished must never be emitted.
    job.reset();
    QTRY_COMPARE(everything(m_out), QStringList());
    QCOMPARE(finished.size(), 0);
}

void ArchiveExtractTest::failedToolLeavesNothing()
{
    {
        const StandIn standIn;
        ArchiveLimits limits;
        // One second of wall time, which the "partial" run exceeds.
        limits.wallSeconds = 1;
        const ArchiveExtractResult result = extract(save("partial.rar", "partial\n"), m_out, limits);
        QCOMPARE(result.kind, Kind::Failed);
        QCOMPARE(result.reason, QStringLiteral("the extraction did not finish in 1 s"));
        // Gone before the end is told.
        QCOMPARE(everything(m_out), QStringList());
    }

    // Without StandIn this uses the default tool; the reason carries the member name and the
    // tool's CRC message, and nothing may remain in "out".
    const ArchiveExtractResult damaged = extract(save("damaged.rar", DamagedRar()), m_out);
    QCOMPARE(damaged.kind, Kind::Damaged);
    QCOMPARE(damaged.reason, QStringLiteral("damaged.txt: File CRC error"));
    QCOMPARE(everything(m_out), QStringList());
}

void ArchiveExtractTest::sandboxHolds()
{
    const StandIn standIn;
    const ArchiveExtractResult result = extract(save("escape.zip", "escape\n"), m_out);
    QCOMPARE(result.kind, Kind::Extracted);
    QVERIFY(!result.fewerLimits);
    QStringList names;
    for (const ArchiveEntry &entry : result.entries)
        names << entry.name;
    // The same eight refusals as the check job's sandbox test, plus one write inside the target
    // that must succeed.
    QCOMPARE(names,
             QStringList({"socket inet: refused", "socket unix: refused", "write outside: refused",
                          "write tmp: refused", "read passwd: refused", "fork: refused", "exec: refused",
                          "signal parent: refused", "write inside: done"}));
    // Only the file written inside the target folder exists afterwards.
    QCOMPARE(everything(m_out), QStringList({"escape", "escape/inside.txt"}));
}

QTEST_MAIN(ArchiveExtractTest)
#include "tst_archiveextract.moc"
