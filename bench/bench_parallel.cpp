// `tarnwick-cli download --from ROWS --jobs 4` beside `curl -Z --parallel-max
// 4` on the same 100 archives of 8 KiB, from a loopback server that waits
// 50 ms before every answer: the small archives these sites mostly hold,
// where what a program spends on each file counts more than the bytes.
// Wall time and processor time (user and system) of each, medians of five
// rounds, each program into a new folder, the program with a new history.
// The program runs once more per round with no history it can write, to
// show what the history's writes cost.
// Targets: at most 1.0x curl's wall time and at most 2x its processor time.
// Usage: bench_parallel [path of tarnwick-cli]; by default the one built beside it.
#include "benchsupport.h"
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
Figures ours(const QString &cli, const QString &base, const QString &rows, const QString &dataHome)
{
    QTemporaryDir folder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARNWICK_CODEFANS_BASE"), base);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    return timed(cli,
                 {QStringLiteral("download"), QStringLiteral("--from"), rows, QStringLiteral("--jobs"),
                  QStringLiteral("4"), folder.path()},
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
        TestResponse archive;
        archive.generatedSize = ArchiveBytes;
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

    QList<Figures> tarnwick, quiet, other;
    for (int round = 0; round < Rounds; ++round) {
        QTemporaryDir dataHome;
        tarnwick << ours(cli, server.base(), rows.fileName(), dataHome.path());
        // Under a file, where no folder can be made: no history is written.
        quiet << ours(cli, server.base(), rows.fileName(), QStringLiteral("/dev/null/no-history"));
        other << theirs(curl, server.base());
    }
    const Medians a = medians(tarnwick), b = medians(quiet), c = medians(other);
    if (a.wall <= 0 || b.wall <= 0 || c.wall <= 0) {
        std::fprintf(stderr, "a download of the %d archives failed\n", Archives);
        return 1;
    }
    const double wallRatio = a.wall / c.wall;
    const double cpuRatio = a.cpu / c.cpu;
    const bool met = wallRatio <= 1.0 && cpuRatio <= 2.0;
    std::printf("%d archives of %d KiB, %d ms before every answer, 4 at once, median of %d:\n", Archives,
                ArchiveBytes / 1024, DelayMs, Rounds);
    std::printf("  tarnwick-cli download --from      %.2f s, %.3f s of processor time\n", a.wall, a.cpu);
    std::printf("    the same, no history written    %.2f s, %.3f s of processor time\n", b.wall, b.cpu);
    std::printf("  curl -Z --parallel-max 4          %.2f s, %.3f s of processor time\n", c.wall, c.cpu);
    std::printf("  tarnwick-cli at %.2fx curl's wall time (target at most 1.0x: %s), %.2fx its processor time "
                "(target at most 2x: %s)\n",
                wallRatio, wallRatio <= 1.0 ? "met" : "NOT MET", cpuRatio, cpuRatio <= 2.0 ? "met" : "NOT MET");
    return met ? 0 : 1;
}
