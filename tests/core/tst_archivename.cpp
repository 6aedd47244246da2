/*
 * Tests how a source name becomes an archive file name and how ArchiveTargets picks a free path in
 * one folder. MakeArchiveName drops punctuation and control characters, keeps spaces and other
 * symbols, and adds ".rar" without shortening. ArchiveTargets::choose proposes a path, adding
 * "(2)", "(3)" and so on past names claimed earlier in the batch and past folders or links in the
 * way. A plain file already at the proposed path is reported as present. choose only proposes,
 * while claim reserves a path for the choices after it.
 */
#include "jobs/archivename.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class ArchiveNameTest : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void collisionsWithinOneBatch();
    void filesFromBefore();
    void longNamesFit_data();
    void longNamesFit();
};

void ArchiveNameTest::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("file");

    // '#' and the Chinese characters stay; "(", ".", ")", "[" and "]" go, so "(2.1)" leaves "21".
    QTest::newRow("punctuation goes") << QString::fromUtf8("C#记事本(2.1)[源码]") << QString::fromUtf8("C#记事本21源码.rar");
    QTest::newRow("only removed characters") << ".~!@$%^&*()_-=+|\\/?,\"[]{}" << ".rar";
    QTest::newRow("spaces kept") << " a b " << " a b .rar";
    QTest::newRow("other symbols kept") << "#'<>:;`" << "#'<>:;`.rar";
    QTest::newRow("empty") << "" << ".rar";
    QTest::newRow("control characters go") << (QString("a") + QChar(0) + "b\x1b[1mc\td\x7f") << "ab1mcd.rar";
    const QString longName = QString::fromUtf8("很长的源码名称").repeated(60);
    // 420 characters come back whole; only ArchiveTargets cuts names to fit.
    QTest::newRow("long name not shortened") << longName << longName + ".rar";
}

void ArchiveNameTest::names()
{
    QFETCH(QString, name);
    QFETCH(QString, file);
    QCOMPARE(MakeArchiveName(name), file);
}

void ArchiveNameTest::collisionsWithinOneBatch()
{
    QTemporaryDir dir;
    ArchiveTargets targets(dir.path());

    const ArchiveTargets::Target first = targets.choose("A-B");
    QCOMPARE(first.path, dir.path() + "/AB.rar");
    QVERIFY(!first.present);
    // Claiming before the next choose is what pushes "AB" on to a numbered name.
    targets.claim(first.path);
    QFile(first.path).open(QIODevice::WriteOnly);

    const ArchiveTargets::Target second = targets.choose("AB");
    QCOMPARE(second.path, dir.path() + "/AB(2).rar");
    QVERIFY(!second.present);
    targets.claim(second.path);
    // AB(2).rar was claimed but never written, so the claim alone keeps it taken and "A_B" gets
    // AB(3).rar.
    QCOMPARE(targets.choose("A_B").path, dir.path() + "/AB(3).rar");

    // A folder in the way is passed over too, and so is a link, even one to
    // a file: nothing is ever written through it or counted as ours.
    QVERIFY(QDir(dir.path()).mkdir("CD.rar"));
    QCOMPARE(targets.choose("CD").path, dir.path() + "/CD(2).rar");
    QVERIFY(QFile::link(first.path, dir.filePath("EF.rar")));
    const ArchiveTargets::Target linked = targets.choose("EF");
    QCOMPARE(linked.path, dir.path() + "/EF(2).rar");
    QVERIFY(!linked.present);
}

void ArchiveNameTest::filesFromBefore()
{
    QTemporaryDir dir;
    for (const char *name : {"AB.rar", "AB(2).rar"})
        QVERIFY(QFile(dir.filePath(name)).open(QIODevice::WriteOnly));

    // A second run of the same batch finds both archives of the first.
    ArchiveTargets targets(dir.path());
    const ArchiveTargets::Target first = targets.choose("A-B");
    QCOMPARE(first.path, dir.path() + "/AB.rar");
    // The file was there before the batch and nothing claimed it yet, so it is chosen and marked
    // present rather than passed over.
    QVERIFY(first.present);
    targets.claim(first.path);
    // With AB.rar claimed, the next "AB" goes to AB(2).rar, which is also left from before.
    const ArchiveTargets::Target second = targets.choose("AB");
    QCOMPARE(second.path, dir.path() + "/AB(2).rar");
    QVERIFY(second.present);
}

void ArchiveNameTest::longNamesFit_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("claimedBefore");
    QTest::addColumn<QString>("file");

    // Three bytes a character: 83 of them and ".rar" make 253 bytes.
    const QString chinese = QString::fromUtf8("源").repeated(100);
    QTest::newRow("chinese") << chinese << 0 << chinese.left(83) + ".rar";
    // "(2)" costs three bytes, so one character fewer fits: 82 × 3 + 3 + 4 = 253.
    QTest::newRow("chinese, second of its name") << chinese << 1 << chinese.left(82) + "(2).rar";
    // 251 + 4 = 255 bytes, while 84 Chinese characters would need 256.
    QTest::newRow("ascii") << QString(300, 'a') << 0 << QString(251, 'a') + ".rar";
    // Four bytes and two UTF-16 units each; a pair is never split.
    const QString wide = QString::fromUtf8("😀").repeated(70);
    // 62 emoji take 248 bytes, plus ".rar" 252; a 63rd would reach 256.
    QTest::newRow("surrogate pairs") << wide << 0 << wide.left(2 * 62) + ".rar";
    // Names far past the limit are cut to the same file as short ones.
    QTest::newRow("very long ascii") << QString(100000, 'a') << 0 << QString(251, 'a') + ".rar";
    QTest::newRow("very long chinese, second of its name") << QString::fromUtf8("源").repeated(100000) << 1
                                                           << chinese.left(82) + "(2).rar";
    QTest::newRow("very long surrogate pairs") << QString::fromUtf8("😀").repeated(50000) << 0
                                               << wide.left(2 * 62) + ".rar";
}

void ArchiveNameTest::longNamesFit()
{
    QFETCH(QString, name);
    QFETCH(int, claimedBefore);
    QFETCH(QString, file);

    QTemporaryDir dir;
    ArchiveTargets targets(dir.path());
    // Each round claims the first choice, so one round makes the next choose add "(2)".
    for (int i = 0; i < claimedBefore; ++i)
        targets.claim(targets.choose(name).path);
    const QString path = targets.choose(name).path;
    QCOMPARE(path, dir.path() + "/" + file);
    // Creating the file shows the real file system takes the cut name.
    QVERIFY2(QFile(path).open(QIODevice::WriteOnly), "the file system refused the name");
}

QTEST_GUILESS_MAIN(ArchiveNameTest)
#include "tst_archivename.moc"
