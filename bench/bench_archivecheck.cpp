// The time a check of a 256 MiB stored archive takes, start to finished(),
// the sandboxed tool and its output included, beside what bsdtar takes to
// list the same file (bsdtar -tf) and to read all of its data through
// (bsdtar -xOf, to /dev/null): the check does both in one pass, and should
// take no more than 1.25 times the two together. The file is read once
// before, so that all runs find it in the page cache.
#include "benchsupport.h"
#include "jobs/archivecheck.h"
#include "samplearchives.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int Members = 64;
constexpr int MemberBytes = 4 << 20;
constexpr int Runs = 5;

QByteArray noise(quint32 seed)
{
    QByteArray bytes(MemberBytes, Qt::Uninitialized);
    QRandomGenerator random(seed);
    random.fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes;
}

bool save(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Seconds from start() to finished(); negative when the check failed.
double checkSeconds(const QString &path)
{
    ArchiveCheck check(path);
    bool checked = false;
    QEventLoop loop;
    QObject::connect(&check, &ArchiveCheck::finished, &loop, [&](const ArchiveCheckResult &result) {
        checked = result.kind == ArchiveCheckResult::Kind::Checked;
        if (!checked)
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(result.reason));
        loop.quit();
    });
    QElapsedTimer timer;
    timer.start();
    check.start();
    loop.exec();
    return checked ? timer.nsecsElapsed() / 1e9 : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QVector<ArchiveMember> members;
    QVector<TarMember> tarMembers;
    for (int i = 0; i < Members; ++i) {
        const QByteArray name = "part" + QByteArray::number(i) + ".bin";
        members.append({name, noise(quint32(i))});
        tarMembers.append({name, TarMember::Type::File, members.back().data, {}, 0644});
    }
    const QString zip = folder.filePath("stored.zip");
    const QString tar = folder.filePath("stored.tar");
    if (!save(zip, StoredZipArchive(members, false)) || !save(tar, TarArchive(tarMembers))) {
        std::fprintf(stderr, "cannot write the archives\n");
        return 1;
    }
    members.clear();
    tarMembers.clear();

    std::printf("%-12s %10s %12s %12s %12s %8s\n", "archive", "check s", "bsdtar -t s", "bsdtar -xO s", "both s",
                "ratio");
    bool fast = true;
    for (const QString &path : {zip, tar}) {
        const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        processSeconds("bsdtar", {"-xOf", path}, env);
        QList<double> ours, list, read;
        for (int run = 0; run < Runs; ++run) {
            const double seconds = checkSeconds(path);
            if (seconds < 0)
                return 1;
            ours << seconds;
            list << processSeconds("bsdtar", {"-tf", path}, env);
            read << processSeconds("bsdtar", {"-xOf", path}, env);
        }
        const double both = median(list) + median(read);
        const double ratio = median(ours) / both;
        fast = fast && ratio <= 1.25;
        std::printf("%-12s %10.3f %12.3f %12.3f %12.3f %8.2f\n", qPrintable(QFileInfo(path).fileName()), median(ours),
                    median(list), median(read), both, ratio);
    }
    std::printf("target: check <= 1.25 x (bsdtar -t + bsdtar -xO): %s\n", fast ? "met" : "missed");
    return fast ? 0 : 1;
}
