#include "web/archivefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class ArchiveFileTest : public QObject
{
    Q_OBJECT

private slots:
    void placedBesideATakenName_data();
    void placedBesideATakenName();
};

void ArchiveFileTest::placedBesideATakenName_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QByteArray>("descriptorFolder");
    QTest::newRow("unnamed, linked through /proc") << true << QByteArray("/proc/self/fd");
    QTest::newRow("named temporary") << false << QByteArray("/proc/self/fd");
    QTest::newRow("unnamed, no /proc to link from") << true << QByteArray("/no-proc/self/fd");
}

void ArchiveFileTest::placedBesideATakenName()
{
    QFETCH(bool, unnamed);
    QFETCH(QByteArray, descriptorFolder);
    ArchiveFile::setUnnamedFiles(unnamed);
    ArchiveFile::setDescriptorFolder(descriptorFolder);
    const auto restore = qScopeGuard([] {
        ArchiveFile::setUnnamedFiles(true);
        ArchiveFile::setDescriptorFolder("/proc/self/fd");
    });
    QTemporaryDir dir;
    QFile taken(dir.filePath("a.rar"));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();

    const QByteArray body = QByteArray("archive ").repeated(100000);
    ArchiveFile file;
    QVERIFY(file.open(dir.filePath("a.rar")));
    QVERIFY(file.write(body.constData(), 300000));
    QVERIFY(file.write(body.constData() + 300000, size_t(body.size() - 300000)));
    QCOMPARE(file.sha256(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    const QString placed = file.place();

    QCOMPARE(placed, dir.filePath("a(2).rar"));
    QFile saved(placed);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), body);
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("someone else's"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"a(2).rar", "a.rar"}));
}

QTEST_GUILESS_MAIN(ArchiveFileTest)
#include "tst_archivefile.moc"
