// `tarnwick-cli download --from ROWS --jobs 4` beside `curl -Z --parallel-max
// 4` on the same 100 archives of 8 KiB, from a loopback server that waits
// 50 ms before every answer: the small archives these sites mostly hold,
// where what a program spends on each file counts more than the bytes.
// Wall time and processor time (user and system) of each, medians of five
// rounds, each program into a new folder, the program with a new history.
// The archives are ZIPs that check out. The program runs with the check of
// each archive turned off (--no-check), as curl checks nothing, and again
// with it, and once more with no history it can write, to show what the
// check and the history's writes cost.
// Targets: without the check at most 1.0x curl's wall time and at most 2x
// its processor time; the check at most 1.1x the time without it.
// Usage: bench_parallel [path of tarnwick-cli]; by default the one built beside it.
#include "benchsupport.h"
#include "samplearchives.h"
#include "testserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Rounds = 5;
constexpr int Archives = 100;
constexpr int ArchiveBytes = 8 * 1024;
constexpr int DelayMs = 50;

QString archivePath(int id)
{
    return QStringLiteral("/download.php?softid=%1&type=dx").arg(id);
}

// One run's wall and processor seconds; negative wall time when it did not
// leave every archive in its folder.
struct Figures
{
    double wall = -1;
    double cpu = 0;
};

Figures timed(const QString &program, const QStringList &args, const QProcessEnvironment &env,
              const QString &folder)
{
    Figures figures;
    const double cpu = childCpuSeconds();
    const double wall = processSeconds(program, args, env);
    figures.cpu = childCpuSeconds() - cpu;
    if (QDir(folder).entryList(QDir::Files).size() == Archives)
        figures.wall = wall;
    return figures;
}

// The program's download of the rows in `rows` with a history under
// `dataHome`.
Figures ours(const QString &cli, const QString &base, const QString &rows, const QString &dataHome,
             const QStringList &options)
{
    QTemporaryDir folder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_CODEFANS_BASE"), base);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return timed(cli,
                 QStringList{QStringLiteral("download"), QStringLiteral("--from"), rows, QStringLiteral("--jobs"),
                             QStringLiteral("4"), folder.path()}
                     + options,
                 env, folder.path());
}

Figures theirs(const QString &curl, const QString &base)
{
    QTemporaryDir folder;
    QStringList args{QStringLiteral("-s"), QStringLiteral("-Z"), QStringLiteral("--parallel-max"),
                     QStringLiteral("4")};
    for (int id = 1; id <= Archives; ++id)
        args << QStringLiteral("-o") << folder.filePath(QStringLiteral("%1.rar").arg(id)) << base + archivePath(id);
    return timed(curl, args, QProcessEnvironment::systemEnvironment(), folder.path());
}

struct Medians
{
    double wall = 0;
    double cpu = 0;
};

// The medians of the rounds; a zero wall time when any round failed.
Medians medians(const QList<Figures> &rounds)
{
    QList<double> wall, cpu;
    for (const Figures &figures : rounds) {
        if (figures.wall < 0)
            return {};
        wall << figures.wall;
        cpu << figures.cpu;
    }
    return {median(wall), median(cpu)};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString cli = argc > 1 ? QString::fromLocal8Bit(argv[1]) : app.applicationDirPath() + "/tarnwick-cli";
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::fprintf(stderr, "curl not found\n");
        return 1;
    }

    TestServer server;
    QTemporaryDir input;
    QFile rows(input.filePath(QStringLiteral("rows.jsonl")));
    if (!rows.open(QIODevice::WriteOnly))
        return 1;
    for (int id = 1; id <= Archives; ++id) {
        TestResponse archive = TestResponse::page(
            StoredZipArchive({{QByteArray("file.txt"), TestResponse::generatedBytes(ArchiveBytes - 160)}}, true));
        archive.contentType = "application/octet-stream";
        archive.headerDelayMs = DelayMs;
        server.serve(archivePath(id), archive);
        // The archive's address follows from the file id on Codefans.
        const QJsonObject row{{QStringLiteral("site"), QStringLiteral("Codefans")},
                              {QStringLiteral("name"), QStringLiteral("条目%1").arg(id)},
                              {QStringLiteral("fileId"), QString::number(id)}};
        rows.write(QJsonDocument(row).toJson(QJsonDocument::Compact) + '\n');
    }
    rows.close();

    const QStringList noCheck{QStringLiteral("--no-check")};
    QList<Figures> tarnwick, quiet, checked, other;
    for (int round = 0; round < Rounds; ++round) {
        QTemporaryDir dataHome, checkedHome;
        tarnwick << ours(cli, server.base(), rows.fileName(), dataHome.path(), noCheck);
        // Under a file, where no folder can be made: no history is written.
        quiet << ours(cli, server.base(), rows.fileName(), QStringLiteral("/dev/null/no-history"), noCheck);
        checked << ours(cli, server.base(), rows.fileName(), checkedHome.path(), {});
        other << theirs(curl, server.base());
    }
    const Medians a = medians(tarnwick), b = medians(quiet), c = medians(other), d = medians(checked);
    if (a.wall <= 0 || b.wall <= 0 || c.wall <= 0 || d.wall <= 0) {
        std::fprintf(stderr, "a download of the %d archives failed\n", Archives);
        return 1;
    }
    const double wallRatio = a.wall / c.wall;
    const double cpuRatio = a.cpu / c.cpu;
    const double checkRatio = d.wall / a.wall;
    const bool met = wallRatio <= 1.0 && cpuRatio <= 2.0 && checkRatio <= 1.1;
    std::printf("%d archives of %d KiB, %d ms before every answer, 4 at once, median of %d:\n", Archives,
                ArchiveBytes / 1024, DelayMs, Rounds);
    std::printf("  tarnwick-cli download --no-check  %.2f s, %.3f s of processor time\n", a.wall, a.cpu);
    std::printf("    the same, no history written    %.2f s, %.3f s of processor time\n", b.wall, b.cpu);
    std::printf("    each archive checked            %.2f s, %.3f s of processor time\n", d.wall, d.cpu);
    std::printf("  curl -Z --parallel-max 4          %.2f s, %.3f s of processor time\n", c.wall, c.cpu);
    std::printf("  tarnwick-cli at %.2fx curl's wall time (target at most 1.0x: %s), %.2fx its processor time "
                "(target at most 2x: %s)\n",
                wallRatio, wallRatio <= 1.0 ? "met" : "NOT MET", cpuRatio, cpuRatio <= 2.0 ? "met" : "NOT MET");
    std::printf("  the check at %.2fx the time without it (target at most 1.1x: %s)\n", checkRatio,
                checkRatio <= 1.1 ? "met" : "NOT MET");
    return met ? 0 : 1;
}
