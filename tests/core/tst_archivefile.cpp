/*
 * Tests ArchiveFile, which takes an archive's bytes, hashes them while writing and places the
 * result under a free name, and Sha256 on its own. The static setters setUnnamedFiles,
 * setDescriptorFolder and setSyncCall change behaviour for the whole process, so each test resets
 * them with a qScopeGuard. The placement tests run three ways: unnamed files linked through the
 * descriptor folder, a named temporary, and unnamed with a descriptor folder that does not exist.
 * The sync hook records every data and folder sync so the test can check their order around the
 * moment the name appears.
 */
#include "web/archivefile.h"
#include "web/sha256.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

class ArchiveFileTest : public QObject
{
    Q_OBJECT

private slots:
    void placedBesideATakenName_data();
    void placedBesideATakenName();
    void syncedAroundTheName_data();
    void syncedAroundTheName();
    void hashAcrossTheInlineBytes_data();
    void hashAcrossTheInlineBytes();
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

    // "archive " is 8 bytes, so the body is 800000 bytes, written in two pieces of 300000 and
    // 500000.
    const QByteArray body = QByteArray("archive ").repeated(100000);
    ArchiveFile file;
    QVERIFY(file.open(dir.filePath("a.rar")));
    QVERIFY(file.write(body.constData(), 300000));
    QVERIFY(file.write(body.constData() + 300000, size_t(body.size() - 300000)));
    QCOMPARE(file.sha256(), QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()));
    // "a.rar" is taken, so place() must choose "a(2).rar" and leave the other file's contents
    // alone.
    const QString placed = file.place();

    QCOMPARE(placed, dir.filePath("a(2).rar"));
    QFile saved(placed);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), body);
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("someone else's"));
    // Listing hidden entries too shows that no temporary file is left beside the two real ones.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList({"a(2).rar", "a.rar"}));
}

void ArchiveFileTest::syncedAroundTheName_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::addColumn<QByteArray>("descriptorFolder");
    QTest::addColumn<int>("failing"); // the Sync that fails, -1 for none
    QTest::addColumn<int>("error");   // its errno
    QTest::addColumn<bool>("placed");

    const struct
    {
        const char *name;
        bool unnamed;
        const char *descriptorFolder;
    } kinds[] = {{"unnamed", true, "/proc/self/fd"},
                 {"named temporary", false, "/proc/self/fd"},
                 {"unnamed, no /proc", true, "/no-proc/self/fd"}};
    // Cast to int so they can be compared with the "failing" column, where -1 means no failure.
    const int data = int(ArchiveFile::Sync::Data), folder = int(ArchiveFile::Sync::Folder);
    for (const auto &kind : kinds) {
        const auto row = [&](const char *what) -> QTestData & {
            return QTest::newRow(qPrintable(QStringLiteral("%1%2").arg(kind.name, what)))
                << kind.unnamed << QByteArray(kind.descriptorFolder);
        };
        row("") << -1 << 0 << true;
        // A failing data sync means the file is never placed.
        row(", the data sync fails") << data << EIO << false;
        row(", the folder sync fails") << folder << EIO << false;
        // EINVAL from a folder sync is accepted as folders that cannot be synced, so the file
        // still counts as placed.
        row(", folders cannot be synced") << folder << EINVAL << true;
    }
}

void ArchiveFileTest::syncedAroundTheName()
{
    QFETCH(bool, unnamed);
    QFETCH(QByteArray, descriptorFolder);
    QFETCH(int, failing);
    QFETCH(int, error);
    QFETCH(bool, placed);
    QTemporaryDir dir;
    const QString target = dir.filePath("a.rar");
    const QByteArray body = QByteArray("archive ").repeated(1000);
    // Each sync as it came: what it synced and whether the name was there.
    QStringList syncs;
    struct stat folderStatus{};
    QCOMPARE(::stat(QFile::encodeName(dir.path()).constData(), &folderStatus), 0);
    ArchiveFile::setUnnamedFiles(unnamed);
    ArchiveFile::setDescriptorFolder(descriptorFolder);
    // For each call, records what was synced: the file size (or -1 if not a regular file) or
    // whether the descriptor is this very folder (matched by inode), and whether the target name
    // existed yet. It fails with the row's errno when the kind matches, and otherwise performs the
    // real fdatasync or fsync.
    ArchiveFile::setSyncCall([&](ArchiveFile::Sync what, int fd) {
        struct stat status{};
        ::fstat(fd, &status);
        const QString name = QFileInfo::exists(target) ? "named" : "unnamed";
        if (what == ArchiveFile::Sync::Data)
            syncs << QStringLiteral("data of %1 bytes, %2").arg(S_ISREG(status.st_mode) ? status.st_size : -1).arg(name);
        else
            syncs << QStringLiteral("%1, %2").arg(S_ISDIR(status.st_mode) && status.st_ino == folderStatus.st_ino
                                                      ? "the folder" : "something else", name);
        if (int(what) == failing) {
            errno = error;
            return -1;
        }
        return what == ArchiveFile::Sync::Data ? ::fdatasync(fd) : ::fsync(fd);
    });
    const auto restore = qScopeGuard([] {
        ArchiveFile::setUnnamedFiles(true);
        ArchiveFile::setDescriptorFolder("/proc/self/fd");
        ArchiveFile::setSyncCall({});
    });

    // Comparing the descriptor lists before and after shows that place() closes every descriptor
    // it opened, on failure as well.
    const auto descriptors = [] { return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QStringList before = descriptors();
    ArchiveFile file;
    QVERIFY(file.open(target));
    QVERIFY(file.write(body.constData(), size_t(body.size())));
    // Cleared so that placeError reflects only what place() left behind.
    errno = 0;
    const QString path = file.place();
    const int placeError = errno;
    QCOMPARE(descriptors(), before);

    // The bytes went to the disk before the name was made, the folder after.
    QVERIFY(!syncs.isEmpty());
    const QString dataSync = QStringLiteral("data of %1 bytes, unnamed").arg(body.size());
    const bool folderSynced = syncs.last().startsWith("the folder");
    // Every sync except a trailing folder sync must be a data sync of the full 8000 bytes, made
    // while the target name did not yet exist.
    for (qsizetype i = 0; i < syncs.size() - (folderSynced ? 1 : 0); ++i)
        QCOMPARE(syncs.at(i), dataSync);
    // The folder is synced, after the name exists, unless the data sync failed first.
    QCOMPARE(folderSynced, failing != int(ArchiveFile::Sync::Data));
    if (folderSynced)
        QCOMPARE(syncs.last(), QStringLiteral("the folder, named"));
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // A failed placement returns an empty path, keeps the sync's errno and leaves the folder
    // empty.
    if (!placed) {
        QCOMPARE(path, QString());
        QCOMPARE(placeError, error);
        QCOMPARE(left, QStringList());
        return;
    }
    QCOMPARE(path, target);
    QCOMPARE(left, QStringList{"a.rar"});
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), body);
}

void ArchiveFileTest::hashAcrossTheInlineBytes_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<int>("piece"); // bytes a call of add()
    constexpr qint64 limit = qint64(Sha256::InlineBytes);
    // Pieces that do not divide the limit: one of them straddles it.
    QTest::newRow("just below") << limit - 1 << 65521;
    QTest::newRow("at") << limit << 65521;
    QTest::newRow("just above") << limit + 1 << 65521;
    QTest::newRow("far above") << 5 * limit + 12345 << 65521;
    QTest::newRow("far above, in one piece") << 5 * limit + 12345 << int(5 * limit + 12345);
}

void ArchiveFileTest::hashAcrossTheInlineBytes()
{
    QFETCH(qint64, size);
    QFETCH(int, piece);
    QByteArray bytes(size, Qt::Uninitialized);
    // Fills the buffer with a varying, deterministic pattern, so a dropped or repeated piece
    // changes the digest.
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The reference digest comes straight from OpenSSL's EVP interface, independently of Sha256.
    QVERIFY(EVP_Digest(bytes.constData(), size_t(size), digest, &length, EVP_sha256(), nullptr) == 1);
    const QString expected = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());

    Sha256 hash;
    // Twice: a reset hash takes the same path again.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(hash.reset());
        // The last piece is cut to what remains, so every row covers exactly size bytes.
        for (qint64 at = 0; at < size; at += piece)
            hash.add(bytes.constData() + at, size_t(std::min<qint64>(piece, size - at)));
        QCOMPARE(hash.hex(), expected);
    }
}

QTEST_GUILESS_MAIN(ArchiveFileTest)
#include "tst_archivefile.moc"
